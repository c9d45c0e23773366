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
class Clock;
class TwoLanesGenerator;

// Fills the three-lane road ahead of the jelly. Each placement happens once
// the jelly has passed the oldest tracked obstacle by one spacing, so the
// number of obstacles ahead stays constant. Coins, jump coins and the odd
// power-up pickup go beside the obstacles.
class Generator : public Component {
public:
    std::vector<Template> hurdles;
    int32_t obstaclesOnStart = 5;
    glm::vec3 leftLane{0.0f};
    glm::vec3 middleLane{0.0f};
    glm::vec3 rightLane{0.0f};
    float zSpawn = 0.0f;
    float distanceBTWObstacles = 10.0f;
    Ref<SceneObject> player;
    std::vector<Ref<SceneObject>> spawnedhurdles;
    int32_t randomHurdle = 0;
    float time = 0.0f;
    float timeBTWModes = 0.0f;
    float time2 = 0.0f;
    float timeBTWNoiseModes = 0.0f;
    int32_t mode = 0;  // 0 = mixed, 1 = single kind
    int32_t noiseMode = 0;
    std::vector<Template> enableCoins;
    int32_t index = 0;
    bool chooseRandom = false;
    bool combinationMode = false;
    int32_t randomObstacle = 0;
    std::vector<Template> modeObstacles;
    std::vector<Template> coins;  // 0: lane coins at spacing 22, 1: jump coins, 2: lane coins at spacing 10
    Ref<Clock> clock;
    Ref<SceneObject> jelly;
    std::vector<Template> PowerUps;

    // Slots with fixed coin roles in running generation.
    static constexpr int32_t kNoCoinsSlot = 4;
    static constexpr int32_t kNoJumpCoinsSlot = 5;
    // Passed entries are dropped from spawnedhurdles once this many gather.
    static constexpr int32_t kForgetBehind = 16;

    void SpawnJellies(glm::vec3 spawnPosition);

    // Obstacles placed since the scene began, start sequences included.
    int32_t obstaclesPlaced() const { return placed_; }

    void onEnable() override;
    void onFrame() override;
    static void describe(Fields<Generator>& f);

private:
    void HandleObstacles();
    void SpawnCoins(int32_t lane, float zPos);
    void SpawnJumpCoins(int32_t lane, float zPos);
    void SpawnPowerUps(glm::vec3 spawnPosition);
    Sequence changeModes();

    glm::vec3 lanePosition(int32_t lane) const;
    // Where a new start sequence begins.
    float startPoint() const;
    Ref<SceneObject> spawn(const std::vector<Template>& from, int32_t slot, glm::vec3 at);
    Ref<SceneObject> placeObstacle(int32_t slot, glm::vec3 at);

    int32_t placed_ = 0;
    // The two-lane generator, whose list this one tidies while it rests.
    Ref<TwoLanesGenerator> twoLanes_;
};

}  // namespace wobble
