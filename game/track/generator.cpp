#include "game/track/generator.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/scene/registry.h"
#include "game/run/clock.h"
#include "game/track/coin_spacing.h"
#include "game/track/left_behind.h"
#include "game/track/list_size.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {

void Generator::describe(Fields<Generator>& f) {
    f.field("hurdles", &Generator::hurdles);
    f.field("obstaclesOnStart", &Generator::obstaclesOnStart);
    f.field("leftLane", &Generator::leftLane);
    f.field("middleLane", &Generator::middleLane);
    f.field("rightLane", &Generator::rightLane);
    f.field("zSpawn", &Generator::zSpawn);
    f.field("distanceBTWObstacles", &Generator::distanceBTWObstacles);
    f.field("player", &Generator::player);
    f.field("timeBTWNoiseModes", &Generator::timeBTWNoiseModes);
    f.field("enableCoins", &Generator::enableCoins);
    f.field("modeObstacles", &Generator::modeObstacles);
    f.field("coins", &Generator::coins);
    f.field("clock", &Generator::clock);
    f.field("jelly", &Generator::jelly);
    f.field("PowerUps", &Generator::PowerUps);
}

glm::vec3 Generator::lanePosition(int32_t lane) const {
    switch (lane) {
        case 0: return leftLane;
        case 2: return rightLane;
        default: return middleLane;
    }
}

float Generator::startPoint() const {
    // Each road generator starts where the other one stopped. Without a
    // two-lane generator in the scene (a bare test rig) it carries on from
    // its own mark.
    if (const auto* twoLanes = scene().findComponent<TwoLanesGenerator>()) return twoLanes->zSpawn;
    return zSpawn;
}

Ref<SceneObject> Generator::spawn(const std::vector<Template>& from, int32_t slot, glm::vec3 at) {
    // An empty list or an unset slot is a scene mistake; placing nothing
    // beats reading past the end.
    if (slot < 0 || slot >= sizeOf(from) || !from[static_cast<size_t>(slot)]) return {};
    return scene().instantiate(from[static_cast<size_t>(slot)], at);
}

Ref<SceneObject> Generator::placeObstacle(int32_t slot, glm::vec3 at) {
    Ref<SceneObject> obj = spawn(hurdles, slot, at);
    ++placed_;
    const bool known = slot >= 0 && slot < sizeOf(hurdles) && hurdles[static_cast<size_t>(slot)];
    engine().events().emit("obstaclePlaced", {{"template", known ? hurdles[static_cast<size_t>(slot)].name() : ""},
                                              {"slot", slot},
                                              {"position", {at.x, at.y, at.z}},
                                              {"by", "Generator"}});
    return obj;
}

void Generator::onEnable() {
    spawnedhurdles.clear();
    mode = 0;
    zSpawn = startPoint();

    Random& rnd = random();
    const int32_t lead = rnd.range(0, sizeOf(enableCoins));
    leaveOutCrowdedCoins(scene(), spawn(enableCoins, lead, glm::vec3(0.0f, 1.0f, zSpawn + 10.0f)));
    zSpawn += distanceBTWObstacles + 30.0f;

    // One obstacle per slot in slot order. The drawn slot plays no part in
    // what is placed; it only decides whether the middle and right lanes get
    // lane coins.
    for (int32_t i = 0; i < sizeOf(hurdles); ++i) {
        randomHurdle = rnd.range(0, sizeOf(hurdles));
        const int32_t lane = rnd.range(0, 3);
        const glm::vec3 lp = lanePosition(lane);
        Ref<SceneObject> obj = placeObstacle(i, glm::vec3(lp.x, lp.y, zSpawn));
        const float coinZ = zSpawn + distanceBTWObstacles * 0.5f;
        if (lane == 0) {
            SpawnCoins(rnd.range(0, 2) == 1 ? 2 : 0, coinZ);
        } else if (randomHurdle == kNoJumpCoinsSlot) {
            if (lane == 1)
                SpawnCoins(rnd.range(0, 2) == 1 ? 2 : 0, coinZ);
            else
                SpawnCoins(rnd.range(0, 2), coinZ);
        }
        spawnedhurdles.push_back(obj);
        zSpawn += distanceBTWObstacles;
    }

    index = 0;
    startSequence(changeModes());
}

