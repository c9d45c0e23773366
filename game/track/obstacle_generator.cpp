#include "game/track/obstacle_generator.h"

#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/scene/blueprint.h"
#include "game/hazards/props.h"
#include "game/player/player.h"
#include "game/track/generator.h"
#include "game/track/left_behind.h"
#include "game/track/list_size.h"
#include "game/track/roller_room.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {

void ObstacleGenerator::describe(Fields<ObstacleGenerator>& f) {
    f.field("spawnPoints", &ObstacleGenerator::spawnPoints);
    f.field("hurdles", &ObstacleGenerator::hurdles);
    f.field("zSpawn", &ObstacleGenerator::zSpawn);
    f.field("player", &ObstacleGenerator::player);
    f.field("couch", &ObstacleGenerator::couch);
    f.field("sideProps", &ObstacleGenerator::sideProps);
    f.field("distanceBTWObstacles", &ObstacleGenerator::distanceBTWObstacles);
    f.field("roller", &ObstacleGenerator::roller);
}

float ObstacleGenerator::pointZ(size_t i) const {
    return i < spawnPoints.size() && spawnPoints[i] ? spawnPoints[i]->transform().position().z : zSpawn;
}

void ObstacleGenerator::announce(const Template& what, glm::vec3 at, const char* kind) {
    engine().events().emit("obstaclePlaced", {{"template", what ? what.name() : ""},
                                              {"kind", kind},
                                              {"position", {at.x, at.y, at.z}},
                                              {"by", "ObstacleGenerator"}});
}

bool ObstacleGenerator::acrossTheRoad(const Template& what) {
    const Blueprint* b = what.get();
    if (!b || b->objects().empty()) return false;
    for (const auto& c : b->objects().front().components)
        if (c.type && (c.type->type == typeid(ReTransform) || c.type->type == typeid(ReTransformHori))) return true;
    return false;
}

bool ObstacleGenerator::reachesIntoOuterLane(const Template& what) {
    const Blueprint* b = what.get();
    if (!b || b->objects().empty()) return false;
    for (const auto& c : b->objects().front().components)
        if (c.type && c.type->type == typeid(Positioner)) return true;
    return false;
}

bool ObstacleGenerator::roadsidePieceClosesRoad(float z) const {
    if (!RollerRoom::roadLaidPast(scene(), z + kCrowdingDistance)) return true;
    // Which outer lane it takes is drawn later, so either may be lost: the
    // middle lane and the other outer one must both stay open.
    const auto taken = RollerRoom::lanesTaken(scene(), z - kCrowdingDistance, z + kCrowdingDistance);
    return taken[1] && (taken[0] || taken[2]);
}

bool ObstacleGenerator::closesRoadBesideRoadsidePiece(glm::vec3 at, bool acrossAllLanes) const {
    for (const Positioner* piece : scene().findComponents<Positioner>()) {
        const float z = piece->transform().position().z;
        if (std::fabs(z - at.z) > kCrowdingDistance) continue;
        auto taken = RollerRoom::lanesTaken(scene(), z - kCrowdingDistance, z + kCrowdingDistance);
        for (size_t l = 0; l < 3; ++l)
            if (acrossAllLanes || std::fabs(at.x - RollerRoom::kLaneX[l]) < kSameLane) taken[l] = true;
        // Until it has started, either outer lane may be the one it takes.
        const bool left = !piece->started() || piece->side() == 1;
        const bool right = !piece->started() || piece->side() == 0;
        if ((left && taken[1] && taken[2]) || (right && taken[0] && taken[1])) return true;
    }
    return false;
}

bool ObstacleGenerator::nearFullRow(float z, float gap) const {
    std::vector<glm::vec3> near;
    auto collect = [&](const std::vector<Ref<SceneObject>>& placed) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (!*it) continue;
            const glm::vec3 p = (*it)->transform().position();
            if (p.z < z - gap - 30.0f) break;
            if (std::fabs(p.z - z) < gap) near.push_back(p);
        }
    };
    if (const auto* oneLane = scene().findComponent<Generator>()) collect(oneLane->spawnedhurdles);
    if (const auto* twoLanes = scene().findComponent<TwoLanesGenerator>()) collect(twoLanes->spawnedhurdles);
    for (const glm::vec3& row : near) {
        std::array<bool, 3> taken{false, false, false};
        for (const glm::vec3& p : near)
            if (std::fabs(p.z - row.z) < kSameRow)
                for (size_t l = 0; l < 3; ++l)
                    if (std::fabs(p.x - RollerRoom::kLaneX[l]) < kSameLane) taken[l] = true;
        if (taken[0] && taken[1] && taken[2]) return true;
    }
    return false;
}

