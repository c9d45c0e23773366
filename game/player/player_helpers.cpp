/*
 * Two independent components act on a rigid body every frame. LowJump finds its body and the swipe
 * reader at creation, then adds extra gravity to the vertical velocity; PlayerTest turns held keys
 * into forces.
 */
#include "game/player/player_helpers.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "game/player/swipe.h"

namespace wobble {

void LowJump::describe(Fields<LowJump>& f) {
    f.field("fallMultiplier", &LowJump::fallMultiplier);
    f.field("lowJumpMultiplier", &LowJump::lowJumpMultiplier);
}

void LowJump::onCreate() {
    rb = getComponent<RigidBody>();
    swipeControls = scene().findComponent<Swipe>();
}

void LowJump::onFrame() {
    // The body is looked up again while missing, but the swipe reader is not; without one, every
    // rise counts as unswiped.
    if (!rb) rb = getComponent<RigidBody>();
    if (!rb) return;
    const PhysicsWorld* world = engine().services().get<PhysicsWorld>();
    if (!world) return;
    const float g = world->gravity().y;
    const float dt = time().deltaTime();
    glm::vec3 v = rb->velocity();
    if (v.y < 0.0f) {
        // Minus one because the physics step already applies gravity once: 1.75 adds 0.75 g here.
        v.y += g * (fallMultiplier - 1.0f) * dt;
        rb->setVelocity(v);
    } else if (v.y > 0.0f && !(swipeControls && swipeControls->SwipeUp())) {
        // SwipeUp holds for one frame per swipe, so nearly the whole rise gets this extra pull.
        v.y += g * (lowJumpMultiplier - 1.0f) * dt;
        rb->setVelocity(v);
    }
}

void PlayerTest::describe(Fields<PlayerTest>& f) {
    f.field("rb", &PlayerTest::rb);
    f.field("force", &PlayerTest::force);
}

void PlayerTest::onFrame() {
    if (!rb) return;
    // Separate tests let opposite keys cancel and neighbouring ones push diagonally.
    if (input().key("a")) rb->addForce(glm::vec3(-force, 0.0f, 0.0f));
    if (input().key("d")) rb->addForce(glm::vec3(force, 0.0f, 0.0f));
    if (input().key("w")) rb->addForce(glm::vec3(0.0f, 0.0f, force));
    if (input().key("s")) rb->addForce(glm::vec3(0.0f, 0.0f, -force));
}

}  // namespace wobble
