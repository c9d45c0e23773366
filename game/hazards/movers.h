#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class MeshRenderer;
class RigidBody;

// Rolls its object (-2 degrees about its own x per physics tick) and rumbles
// the camera once a second while the roller is still ahead of the jelly.
// The rumble grows a little while the roller is close.
class RollerRotation : public Component {
public:
    static constexpr float kTurnPerTick = -2.0f;
    static constexpr float kCloseDistance = 10.0f;
    static constexpr float kAheadMargin = 5.0f;
    static constexpr float kRumbleInterval = 1.0f;
    static constexpr float kFirstRumble = 0.2f;
    static constexpr float kRumbleFade = 2.5f;

    void onStart() override;
    void onPhysics() override;

    float currentMagnitude() const { return magnitude; }
    float secondsToNextRumble() const { return timer; }

private:
    float magnitude = 1.0f;
    Ref<SceneObject> player;
    float timer = kFirstRumble;
};

// A pendulum arm that spins about its own x axis. Its speed is fixed when it
// starts, from the run time, so an arm keeps the difficulty of its moment.
class SwingerRotation : public Component {
public:
    float xRotation = 2.0f;  // degrees per physics tick

    static float turnForRunTime(float seconds);

    void onStart() override;
    void onPhysics() override;
    static void describe(Fields<SwingerRotation>& f);
};

// A swinger that sweeps across the road by its own animation: it starts at a
// random point of the swing (so neighbours never move in step) and swings
// faster the later in the run it was created.
class SwingerHorizontal : public Component {
public:
    static float speedForRunTime(float seconds);

    void onStart() override;
};

// A pie thrown down the road at the jelly. It flies at a fixed velocity
// until it hits the jelly; from then on physics keeps whatever it had, and
// its "HitPlayer" animation ends by calling destroyself().
class Pie : public Component {
public:
    static constexpr float kFlightSpeed = -8.0f;

    void destroyself();
    bool hasHitPlayer() const { return collided; }

    void onFrame() override;
    void onTriggerBegin(SceneObject& other) override;
    static void describe(Fields<Pie>& f);

private:
    bool collided = false;
};

// Pushes its object down the road at a slow steady pace on a rigid body it
// adds for itself, clearing away every obstacle it runs into. What the
// jelly needs (itself, the road, pickups, the shield) is left alone.
class TransformForward : public Component {
public:
    static constexpr float kSpeed = -2.0f;

    static bool sparesTag(const std::string& tag);

    void onStart() override;
    void onPhysics() override;
    void onTriggerBegin(SceneObject& other) override;
};

// Shoots its object along its own z axis by a fixed distance every frame,
// whatever the frame time; it passes through everything.
class translate : public Component {
public:
    static constexpr float kStepPerFrame = 5.0f;
    void onFrame() override;
};

// Rests for a second, then sinks toward y = -1.9 for a second, then takes
// one small step back up toward y = 2.41 and starts over. The steps are a
// share of the remaining way per frame.
class Rotate : public Component {
public:
    static constexpr float kShare = 0.05f;
    static constexpr float kLowY = -1.9f;
    static constexpr float kHighY = 2.41f;

    void onFrame() override;
    float secondsIntoCycle() const { return timer; }

private:
    float timer = 0.0f;
};

// Turns 3 degrees about its own y axis every physics tick.
class Rotator : public Component {
public:
    static constexpr float kTurnPerTick = 3.0f;
    void onPhysics() override;
};

// Turns `rotation` degrees about its own y axis every physics tick.
class RotatorY : public Component {
public:
    float rotation = 0.0f;
    void onPhysics() override;
    static void describe(Fields<RotatorY>& f);
};

// Turns by the Euler angles `rotation` (degrees, own axes) every physics tick.
class CoinRotation : public Component {
public:
    glm::vec3 rotation{0.0f};
    void onPhysics() override;
    static void describe(Fields<CoinRotation>& f);

private:
    // The turn for `rotation`, worked out again only when `rotation` changes:
    // every coin on the road turns every tick.
    glm::vec3 turnFor_{0.0f};
    glm::quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
    bool turnKnown_ = false;
};

// Writes `changeColor` into a renderer's colour every physics tick, so an
// animation that drives `changeColor` recolours a part it does not own.
class MaterialAnimator : public Component {
public:
    Ref<MeshRenderer> materialtoChange;
    glm::vec4 changeColor{1.0f};

    void onPhysics() override;
    bool setAnimatedColor(std::string_view property, glm::vec4 rgba) override;
    static void describe(Fields<MaterialAnimator>& f);
};

}  // namespace wobble