bool ObstacleGenerator::crowdsRoad(glm::vec3 at, bool acrossAllLanes) const {
    auto near = [&](const std::vector<Ref<SceneObject>>& placed) {
        // Newest first: the lists run along the road, so the search stops
        // once it is well behind the spot.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (!*it) continue;
            const glm::vec3 p = (*it)->transform().position();
            if (p.z < at.z - kCrowdingDistance - 30.0f) break;
            const bool sameLane = acrossAllLanes || std::fabs(p.x - at.x) < kSameLane;
            if (sameLane && std::fabs(p.z - at.z) < kCrowdingDistance) return true;
        }
        return false;
    };
    if (const auto* oneLane = scene().findComponent<Generator>())
        if (near(oneLane->spawnedhurdles)) return true;
    if (const auto* twoLanes = scene().findComponent<TwoLanesGenerator>())
        if (near(twoLanes->spawnedhurdles)) return true;
    return false;
}


float ObstacleGenerator::playerSpeed() const {
    // The run's speed setting, not the body's: a jump's first step stops
    // the body's forward motion for a moment.
    const Player* p = player ? player->getComponent<Player>() : nullptr;
    return p ? p->forwardSpeed * time().physicsStep() : 0.0f;
}

bool ObstacleGenerator::crowdsRoller(glm::vec3 at, bool acrossAllLanes) const {
    if (!player) return false;
    const float jellyZ = player->transform().position().z;
    const float speed = playerSpeed();
    for (const SceneObject* roller : scene().withTag("Roller")) {
        const float z = roller->transform().position().z;
        if (z < jellyZ) continue;
        const float meet = RollerRoom::meetingZ(jellyZ, speed, z);
        if (at.z < meet - RollerRoom::clearBefore(speed) - 2.0f || at.z > meet + RollerRoom::clearAfter(speed) + 2.0f)
            continue;
        if (!RollerRoom::leavesALane(scene(), jellyZ, speed, meet, &at, acrossAllLanes)) return true;
    }
    return false;
}

Ref<SceneObject> ObstacleGenerator::placeHurdle(int32_t slot, glm::vec3 at) {
    const bool known = slot >= 0 && slot < sizeOf(hurdles) && hurdles[static_cast<size_t>(slot)];
    // Batches are laid over the road generators' obstacles at any depth; a
    // hurdle that lands right before or after one of theirs in its lane
    // would leave jumps too close together to make, so it is left out.
    const bool across = known && acrossTheRoad(hurdles[static_cast<size_t>(slot)]);
    if (crowdsRoad(at, across) || crowdsRoller(at, across) || closesRoadBesideRoadsidePiece(at, across)) return {};
    // A piece across the road has no lane to dodge into, so whatever a road
    // generator may still lay right before or after it would have to be
    // jumped with it; it is placed only where their road is already laid.
    if (across && !RollerRoom::roadLaidPast(scene(), at.z + kCrowdingDistance)) return {};
    // Two pieces across the road are two jumps in a row: the second must be
    // far enough on for the jelly to land from the first and take off again.
    if (across && std::fabs(at.z - lastAcrossZ_) < playerSpeed() * kAcrossGapSeconds) return {};
    // A road generator's row that fills all three lanes is jumped the same
    // way, so it keeps the same gap from a piece across the road; the road
    // must then be laid past that gap, so no such row can still come.
    if (across && (!RollerRoom::roadLaidPast(scene(), at.z + playerSpeed() * kAcrossGapSeconds) ||
                   nearFullRow(at.z, playerSpeed() * kAcrossGapSeconds)))
        return {};
    if (across) lastAcrossZ_ = at.z;
    Ref<SceneObject> obj;
    if (known) obj = scene().instantiate(hurdles[static_cast<size_t>(slot)], at);
    engine().events().emit("obstaclePlaced", {{"template", known ? hurdles[static_cast<size_t>(slot)].name() : ""},
                                              {"slot", slot},
                                              {"position", {at.x, at.y, at.z}},
                                              {"by", "ObstacleGenerator"}});
    return obj;
}

