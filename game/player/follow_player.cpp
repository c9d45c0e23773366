#include "game/player/follow_player.h"

#include <glm/common.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/effects.h"
#include "engine/scene/registry.h"

namespace wobble {

void FollowPlayer::describe(Fields<FollowPlayer>& f) {
    f.field("offset", &FollowPlayer::offset);
    f.field("yPos", &FollowPlayer::yPos);
    f.field("smoothSpeed", &FollowPlayer::smoothSpeed);
    f.field("groundSlippery", &FollowPlayer::groundSlippery);
    f.field("groundFriction", &FollowPlayer::groundFriction);
}

void FollowPlayer::findJelly() {
    SceneObject* jelly = scene().findWithTag("Player");
    player = jelly;
    rb = jelly;
    playerRig = jelly ? jelly->getComponent<RigidBody>() : nullptr;
}

void FollowPlayer::onStart() { findJelly(); }

void FollowPlayer::onFrame() {
    // Only a destroyed jelly is looked for again: a broken one is inactive
    // but still there, and the rig keeps watching it.
    if (!player || !rb || !playerRig) findJelly();
}

void FollowPlayer::onPhysics() {
    if (!player || !rb || !playerRig) return;

    if (!rb->activeInHierarchy() && !itIsNull) {
        // Once per scene: the pieces of a broken jelly should not slide away.
        if (groundFriction) groundFriction->setActive(true);
        if (groundSlippery) groundSlippery->setActive(false);
        itIsNull = true;
    }

    const glm::vec3 jelly = player->transform().position();
    const glm::vec3 target(jelly.x + offset.x, yPos, jelly.z + offset.z);
    const glm::vec3 current = transform().position();
    const float t = glm::clamp(smoothSpeed * time().physicsStep(), 0.0f, 1.0f);
    const glm::vec3 next = current + (target - current) * t;

    if (auto* shake = engine().services().get<CameraShake>()) shake->restPosition = next;
    transform().setPosition(next);
}

}  // namespace wobble
