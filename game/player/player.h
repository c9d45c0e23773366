#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class EffectSpawner;
class MeshCollider;
class ParticleEmitter;
class PowerUpsManager;
class RigidBody;
class SoundSettings;
class Swipe;
class TrailRenderer;
struct AudioClip;
struct PhysicsMaterial;

// The jelly: runs forward on its own, follows one of three lanes, jumps on
// an up swipe and drops on a down swipe. forwardSpeed is the run's measure
// of difficulty and is read and changed by hazards and power-ups. It also
// collects coins and jellies, is squashed by hammers and rollers, cut by
// slicers and splashed by pies; blows are the Obstacles component's.
class Player : public Component {
public:
    static constexpr float yPos = 7.0f;  // flight height and highest allowed y
    static constexpr float kSpeedUpLimit = 825.0f;

    Ref<RigidBody> rb;
    Ref<TrailRenderer> trail;
    float forwardSpeed = 0.0f;
    float x = 0.0f;
    int32_t lanes = 1;
    float speed = 0.0f;
    glm::vec3 lerpPos{0.0f};
    Ref<Swipe> swipeControls;
    bool isOnTheGround = true;
    int32_t jumps = 0;
    Ref<Animator> jelly;
    float verticalVelocity = 0.0f;
    Ref<Animator> blur;
    float rotationY = 0.0f;
    Ref<EffectSpawner> effect;
    std::shared_ptr<PhysicsMaterial> jellyMaterial;
    MeshCollider* box = nullptr;
    Ref<ParticleEmitter> fall;
    glm::vec3 flyPos{0.0f};
    Ref<ParticleEmitter> pS;
    Ref<ParticleEmitter> pS2;
    Ref<SoundSettings> soundEffects;
    std::shared_ptr<AudioClip> swapLanes;
    std::shared_ptr<AudioClip> jumpFX;
    Ref<PowerUpsManager> powerUps;
    Ref<SceneObject> hammer;
    Ref<TrailRenderer> trail2;
    Ref<ParticleEmitter> deathParticles;
    Ref<Animator> one;
    Ref<Animator> two;
    Ref<Animator> three;
    Ref<Animator> four;
    std::shared_ptr<AudioClip> coinPickUp;
    std::shared_ptr<AudioClip> hammerSquash;
    std::shared_ptr<AudioClip> jellyPickup;
    std::shared_ptr<AudioClip> slice;
    std::shared_ptr<AudioClip> pieSplash;
    Ref<ParticleEmitter> particles;
    bool squishIT = false;

    static constexpr float kSquashGuardSeconds = 0.5f;
    static constexpr float kSquashReportSeconds = 1.5f;
    static constexpr float kSliceReportSeconds = 3.0f;

    void disableAnim();
    void setfalse();
    void squishPlayer();
    void GameOver();
    void setfalsebool();

    // Tallies for the run summary; no game rule reads them.
    int32_t laneChangeCount() const { return laneChanges_; }
    int32_t jumpCount() const { return jumpsStarted_; }

    // The lane-follow rate per second for a forward speed setting.
    static float laneFollowRate(float forwardSpeed);
    static float laneX(int32_t lane);

    void onStart() override;
    void onFrame() override;
    void onPhysics() override;
    void onCollisionBegin(const Collision& c) override;
    void onTriggerBegin(SceneObject& other) override;
    void onDisable() override;
    static void describe(Fields<Player>& f);

private:
    void Physics();
    Sequence jump();
    Sequence trailEffect();
    // The booster flight of the power-up manager.
    bool boost() const;
    // Effect clips go through the sound settings, which own the effect
    // volume; without them the jelly stays silent.
    void playSoundEffect(const std::shared_ptr<AudioClip>& clip);
    void setRunningParticles(bool on);
    void delay();
    void GameOver2();
    void pickUp(SceneObject& pickup, bool isJelly);
    void squash(SceneObject& hazard);
    void splash(SceneObject& pie);

    int32_t laneChanges_ = 0;
    int32_t jumpsStarted_ = 0;
};

}  // namespace wobble
