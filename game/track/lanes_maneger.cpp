#include "game/track/lanes_maneger.h"

#include "engine/core/engine.h"
#include "engine/scene/registry.h"
#include "game/track/generator.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {

void LanesManeger::describe(Fields<LanesManeger>& f) {
    f.field("oneLanegenerator", &LanesManeger::oneLanegenerator);
    f.field("twoLanesGenerator", &LanesManeger::twoLanesGenerator);
}

void LanesManeger::onEnable() { startSequence(oneLane()); }

Sequence LanesManeger::oneLane() {
    // Enabled before the other is disabled: its start sequence reads the
    // two-lane generator's spawn point as that one left it.
    if (oneLanegenerator) oneLanegenerator->setEnabled(true);
    if (oneLanegenerator) oneLanegenerator->distanceBTWObstacles = 10.0f;
    if (twoLanesGenerator) twoLanesGenerator->setEnabled(false);
    engine().events().emit("laneMode", {{"mode", "one"}});
    co_await waitSeconds(15.0f);
    startSequence(twoLanes());
}

Sequence LanesManeger::twoLanes() {
    if (twoLanesGenerator) twoLanesGenerator->setEnabled(true);
    if (oneLanegenerator) oneLanegenerator->setEnabled(false);
    engine().events().emit("laneMode", {{"mode", "two"}});
    co_await waitSeconds(15.0f);
    // Written while the lane generator is off; it is put back to 10 before
    // that generator is enabled again, so it never lays a stretch at 22.
    if (oneLanegenerator) oneLanegenerator->distanceBTWObstacles = 22.0f;
    co_await waitSeconds(15.0f);
    if (oneLanegenerator) oneLanegenerator->distanceBTWObstacles = 10.0f;
    startSequence(oneLane());
}

}  // namespace wobble
