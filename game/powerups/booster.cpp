#include "game/powerups/booster.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/effects.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"
#include "game/player/player.h"
#include "game/powerups/power_ups_manager.h"
#include "game/track/generator.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {

void CoinsGenerator::describe(Fields<CoinsGenerator>& f) {
    f.field("player", &CoinsGenerator::player);
    f.field("distanceBTWCoins", &CoinsGenerator::distanceBTWCoins);
    f.field("coinsTemplate", &CoinsGenerator::coinsTemplate);
    f.field("lanes", &CoinsGenerator::lanes);
    f.field("powerUps", &CoinsGenerator::powerUps);
}

void CoinsGenerator::onStart() { boosterSum = readStored(prefs(), keys::BoosterSum); }

void CoinsGenerator::SpawnCoins(int32_t iterations) {
    boosterSum = readStored(prefs(), keys::BoosterSum);
    playerisFlying = true;
    // The coins of an earlier line stay where they are; only the list forgets them.
    spawnedCoins.clear();
    const float playerZ = player ? player->transform().position().z : 0.0f;
    zSpawn = playerZ + distanceBTWCoins + 30.0f;
    // With no coin at all the flight still ends where the first coin would
    // have been, instead of never.
    lastPlacedZ_ = zSpawn - distanceBTWCoins;

    const int32_t count = saturatingAdd(iterations, boosterSum);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = random().range(0, 3);
        glm::vec3 at(0.0f, 0.0f, zSpawn);
        if (static_cast<size_t>(k) < lanes.size()) {
            at.x = lanes[static_cast<size_t>(k)].x;
            at.y = lanes[static_cast<size_t>(k)].y;
        }
        spawnedCoins.push_back(scene().instantiate(coinsTemplate, at));
        lastPlacedZ_ = zSpawn;
        zSpawn += distanceBTWCoins;
        log().info(std::to_string(i));
    }
    engine().events().emit("flightCoins", {{"count", count < 0 ? 0 : count}, {"endZ", lastPlacedZ_}});
}

void CoinsGenerator::onFrame() {
    if (!playerisFlying || !player) return;
    forgetCoinsLeftBehind();
    // The last coin may have been pulled along by the magnet: its current
    // place counts while it is there.
    float lastZ = lastPlacedZ_;
    if (!spawnedCoins.empty() && spawnedCoins.back()) lastZ = spawnedCoins.back()->transform().position().z;
    if (player->transform().position().z > lastZ + distanceBTWCoins) {
        if (powerUps) powerUps->stopBoost();
        playerisFlying = false;
        // Every coin of the line is behind the jelly now; held here they
        // could never be released once the road leaves them behind.
        spawnedCoins.clear();
    }
}

void CoinsGenerator::forgetCoinsLeftBehind() {
    // A coin switched off by the road is out of play and waits to be
    // released; a Ref to it here would keep it for the rest of the run. The
    // last one's place still ends the flight, and a switched-off coin no
    // longer moves, so its place is kept instead.
    for (size_t i = 0; i < spawnedCoins.size(); ++i) {
        Ref<SceneObject>& coin = spawnedCoins[i];
        if (!coin || coin->activeSelf()) continue;
        if (i + 1 == spawnedCoins.size()) lastPlacedZ_ = coin->transform().position().z;
        coin.reset();
    }
}

void Booster::describe(Fields<Booster>& f) {
    f.field("player", &Booster::player);
    f.field("obstacleManager", &Booster::obstacleManager);
    f.field("oneLaneGenerator", &Booster::oneLaneGenerator);
    f.field("twoLanesGenerator", &Booster::twoLanesGenerator);
    f.field("coinsGenerator", &Booster::coinsGenerator);
    f.field("pS", &Booster::pS);
    f.field("pS2", &Booster::pS2);
}

int32_t Booster::baseCoinCount(float v) {
    if (v > 800.0f) return 13;
    if (v > 700.0f && v < 800.0f) return 11;
    if (v > 600.0f && v < 700.0f) return 9;
    if (v > 500.0f && v < 600.0f) return 7;
    return 5;
}

void Booster::setParticles(bool on) {
    if (pS) pS->setEmission(on);
    if (pS2) pS2->setEmission(on);
}

void Booster::onEnable() {
    setParticles(false);
    if (player) player->forwardSpeed += kStartSpeedBonus;
    if (obstacleManager) obstacleManager->setActive(false);
    const float v = player ? player->forwardSpeed : 0.0f;
    const int32_t upgrades = truncateToInt32(readStored(prefs(), keys::BoosterUpgrades));
    if (coinsGenerator) coinsGenerator->SpawnCoins(saturatingAdd(baseCoinCount(v), upgrades));
}

void Booster::onDisable() {
    // The scene going away is no end of a flight: nothing to give back.
    if (object().destroyRequested()) return;
    setParticles(true);
    if (player) player->forwardSpeed -= kEndSpeedLoss;
    // Both road generators skip the stretch the flight passed over. The
    // generator that starts again takes the other one's mark, and the one
    // idle since the last lane switch has a mark far behind the jelly: the
    // road would restart under its feet. So both skip from the road's front,
    // the further of the two marks.
    float front = -std::numeric_limits<float>::infinity();
    if (oneLaneGenerator) front = std::max(front, oneLaneGenerator->zSpawn);
    if (twoLanesGenerator) front = std::max(front, twoLanesGenerator->zSpawn);
    if (oneLaneGenerator) oneLaneGenerator->zSpawn = front + kRoadSkip;
    if (twoLanesGenerator) twoLanesGenerator->zSpawn = front + kRoadSkip;
    if (obstacleManager) obstacleManager->setActive(true);
}

}  // namespace wobble
