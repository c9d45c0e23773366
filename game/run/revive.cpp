/*
 * Keeps the price of a revive and its label in step, from a start value that doubles with each
 * call, and clears the panel animator's "revive" flag.
 */
#include "game/run/revive.h"

#include "engine/present/animation.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"

namespace wobble {

void RevivePrice::describe(Fields<RevivePrice>& f) {
    f.field("costText", &RevivePrice::costText);
    f.operation("revive", &RevivePrice::revive);
}

void RevivePrice::onStart() {
    reviveCost = 1;
    show();
}

void RevivePrice::revive() {
    // Held at the int32 bound: a price that wrapped would make revives free.
    reviveCost = saturatingAdd(reviveCost, reviveCost);
    show();
}

void RevivePrice::show() {
    if (costText) costText->setText(decimal(reviveCost));
}

void Revive::describe(Fields<Revive>& f) {
    f.field("revivePanel", &Revive::revivePanel);
    f.operation("setfalse", &Revive::setfalse);
}

void Revive::setfalse() {
    if (revivePanel) revivePanel->setBool("revive", false);
}

}  // namespace wobble
