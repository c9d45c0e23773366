#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace wobble {

template <class T>
class Fields;

// Puts a roadside obstacle on one side of the road, drawn when it starts:
// side 1 at x = -2.51 turned by `two`, side 0 at x = 2.37 unturned. Only z
// is kept from where it was spawned.
class Positioner : public Component {
public:
    glm::quat one{1.0f, 0.0f, 0.0f, 0.0f};  // kept for scene data; no rule reads it
    glm::quat two{1.0f, 0.0f, 0.0f, 0.0f};

    int32_t side() const { return position; }
    // Where side 0 or 1 puts an object, whatever its x and y were: only its
    // z is kept.
    static void placeOnSide(Transform& t, int32_t side, const glm::quat& turnedBy);

    void onStart() override;
    static void describe(Fields<Positioner>& f);

private:
    int32_t position = 0;
};

// Lays its object across the middle of the road at y = 0.9, keeping z: a
// part built upright becomes a bar across all three lanes.
class ReTransform : public Component {
public:
    static constexpr float kHeight = 0.9f;
    static constexpr float kEuler[3] = {0.0f, 180.0f, 90.0f};
    void onStart() override;
};

// Centres its object on the road (x = 0), keeping its height and z.
class ReTransformHori : public Component {
public:
    void onStart() override;
};

// Lengthens its object along z when it starts, by the jelly's forward speed
// at that moment: faster runs meet longer props. Below 575 it is unchanged.
class Scaler : public Component {
public:
    static float lengthForSpeed(float forwardSpeed, float current);
    void onStart() override;
};

// Blades that cut loose the "Slice" pieces they hit: the piece leaves its
// parent and physics takes it over.
class SlicingBlades : public Component {
public:
    void onCollisionBegin(const Collision& c) override;
};

// An obstacle that the shield clears away by touching it.
class destroySelf : public Component {
public:
    void onTriggerBegin(SceneObject& other) override;
    void onCollisionBegin(const Collision& c) override;

private:
    void touched(const SceneObject& other);
};

// Removes coins that overlap its object, so that an obstacle placed over a
// line of coins never hides one in it. Coins high up (a booster flight line)
// are left alone.
class DestroyCoins : public Component {
public:
    static constexpr float kHighestClearedY = 5.0f;  // exclusive

    void onTriggerBegin(SceneObject& other) override;
    void onTriggerStay(SceneObject& other) override;

private:
    void clear(SceneObject& other);
};

// Removes its own object when an animation event calls killself().
class SelfAw : public Component {
public:
    void killself();
    static void describe(Fields<SelfAw>& f);
};

// Scene data keeps these names on some objects; they do nothing.
class localRotation : public Component {};
class gameplay : public Component {};
class poly : public Component {};
class RendererScript : public Component {};
class JellyGenerator : public Component {};
class Jetpack : public Component {};

}  // namespace wobble