Sequence Generator::changeModes() {
    // 20 s of mixed obstacles, then 60 s of a single kind, over and over.
    // The sequence belongs to the object, so disabling the generator leaves
    // it running and every enabling adds one more.
    for (;;) {
        mode = 0;
        chooseRandom = false;
        co_await waitSeconds(20.0f);
        mode = 1;
        chooseRandom = true;
        co_await waitSeconds(60.0f);
    }
}

void Generator::onFrame() { HandleObstacles(); }

void Generator::HandleObstacles() {
    leftLane.z = middleLane.z = rightLane.z = zSpawn;

    Random& rnd = random();
    if (chooseRandom) {
        randomObstacle = rnd.range(0, sizeOf(modeObstacles));
        chooseRandom = false;
    }

    if (player) {
        const float jellyZ = player->transform().position().z;
        forgetPassed(spawnedhurdles, index, jellyZ);
        if (!twoLanes_) twoLanes_ = Ref<TwoLanesGenerator>(scene().findComponent<TwoLanesGenerator>());
        forgetRestingList(twoLanes_.get(), jellyZ);
    }
    // Obstacles destroyed since (by a shield or their own clean-up) are
    // passed over; the cursor only moves forward.
    const auto count = static_cast<int32_t>(spawnedhurdles.size());
    while (index < count && !spawnedhurdles[static_cast<size_t>(index)]) ++index;
    if (index >= count) return;
    if (!player) return;

    const float trackedZ = spawnedhurdles[static_cast<size_t>(index)]->transform().position().z;
    if (player->transform().position().z < trackedZ + distanceBTWObstacles) return;

    int32_t lane = 0;
    int32_t slot = 0;
    int32_t coinLane = 0;
    if (mode == 0) {
        lane = rnd.range(0, 3);
        slot = rnd.range(0, sizeOf(hurdles));
        coinLane = rnd.range(0, 3);
    } else if (mode == 1) {
        lane = rnd.range(0, 3);
        coinLane = rnd.range(0, 3);
        slot = randomObstacle;
    } else {
        return;
    }
    randomHurdle = slot;

    const glm::vec3 lp = lanePosition(lane);
    Ref<SceneObject> obj = placeObstacle(slot, glm::vec3(lp.x, lp.y, zSpawn));

    const int32_t j = rnd.range(0, 2);
    if (slot == kNoCoinsSlot) {
        // nothing beside it
    } else if (j == 1 && slot != kNoJumpCoinsSlot) {
        SpawnJumpCoins(lane, zSpawn);
    } else {
        SpawnCoins(coinLane, zSpawn + distanceBTWObstacles * 0.5f);
    }

    spawnedhurdles.push_back(obj);
    zSpawn += distanceBTWObstacles;
    ++index;
    // Entries behind the cursor are never read again. Letting go of them (a
    // batch at a time) keeps the list short and lets the road behind the
    // camera be released, which a Ref held here would prevent.
    if (index >= kForgetBehind) {
        spawnedhurdles.erase(spawnedhurdles.begin(), spawnedhurdles.begin() + index);
        index = 0;
    }
}

void Generator::SpawnCoins(int32_t lane, float zPos) {
    // Only the two spacings the lane modes use have a coin line of matching
    // length; any other spacing gets no lane coins.
    int32_t entry = -1;
    if (distanceBTWObstacles == 10.0f)
        entry = 2;
    else if (distanceBTWObstacles == 22.0f)
        entry = 0;
    if (entry < 0) return;

    const glm::vec3 lp = lanePosition(lane);
    leaveOutCrowdedCoins(scene(), spawn(coins, entry, glm::vec3(lp.x, lp.y, zPos)));
    const glm::vec3 pp = lanePosition(random().range(0, 3));
    SpawnPowerUps(glm::vec3(pp.x, pp.y, zPos));
}

void Generator::SpawnJumpCoins(int32_t lane, float zPos) {
    const glm::vec3 lp = lanePosition(lane);
    leaveOutCrowdedCoins(scene(), spawn(coins, 1, glm::vec3(lp.x, lp.y, zPos)));
    SpawnPowerUps(glm::vec3(lp.x, 2.75f, zPos));
}

void Generator::SpawnPowerUps(glm::vec3 spawnPosition) {
    const int32_t r = random().range(0, 7);
    log().info("Generating PowerUps");
    if (r == 1) spawn(PowerUps, random().range(0, sizeOf(PowerUps)), spawnPosition);
}

void Generator::SpawnJellies(glm::vec3) {}

}  // namespace wobble
