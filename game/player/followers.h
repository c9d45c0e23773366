#pragma once

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class MeshRenderer;
class ParticleEmitter;
class RigidBody;

// Pins its object to another object's position plus a world offset.
class FollowCube : public Component {
public:
    Ref<SceneObject> player;
    glm::vec3 offset{0.0f};

    void onFrame() override;
    static void describe(Fields<FollowCube>& f);
};

// Keeps its local position at the jelly's world position plus an offset.
class Child : public Component {
public:
    Ref<SceneObject> player;
    glm::vec3 offset{0.0f};

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<Child>& f);
};

// Slides along under the followed object at the road's surface height.
class GroundFollow : public Component {
public:
    static constexpr float kGroundY = 0.51f;
    Ref<SceneObject> player;

    void onFrame() override;
    static void describe(Fields<GroundFollow>& f);
};

// Takes spawned obstacles and props out of play once the camera has left
// them well behind. Generators never remove what they place, so this is
// how the road behind the jelly empties. The object is deactivated, and a
// root object is then released (Scene::release): freed once nothing holds a
// Ref to it or to anything under it, so no game code can tell it is gone.
class selfAware : public Component {
public:
    static constexpr float kBehind = 32.5f;
    Ref<SceneObject> player;  // the camera

    void onStart() override;
    void onFrame() override;
};

// The same for coins, which are small and go out of view sooner.
class coinsDespawn : public Component {
public:
    static constexpr float kBehind = 10.0f;
    Ref<SceneObject> player;  // the camera

    void onStart() override;
    void onFrame() override;
};

// Runs a particle emitter only while the watched body moves forward.
class playerConnrector : public Component {
public:
    Ref<RigidBody> rb;
    Ref<ParticleEmitter> pS;

    void onFrame() override;
    static void describe(Fields<playerConnrector>& f);
};

// Keeps its object hidden until the jelly comes near, then shows it for good.
class GG : public Component {
public:
    float distance = 2.0f;
    Ref<SceneObject> player;
    Ref<MeshRenderer> mesh;

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<GG>& f);
};

// Lifts its object out of view (above the road) when it starts.
class ImNowhere : public Component {
public:
    void onStart() override;
};

}  // namespace wobble
