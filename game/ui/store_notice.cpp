/*
 * Shows a panel when the component starts if a PrefsRecovery service is registered and not yet
 * marked as told. onStart fills the text from messageFor, which wraps the kept file's path with
 * pathLines. dismiss sets the told flag in the service rather than here, so a later onStart finds
 * it and keeps the panel hidden.
 */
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

std::string StoreNotice::pathLines(const std::string& path) {
    // A path has no spaces to wrap at: it is broken after its separators
    // instead, and a part longer than a line is cut where the line ends.
    std::string out, line;
    auto flush = [&] {
        if (line.empty()) return;
        if (!out.empty()) out += '\n';
        out += line;
        line.clear();
    };
    size_t from = 0;
    while (from < path.size()) {
        size_t to = path.find('/', from);
        // The separator stays at the end of its part; the last part runs to the end of the path.
        to = to == std::string::npos ? path.size() : to + 1;
        std::string part = path.substr(from, to - from);
        from = to;
        if (line.size() + part.size() > kPathLineChars) flush();
        // A part over 38 characters has always caused the flush above, so line is empty here and
        // overwriting it loses nothing. An 80-character part gives two full lines and leaves 4
        // characters for the next.
        while (part.size() > kPathLineChars) {
            line = part.substr(0, kPathLineChars);
            part.erase(0, kPathLineChars);
            flush();
        }
        line += part;
    }
    flush();
    return out;
}

std::string StoreNotice::messageFor(const PrefsRecovery& recovery) {
    return "The file with your coins, upgrades and settings could not be read (" + recovery.reason +
           "), so the game has started again from zero.\n\nThe old file was kept, unchanged, as:\n" +
           pathLines(recovery.keptAs.string());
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
