#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "game/player/followers.h"

namespace wobble {

// Lets go of the entries at the front of a placement list, among its first
// `upTo`, that have left play: destroyed, or switched off further behind the
// jelly than the camera lets anything stay. A Ref kept to such an obstacle
// holds it back from being released, and the scene looks at it again every
// frame for as long as the list keeps it. The only reader of entries a
// generator's cursor has passed (and of a resting generator's whole list) is
// the spawn-point generator's crowding check, which looks within a few units
// of spots laid well ahead of the jelly, so these entries never count there.
// Returns how many entries were dropped.
inline int32_t forgetLeftBehind(std::vector<Ref<SceneObject>>& placed, int32_t upTo, float jellyZ) {
    size_t gone = 0;
    while (gone < placed.size() && static_cast<int32_t>(gone) < upTo) {
        const Ref<SceneObject>& entry = placed[gone];
        if (entry && (entry->activeSelf() || entry->transform().position().z >= jellyZ - selfAware::kBehind)) break;
        ++gone;
    }
    if (gone > 0) placed.erase(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(gone));
    return static_cast<int32_t>(gone);
}

// The same for a generator's own list: only entries behind its cursor, which
// moves back by as many as were dropped so it stays on the same entry.
inline void forgetPassed(std::vector<Ref<SceneObject>>& placed, int32_t& cursor, float jellyZ) {
    cursor -= forgetLeftBehind(placed, cursor, jellyZ);
}

// A resting generator's list, which its next enabling empties: any entry
// may go, and the cursor follows where it can.
template <class RoadGenerator>
void forgetRestingList(RoadGenerator* resting, float jellyZ) {
    if (!resting || resting->isActiveAndEnabled()) return;
    const int32_t gone = forgetLeftBehind(resting->spawnedhurdles, static_cast<int32_t>(resting->spawnedhurdles.size()), jellyZ);
    resting->index = resting->index > gone ? resting->index - gone : 0;
}

}  // namespace wobble
