#include "game/track/two_lanes_generator.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/scene/registry.h"
#include "game/track/coin_spacing.h"
#include "game/track/generator.h"
#include "game/track/left_behind.h"
#include "game/track/list_size.h"

namespace wobble {

void TwoLanesGenerator::describe(Fields<TwoLanesGenerator>& f) {
    f.field("obstacles", &TwoLanesGenerator::obstacles);
    f.field("player", &TwoLanesGenerator::player);
    f.field("iterations", &TwoLanesGenerator::iterations);
    f.field("lanes", &TwoLanesGenerator::lanes);
    f.field("distanceBTWObstacles", &TwoLanesGenerator::distanceBTWObstacles);
    f.field("zSpawn", &TwoLanesGenerator::zSpawn);
    f.field("enableCoins", &TwoLanesGenerator::enableCoins);
    f.field("coins", &TwoLanesGenerator::coins);
}

const Generator* TwoLanesGenerator::laneGenerator() const {
    if (const auto* active = scene().findComponent<Generator>()) return active;
    // A booster flight switches the lane generator's object off. A lane
    // switch during the flight must still take its mark: from 0 the rows
    // would be laid one per frame all the way up the road behind the jelly.
    for (const auto& o : scene().objects())
        if (const auto* g = o->getComponent<Generator>()) return g;
    return nullptr;
}

void TwoLanesGenerator::onEnable() {
    spawnedhurdles.clear();
    zSpawn = 0.0f;
    Random& rnd = random();
    // The start rows all leave the same lane free, so the stretch opens
    // with a straight run whichever lane the jelly is in.
    const int32_t freeLane = rnd.range(0, sizeOf(lanes));
    // The road goes on where the lane generator would have placed next.
    if (const Generator* oneLane = laneGenerator()) zSpawn = oneLane->zSpawn;

    const int32_t lead = rnd.range(0, sizeOf(enableCoins));
    if (lead < sizeOf(enableCoins) && enableCoins[static_cast<size_t>(lead)])
        leaveOutCrowdedCoins(scene(),
                             scene().instantiate(enableCoins[static_cast<size_t>(lead)], glm::vec3(0.0f, 1.0f, zSpawn + 10.0f)));
    zSpawn += distanceBTWObstacles + 30.0f;

    if (iterations < 1) return;
    for (int32_t i = 0; i < iterations; ++i) {
        rowWithFreeLane(freeLane);
        index = 1;
        zSpawn += distanceBTWObstacles;
    }
}

void TwoLanesGenerator::onFrame() {
    if (player) {
        const float jellyZ = player->transform().position().z;
        forgetPassed(spawnedhurdles, index, jellyZ);
        if (!lanes_) lanes_ = Ref<Generator>(scene().findComponent<Generator>());
        forgetRestingList(lanes_.get(), jellyZ);
    }
    const auto count = sizeOf(spawnedhurdles);
    auto existsAt = [&](int32_t i) { return i >= 0 && i < count && spawnedhurdles[static_cast<size_t>(i)]; };
    // A destroyed entry is passed over one per frame: two in a row hold the
    // next row back by a frame, which keeps the work per frame constant.
    if (index >= 0 && index < count && !spawnedhurdles[static_cast<size_t>(index)]) ++index;
    if (!existsAt(index) || !player) return;
    const float trackedZ = spawnedhurdles[static_cast<size_t>(index)]->transform().position().z;
    if (!(player->transform().position().z > trackedZ + distanceBTWObstacles)) return;

    Random& rnd = random();
    const int32_t c = rnd.range(0, 2);
    const int32_t freeLane = rnd.range(0, sizeOf(lanes));
    if (c == 0)
        rowWithFreeLane(freeLane);
    else
        fullRow();
    zSpawn += distanceBTWObstacles;
    // Two entries per row even when the row holds three, so after full rows
    // the cursor trails and the lead of rows ahead grows.
    index += 2;
}

glm::vec3 TwoLanesGenerator::laneAt(int32_t lane) const {
    // Coin lanes are drawn from three whatever the list holds; a short list
    // is a scene mistake, and the middle of the road beats reading past it.
    return lane >= 0 && lane < sizeOf(lanes) ? lanes[static_cast<size_t>(lane)] : glm::vec3(0.0f);
}

Ref<SceneObject> TwoLanesGenerator::placeObstacle(int32_t entry, int32_t lane) {
    const glm::vec3 lp = lanes[static_cast<size_t>(lane)];
    const glm::vec3 at(lp.x, lp.y, zSpawn);
    Ref<SceneObject> obj;
    const bool known = entry >= 0 && entry < sizeOf(obstacles) && obstacles[static_cast<size_t>(entry)];
    if (known) obj = scene().instantiate(obstacles[static_cast<size_t>(entry)], at);
    engine().events().emit("obstaclePlaced", {{"template", known ? obstacles[static_cast<size_t>(entry)].name() : ""},
                                              {"entry", entry},
                                              {"lane", lane},
                                              {"position", {at.x, at.y, at.z}},
                                              {"by", "TwoLanesGenerator"}});
    spawnedhurdles.push_back(obj);
    return obj;
}

void TwoLanesGenerator::rowWithFreeLane(int32_t freeLane) {
    ++rows_;
    Random& rnd = random();
    for (int32_t k = 0; k < sizeOf(lanes); ++k) {
        if (k == freeLane) continue;
        const int32_t e = rnd.range(0, sizeOf(obstacles));
        Ref<SceneObject> obj = placeObstacle(e, k);
        if (e == 0 && k == 2 && obj && obj->transform().position().x == lanes[2].x) {
            // The second draw makes the coins rarely land in the right lane,
            // the one this row's first entry stands in.
            int32_t f = rnd.range(0, 3);
            if (f == 2) f = rnd.range(0, 3);
            SpawnCoins(laneAt(f), obj->transform().position().z);
        }
    }
}

void TwoLanesGenerator::fullRow() {
    ++rows_;
    Random& rnd = random();
    for (int32_t k = 0; k < sizeOf(lanes); ++k) {
        // Entry 0 never fills a row: a full row must be one the jelly can
        // jump, and only the other entries are chosen to allow it.
        const int32_t e = rnd.range(1, sizeOf(obstacles));
        Ref<SceneObject> obj = placeObstacle(e, k);
        if (k == 2) SpawnCoins(laneAt(rnd.range(0, 3)), obj ? obj->transform().position().z : zSpawn);
    }
}

void TwoLanesGenerator::SpawnCoins(glm::vec3 lane, float zPos) {
    if (!coins) return;
    leaveOutCrowdedCoins(scene(), scene().instantiate(coins, glm::vec3(lane.x, lane.y, zPos)));
}

}  // namespace wobble
