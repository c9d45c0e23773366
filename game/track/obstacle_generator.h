#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;

// Places batches of hurdles at spawn points that ride one spacing ahead of
// the jelly, one batch for every spacing it travels, with the odd roller
// sent down the road and a prop at either side. The spacing narrows twice
// as the run goes on, so batches come closer together.
class ObstacleGenerator : public Component {
public:
    std::vector<Ref<SceneObject>> spawnPoints;
    std::vector<Template> hurdles;
    float timer = 0.0f;
    float zSpawn = 0.0f;
    Ref<SceneObject> player;
    std::vector<Ref<SceneObject>> spawnedHurdles;
    bool spawnedCouch = false;
    Template couch;
    std::vector<Template> sideProps;
    float distanceBTWObstacles = 44.0f;
    Template roller;
    bool spawnHammers = false;

    // The slot that is forced half the time, and the slots that give one
    // obstacle per batch; the slot that never staggers.
    static constexpr int32_t kForcedSlot = 5;
    static constexpr int32_t kNeverStaggeredSlot = 2;
    static bool singleObstacleSlot(int32_t s) { return s == 3 || s == 4 || s == 5; }

    // Where a roller is sent, ahead of the jelly.
    static constexpr glm::vec3 kRollerOffset{1.25f, -0.1f, 60.0f};

    // A hurdle or roller is left out when the road generators already have
    // an obstacle in its lane closer than this along the road.
    static constexpr float kCrowdingDistance = 10.0f;
    static constexpr float kSameLane = 1.0f;
    // Seconds of running between two pieces across the road: a whole jump
    // and the run-up to the next.
    static constexpr float kAcrossGapSeconds = 1.5f;
    // Obstacles this close along the road stand in one row.
    static constexpr float kSameRow = 0.5f;

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<ObstacleGenerator>& f);

private:
    Sequence distance();
    Ref<SceneObject> placeHurdle(int32_t slot, glm::vec3 at);
    // Rollers and side props are placements too, told apart by kind.
    void announce(const Template& what, glm::vec3 at, const char* kind);
    float pointZ(size_t i) const;
    // A centred piece (one that moves itself to the middle of the road when
    // it starts) stands across every lane, whatever spawn point it was
    // placed at; the crowding rules then look at all three lanes.
    static bool acrossTheRoad(const Template& what);
    bool crowdsRoad(glm::vec3 at, bool acrossAllLanes) const;
    // Whether the road generators have a row across all three lanes closer
    // than gap to z.
    bool nearFullRow(float z, float gap) const;
    // A hurdle that would leave no lane clear where the jelly meets a
    // roller already on its way is left out too, as is a roller that
    // would be met where no lane is clear.
    bool crowdsRoller(glm::vec3 at, bool acrossAllLanes) const;
    // A roller is sent only once the road generators have laid the road up
    // to the end of the stretch it keeps clear, so nothing they place later
    // can close that stretch; until then it waits.
    void sendRoller(float playerZ);
    // A roadside piece that puts itself beside the road on a side it draws
    // when it starts reaches into the outer lane there. It is left out
    // where that lane may be the only one open, or where the road
    // generators could still lay obstacles beside it.
    static bool reachesIntoOuterLane(const Template& what);
    bool roadsidePieceClosesRoad(float z) const;
    // A hurdle next to such a piece must leave a lane open beside it too.
    bool closesRoadBesideRoadsidePiece(glm::vec3 at, bool acrossAllLanes) const;
    bool rollerWaiting_ = false;
    float lastAcrossZ_ = -1e9f;
    float playerSpeed() const;
};

}  // namespace wobble
