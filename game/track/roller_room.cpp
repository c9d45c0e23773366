#include "game/track/roller_room.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "game/hazards/movers.h"
#include "game/hazards/props.h"
#include "game/track/generator.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {

namespace {

// Everything on the road a jelly has to jump or dodge.
constexpr std::array<std::string_view, 9> kObstacleTags = {"Cutter", "Slicer", "Grill",  "Swinger", "Hammer",
                                                           "Handle", "Couch",  "Fist", "Lollipop"};
// An obstacle's own depth along the road, either side of its position.
constexpr float kObstacleHalfDepth = 1.6f;
// Nearer than this across the road, an obstacle stands in the lane.
constexpr float kInLane = 1.0f;
// Rollers met this close together are one and the same.
constexpr float kSameRoller = 0.25f;

void markLanes(std::array<bool, 3>& taken, glm::vec3 p, bool across, float from, float to) {
    if (p.z < from || p.z > to) return;
    for (size_t l = 0; l < 3; ++l)
        if (across || std::fabs(p.x - RollerRoom::kLaneX[l]) < kInLane) taken[l] = true;
}

}  // namespace

float RollerRoom::meetingZ(float jellyZ, float jellySpeed, float rollerZ) {
    const float v = std::max(jellySpeed, 1.0f);
    const float closing = v - TransformForward::kSpeed;
    return jellyZ + (rollerZ - jellyZ) * v / closing;
}

// The jump over the roller starts well before contact, and an earlier jump
// must be over by then: about a second of running before the spot; the
// landing comes some two thirds of a second after it.
float RollerRoom::clearBefore(float jellySpeed) { return std::max(jellySpeed, 1.0f) * 1.15f + 1.5f; }
float RollerRoom::clearAfter(float jellySpeed) { return std::max(jellySpeed, 1.0f) * 0.7f + 1.5f; }

float RollerRoom::stretchEnd(float jellySpeed, float meetZ) { return meetZ + clearAfter(jellySpeed) + kObstacleHalfDepth; }

bool RollerRoom::roadLaidPast(const Scene& scene, float z) {
    if (const auto* oneLane = scene.findComponent<Generator>())
        if (oneLane->enabled() && !(oneLane->zSpawn > z)) return false;
    if (const auto* twoLanes = scene.findComponent<TwoLanesGenerator>())
        if (twoLanes->enabled() && !(twoLanes->zSpawn > z)) return false;
    return true;
}

bool RollerRoom::leavesALane(const Scene& scene, float jellyZ, float jellySpeed, float meetZ, const glm::vec3* extra,
                             bool acrossAllLanes) {
    const float from = meetZ - clearBefore(jellySpeed) - kObstacleHalfDepth;
    const float to = meetZ + clearAfter(jellySpeed) + kObstacleHalfDepth;
    for (const SceneObject* roller : scene.withTag("Roller")) {
        const float z = roller->transform().position().z;
        if (z < jellyZ) continue;
        const float meet = meetingZ(jellyZ, jellySpeed, z);
        // The roller this stretch is kept for meets the jelly at meetZ.
        if (std::fabs(meet - meetZ) < kSameRoller) continue;
        if (meet > from && meet < to) return false;
    }
    std::array<bool, 3> taken = lanesTaken(scene, from, to);
    if (extra) markLanes(taken, *extra, acrossAllLanes, from, to);
    return !(taken[0] && taken[1] && taken[2]);
}

std::array<bool, 3> RollerRoom::lanesTaken(const Scene& scene, float from, float to) {
    std::array<bool, 3> taken{false, false, false};
    auto centred = [](const SceneObject* o) {
        // A centring piece may not have started yet and still stand where
        // it was spawned; it takes the whole road all the same.
        while (o->transform().parent()) o = &o->transform().parent()->object();
        return o->getComponent<ReTransform>() || o->getComponent<ReTransformHori>();
    };
    for (std::string_view tag : kObstacleTags)
        for (const SceneObject* o : scene.withTag(tag)) markLanes(taken, o->transform().position(), centred(o), from, to);
    return taken;
}

}  // namespace wobble
