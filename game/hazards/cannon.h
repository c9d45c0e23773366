#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;
class Collider;
class ParticleEmitter;
struct AudioClip;

// The candy cannon beside the road: while the jelly is near it fires a candy
// at its crosshair on the road, faster in the second and third minute of the
// run, and holds its fire while the jelly's shield is up.
class Shooter : public Component {
public:
    static constexpr float kRange = 20.0f;
    static constexpr float kCandySpeed = 10.0f;
    static constexpr float kBurstDistance = 0.25f;

    std::vector<Template> candies;
    float timer = 0.0f;
    float timeBTWShoots = 1.0f;
    Ref<SceneObject> crossHair;
    Ref<SceneObject> shootPosition;
    Ref<ParticleEmitter> pS;
    Ref<ParticleEmitter> gunPowder;
    Ref<SceneObject> player;
    // The shield's collider: switched on exactly while the shield is up.
    Ref<Collider> shield;
    std::shared_ptr<AudioClip> cannonShoot;
    Ref<SceneObject> t;

    // The firing interval for a cannon created at run time T. The bounds are
    // strict, so T = 60, 120 and from 180 on keep the slow default.
    static float intervalAt(float runTime, float fallback);

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<Shooter>& f);

private:
    void fire();
    void moveCandy(float dt);
    void letGo();

    bool steeredFalls_ = true;  // whether the steered candy's body falls once let go
};

// Picks which of three spots on the road the cannon aims at, and turns the
// cannon's head to match; keeps the target's particles on the crosshair.
class Crosshair : public Component {
public:
    static constexpr float kSpotX[3] = {-1.08f, -2.75f, -4.25f};

    Ref<SceneObject> head;
    glm::quat one{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat two{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat three{1.0f, 0.0f, 0.0f, 0.0f};
    Ref<ParticleEmitter> pS;

    void onStart() override;
    void onPhysics() override;
    static void describe(Fields<Crosshair>& f);
};

// Carries the cannon's crosshair for scene data; it has no behaviour.
class Rotation : public Component {
public:
    Ref<SceneObject> crossHair;

    static void describe(Fields<Rotation>& f);
};

// Stands a cannon beside the road at a fixed spacing ahead of the jelly.
// Cannons are created as the run goes on, so each one reads the run time
// when it appears and fires at the pace of that moment. It draws nothing
// from the shared random generator, so it leaves every seeded draw of the
// road as it was.
class CannonSpawner : public Component {
public:
    Template cannon;
    Ref<SceneObject> player;
    float firstAt = 120.0f;       // jelly z of the first cannon
    float distanceBTWCannons = 160.0f;
    float ahead = 45.0f;          // placed this far ahead of the jelly
    glm::vec3 offset{2.75f, 0.0f, 0.0f};  // x and y of the cannon's spot

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<CannonSpawner>& f);

private:
    float zNext_ = 0.0f;
};

}  // namespace wobble
