#pragma once

#include <array>
#include <glm/vec3.hpp>

namespace wobble {

class Scene;

// A road-wide roller is passed by a jump, and that jump needs a lane left
// clear for a stretch around the spot where the jelly meets the roller:
// before it, to come down from any earlier jump and take off again; after
// it, to land. The road's senders of rollers and hurdles keep that stretch.
struct RollerRoom {
    static constexpr float kLaneX[3] = {-1.5f, 0.0f, 1.5f};
    // Where a roller now at rollerZ, rolling at its own speed, meets a jelly
    // at jellyZ running at jellySpeed.
    static float meetingZ(float jellyZ, float jellySpeed, float rollerZ);
    // Whether some lane is free of obstacles around meetZ, counting `extra`
    // (a spot about to be given an obstacle) when it is not null. Another
    // roller met in that stretch takes every lane.
    // A spot given with acrossAllLanes takes every lane, as does any placed
    // obstacle that centres itself across the road.
    static bool leavesALane(const Scene& scene, float jellyZ, float jellySpeed, float meetZ,
                            const glm::vec3* extra = nullptr, bool acrossAllLanes = false);
    // Which of the three lanes hold an obstacle between z from and to; a
    // piece that centres itself across the road takes all three.
    static std::array<bool, 3> lanesTaken(const Scene& scene, float from, float to);
    // The stretch around meetZ that must be clear in a lane.
    static float clearBefore(float jellySpeed);
    static float clearAfter(float jellySpeed);
    // The far end of that stretch, counting an obstacle's own depth.
    static float stretchEnd(float jellySpeed, float meetZ);
    // Whether the enabled road generators have placed everything they will
    // ever place behind z: each places only at or beyond its zSpawn.
    static bool roadLaidPast(const Scene& scene, float z);
};

}  // namespace wobble
