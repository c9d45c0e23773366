#include "game/ui/store_notice.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "engine/storage/prefs_store.h"

namespace wobble {

void StoreNotice::describe(Fields<StoreNotice>& f) {
    f.field("panel", &StoreNotice::panel);
    f.field("message", &StoreNotice::message);
    f.operation("dismiss", &StoreNotice::dismiss);
}

std::string StoreNotice::messageFor(const PrefsRecovery& recovery) {
    return "Your saved progress could not be read (" + recovery.reason +
           "), so the game has started again from zero.\n\nThe old file was kept, unchanged, as:\n" +
           recovery.keptAs.string();
}

void StoreNotice::onStart() {
    const PrefsRecovery* recovery = engine().services().get<PrefsRecovery>();
    const bool tell = recovery && !recovery->told;
    if (tell && message) message->setText(messageFor(*recovery));
    if (panel) panel->setActive(tell);
}

void StoreNotice::dismiss() {
    if (PrefsRecovery* recovery = engine().services().get<PrefsRecovery>()) recovery->told = true;
    if (panel) panel->setActive(false);
}

}  // namespace wobble
