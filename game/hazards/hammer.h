#pragma once

#include <glm/vec3.hpp>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Clock;
class MeshRenderer;
struct AudioClip;

// A hammer head hanging over a lane. It stays out of sight until the jelly
// comes near, slams down as soon as the jelly reaches it on the ground,
// smashes the block beneath it and removes itself shortly after. A jelly
// caught underneath is squashed by the jelly's own contact handling, which
// later sets hasSquished; the head then rises out of the way.
class HammerMovement : public Component {
public:
    static constexpr float kRevealDistance = 22.75f;
    static constexpr float kDropReach = 0.5f;      // head z - jelly z at which it drops
    static constexpr float kDropPerTick = 6.0f;    // local units, not scaled by time
    static constexpr float kFlyingHeight = 5.0f;   // above this the jelly is in flight
    static constexpr float kImpactDistance = 1.0f;
    static constexpr float kRemoveAfterImpact = 0.3f;
    static constexpr float kRiseHeight = 10.0f;

    Ref<SceneObject> player;
    Ref<Clock> clock;
    Ref<MeshRenderer> handle;
    bool hasLerped = false;
    Ref<SceneObject> cube;
    bool hasShaked = false;
    bool hasSquished = false;
    bool playerisFlying = false;
    std::shared_ptr<AudioClip> fall;
    float minValue = -5.48f;

    void destroySelf();

    void onStart() override;
    void onPhysics() override;
    static void describe(Fields<HammerMovement>& f);

private:
    void updateFlying();
    void impact();
    bool caughtTheJelly() const;
    // Looked up, not held: a Ref the scene data does not set would count as
    // a hold from outside and keep a hammer left behind from being released.
    void showHead(bool shown);

    bool dropReported_ = false;
};

// The head's shadow on the block: a dark disc that spreads as the jelly
// closes in on the hammer and is full once the head is down, so the drop
// can be seen coming before it happens.
class HammerShadow : public Component {
public:
    Ref<HammerMovement> hammer;
    float smallest = 0.2f;  // share of the full size while the jelly is far off

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<HammerShadow>& f);

private:
    glm::vec3 fullScale_{1.0f};
    float restHeight_ = 0.0f;  // the head's local height before any drop
};

}  // namespace wobble