void ObstacleGenerator::sendRoller(float playerZ) {
    if (!rollerWaiting_) return;
    const glm::vec3 at(kRollerOffset.x, kRollerOffset.y, playerZ + kRollerOffset.z);
    const float speed = playerSpeed();
    const float meet = RollerRoom::meetingZ(playerZ, speed, at.z);
    if (!RollerRoom::roadLaidPast(scene(), RollerRoom::stretchEnd(speed, meet))) return;
    rollerWaiting_ = false;
    if (crowdsRoad(at, false) || !RollerRoom::leavesALane(scene(), playerZ, speed, meet)) return;
    if (roller) scene().instantiate(roller, at);
    announce(roller, at, "roller");
}

void ObstacleGenerator::onStart() {
    Random& rnd = random();
    const int32_t freePoint = rnd.range(0, sizeOf(spawnPoints));
    for (int32_t i = 0; i < sizeOf(spawnPoints); ++i) {
        if (i == freePoint || !spawnPoints[static_cast<size_t>(i)]) continue;
        const int32_t slot = rnd.range(0, 2);
        spawnedHurdles.push_back(placeHurdle(slot, spawnPoints[static_cast<size_t>(i)]->transform().position()));
    }
    for (auto& point : spawnPoints) {
        if (!point) continue;
        glm::vec3 p = point->transform().position();
        p.z += distanceBTWObstacles;
        point->transform().setPosition(p);
    }
    zSpawn = pointZ(0);
    spawnedCouch = false;
    startSequence(distance());
}

Sequence ObstacleGenerator::distance() {
    // Batches come closer together at three and at five minutes.
    co_await waitSeconds(180.0f);
    distanceBTWObstacles = 26.5f;
    co_await waitSeconds(120.0f);
    distanceBTWObstacles = 21.75f;
}

void ObstacleGenerator::onFrame() {
    if (!player) return;
    const float playerZ = player->transform().position().z;
    // Nothing reads the start row's list; it only must not keep the row
    // from being released once it is left behind.
    forgetLeftBehind(spawnedHurdles, static_cast<int32_t>(spawnedHurdles.size()), playerZ);
    for (auto& point : spawnPoints) {
        if (!point) continue;
        const glm::vec3 p = point->transform().position();
        point->transform().setPosition(glm::vec3(p.x, p.y, playerZ + distanceBTWObstacles));
    }
    if (!(playerZ > zSpawn)) {
        sendRoller(playerZ);
        return;
    }

    Random& rnd = random();
    const int32_t a = rnd.range(0, sizeOf(spawnPoints));
    const int32_t b = rnd.range(0, sizeOf(hurdles));
    const int32_t c = rnd.range(0, 5);
    const int32_t d = rnd.range(0, 13);
    const int32_t r = rnd.range(5, 12);

    if (r == 5) rollerWaiting_ = true;
    sendRoller(playerZ);

    const int32_t e = rnd.range(0, 2);
    const int32_t s = e == 0 ? kForcedSlot : b;

    if (d == 0 || d == 1) {
        const int32_t which = rnd.range(0, sizeOf(sideProps));
        const float side = d == 0 ? -3.0f : 3.0f;
        const glm::vec3 at(side, 1.7f, pointZ(0) + 14.0f);
        if (which < sizeOf(sideProps) && sideProps[static_cast<size_t>(which)] &&
            !(reachesIntoOuterLane(sideProps[static_cast<size_t>(which)]) && roadsidePieceClosesRoad(at.z))) {
            Ref<SceneObject> prop = scene().instantiate(sideProps[static_cast<size_t>(which)], at);
            announce(sideProps[static_cast<size_t>(which)], at, "sideProp");
            // The right-hand prop spins; a template without a body simply
            // stands there.
            if (d == 1 && prop)
                if (auto* body = prop->getComponent<RigidBody>()) {
                    glm::vec3 w = body->angularVelocity();
                    w.z = -1.0f;
                    body->setAngularVelocity(w);
                }
        }
        zSpawn = pointZ(0);
    }

    const bool staggered = s != kNeverStaggeredSlot && c == 1;
    for (int32_t i = 0; i < sizeOf(spawnPoints); ++i) {
        if (!staggered && i == a) continue;
        const glm::vec3 at = spawnPoints[static_cast<size_t>(i)] ? spawnPoints[static_cast<size_t>(i)]->transform().position()
                                                                   : glm::vec3(0.0f, 0.0f, pointZ(0));
        const int32_t h = rnd.range(0, 2);
        float depth = 0.0f;
        if (h == 0) depth = staggered ? rnd.range(10.0f, distanceBTWObstacles * 0.5f) : 7.5f;
        placeHurdle(s, at + glm::vec3(0.0f, 0.0f, depth));
        zSpawn = pointZ(0);
        if (singleObstacleSlot(s)) break;
    }
}

}  // namespace wobble
