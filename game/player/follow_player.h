#pragma once

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class RigidBody;

// The camera rig: trails the jelly at a fixed height and tells the camera
// shake where the camera rests. Once the jelly breaks, the road turns rough.
class FollowPlayer : public Component {
public:
    // The jelly whose transform is followed; found by the "Player" tag.
    Ref<SceneObject> player;
    glm::vec3 offset{0.0f};
    float yPos = 0.0f;
    Ref<RigidBody> playerRig;
    // The jelly's scene object, watched for being broken (inactive).
    Ref<SceneObject> rb;
    float smoothSpeed = 0.0f;
    Ref<SceneObject> groundSlippery;
    Ref<SceneObject> groundFriction;
    bool itIsNull = false;
    float playervelZ = 0.0f;

    void onStart() override;
    void onFrame() override;
    void onPhysics() override;
    static void describe(Fields<FollowPlayer>& f);

private:
    void findJelly();
};

}  // namespace wobble
