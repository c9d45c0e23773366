#pragma once

// The booster flight: while the jetpack is shown the obstacle generation is
// off, the jelly runs faster and follows a line of coins above the road;
// once it has passed the end of the line the flight ends and the road
// generators carry on a little further ahead.

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;
class Generator;
class TwoLanesGenerator;
class ParticleEmitter;
class Player;
class PowerUpsManager;

// Lays the flight's coin line and ends the flight once the jelly is past it.
class CoinsGenerator : public Component {
public:
    Ref<SceneObject> player;
    float zSpawn = 0.0f;
    float distanceBTWCoins = 10.0f;
    Template coinsTemplate;
    std::vector<glm::vec3> lanes;
    std::vector<Ref<SceneObject>> spawnedCoins;
    bool playerisFlying = false;
    Ref<PowerUpsManager> powerUps;
    int32_t boosterSum = 0;

    void SpawnCoins(int32_t iterations);

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<CoinsGenerator>& f);

private:
    void forgetCoinsLeftBehind();

    // Where the last coin of the line was placed: the end of the flight
    // when that coin is no longer there to be looked at (collected).
    float lastPlacedZ_ = 0.0f;
};

// On the jetpack shown during a flight: its enabling starts the flight's
// road changes and its disabling undoes them.
class Booster : public Component {
public:
    static constexpr float kStartSpeedBonus = 25.0f;
    static constexpr float kEndSpeedLoss = 75.0f;
    static constexpr float kRoadSkip = 40.0f;

    Ref<Player> player;
    Ref<SceneObject> obstacleManager;
    Ref<Generator> oneLaneGenerator;
    Ref<TwoLanesGenerator> twoLanesGenerator;
    Ref<CoinsGenerator> coinsGenerator;
    Ref<ParticleEmitter> pS;
    Ref<ParticleEmitter> pS2;

    // Coins in a flight line before upgrades, for the forward speed at the
    // start of the flight. The bounds are strict: exactly 600, 700 or 800
    // gets the shortest line.
    static int32_t baseCoinCount(float forwardSpeed);

    void onEnable() override;
    void onDisable() override;
    static void describe(Fields<Booster>& f);

private:
    void setParticles(bool on);
};

}  // namespace wobble
