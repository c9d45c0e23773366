#pragma once

// The three power-ups of a run: the magnet (picked up, pulls coins in for a
// duration bought in the shop), the shield (raised from the stored stock by
// a double tap, switches off any hazard that touches it) and the booster
// flight (picked up as a jetpack, lifts the jelly over the road).

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/economy/stored_keys.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class Collider;
class FollowPlayer;
class Fracture;
class LowJump;
class MeshRenderer;
class Player;
class RigidBody;
class Slider;
class SoundSettings;
struct AudioClip;

// Holds the state of all three power-ups, counts the magnet and the shield
// down, drives their sliders and applies the flight's per-frame effects. It
// sits on the jelly, so the jelly's trigger contacts reach it.
class PowerUpsManager : public Component {
public:
    static constexpr float kShieldSeconds = 30.0f;
    static constexpr float kReviveShieldSeconds = 5.0f;
    static constexpr int32_t kFirstStartStock = 10;
    static constexpr float kFlightHeight = 5.0f;
    static constexpr float kFlightCameraHeight = 9.0f;
    static constexpr float kRunCameraHeight = 4.0f;
    static constexpr float kPickupSpeedBonus = 50.0f;

    // Read by the magnet coins, the candy cannon and the jelly.
    bool magnetize = false;
    bool protection = false;
    bool boost = false;
    float magnetDuration = 5.0f;
    float duration = 0.0f;
    float shieldDuration = kShieldSeconds;
    float SDuration = 0.0f;
    Ref<SceneObject> shield;
    Ref<MeshRenderer> mesh;
    Ref<Collider> meshCollider;
    int32_t shieldCount = 0;
    Ref<SoundSettings> soundEffects;
    std::shared_ptr<AudioClip> powerUpPickup;
    std::shared_ptr<AudioClip> powerUpWareOff;
    Ref<SceneObject> player;
    Ref<SceneObject> jetpack;
    Ref<RigidBody> rb;
    Ref<Fracture> rf;
    Ref<Player> playerScr;
    Ref<LowJump> lowJump;
    Ref<FollowPlayer> camera;
    Ref<SceneObject> playerTrans;
    Ref<Slider> shieldSlider;
    Ref<Slider> magnetSlider;

    void GiveMagnet();
    // Raises a shield from the stock; runs to its end at once.
    void useShield();
    void reviveShield();
    void breakShield();
    void stopBoost();

    // Power-ups the player took in this run, by kind; the grace shield of a
    // revive is not one of them.
    int32_t magnetsTaken() const { return magnets_; }
    int32_t shieldsRaised() const { return shields_; }
    int32_t flightsTaken() const { return flights_; }

    void onStart() override;
    void onFrame() override;
    void onTriggerBegin(SceneObject& other) override;
    static void describe(Fields<PowerUpsManager>& f);

private:
    void playSoundEffect(const std::shared_ptr<AudioClip>& clip);
    void setShieldShown(bool on);
    void endShield(const char* cause);
    bool shieldRequestAllowed() const;

    int32_t magnets_ = 0;
    int32_t shields_ = 0;
    int32_t flights_ = 0;
    KeptStored<int32_t> storedShields_{keys::ShieldCount};
};

// On the shield bubble: hazards that touch it are switched off, and the
// shield breaks, except during the short shield that follows a revive.
class ShieldEffect : public Component {
public:
    Ref<Animator> shieldPanel;
    bool reviving = false;

    void onCollisionBegin(const Collision& c) override;
    void onTriggerBegin(SceneObject& other) override;
    static void describe(Fields<ShieldEffect>& f);

private:
    void absorb(SceneObject& hazard);
};

// Sounds a wear-off clip when its object is hidden (a power-up slider).
class PowerUp : public Component {
public:
    Ref<SoundSettings> soundEffects;
    std::shared_ptr<AudioClip> wareOff;

    void onDisable() override;
    static void describe(Fields<PowerUp>& f);
};

}  // namespace wobble
