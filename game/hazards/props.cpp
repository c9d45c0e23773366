/*
 * Small one-shot behaviours for props, in two groups. Some adjust their own transform once in
 * onStart, from a random draw, fixed numbers or the player's speed, and then stay idle. The others
 * wait for a contact or a named operation and then detach or destroy an object. They share no
 * state with each other.
 */
#include "game/hazards/props.h"

#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "game/player/player.h"

namespace wobble {

void Positioner::describe(Fields<Positioner>& f) {
    f.field("one", &Positioner::one);
    f.field("two", &Positioner::two);
}

// The z is read before either branch writes, so it survives the move. Any side other than 1 takes
// the else branch.
void Positioner::placeOnSide(Transform& t, int32_t side, const glm::quat& turnedBy) {
    const float z = t.position().z;
    if (side == 1) {
        t.setLocalPosition(glm::vec3(-2.51f, 1.0f, z));
        t.setRotation(turnedBy);
    } else {
        t.setPosition(glm::vec3(2.37f, 1.0f, z));
        t.setEulerAngles(glm::vec3(0.0f));
    }
}

void Positioner::onStart() {
    position = random().range(0, 2);
    placeOnSide(transform(), position, two);
}

void ReTransform::onStart() {
    const float z = transform().position().z;
    transform().setPosition(glm::vec3(0.0f, kHeight, z));
    transform().setEulerAngles(glm::vec3(kEuler[0], kEuler[1], kEuler[2]));
}

void ReTransformHori::onStart() {
    const glm::vec3 p = transform().position();
    transform().setPosition(glm::vec3(0.0f, p.y, p.z));
}

// The thresholds must stay in ascending order, since the last match wins: 700 passes 575, 625 and
// 680 and ends at 1.5. Below 575 `current` comes back.
float Scaler::lengthForSpeed(float v, float current) {
    // Each later rule overrides the one before.
    float z = current;
    if (v >= 575.0f) z = 1.125f;
    if (v >= 625.0f) z = 1.25f;
    if (v >= 680.0f) z = 1.5f;
    if (v >= 725.0f) z = 2.0f;
    return z;
}

void Scaler::onStart() {
    SceneObject* jelly = scene().findWithTag("Player");
    const Player* player = jelly ? jelly->getComponent<Player>() : nullptr;
    // Without a tagged object that carries a Player, the authored scale stays.
    if (!player) return;
    glm::vec3 s = transform().localScale();
    s.z = lengthForSpeed(player->forwardSpeed, s.z);
    transform().setLocalScale(s);
}

void SlicingBlades::onCollisionBegin(const Collision& c) {
    if (!c.other || !c.other->compareTag("Slice")) return;
    c.other->transform().setParent(nullptr, true);
    // A piece without a rigid body is still detached, but nothing here sets it moving.
    if (auto* rb = c.other->getComponent<RigidBody>()) rb->setKinematic(false);
}

void destroySelf::onTriggerBegin(SceneObject& other) { touched(other); }
void destroySelf::onCollisionBegin(const Collision& c) {
    if (c.other) touched(*c.other);
}
void destroySelf::touched(const SceneObject& other) {
    if (other.compareTag("Shield")) scene().destroy(object());
}

// Checking on stay as well catches a coin that was too high at first contact and sinks below the
// limit while still overlapping.
void DestroyCoins::onTriggerBegin(SceneObject& other) { clear(other); }
void DestroyCoins::onTriggerStay(SceneObject& other) { clear(other); }
void DestroyCoins::clear(SceneObject& other) {
    if (other.compareTag("Coin") && other.transform().position().y < kHighestClearedY) scene().destroy(other);
}

void SelfAw::describe(Fields<SelfAw>& f) { f.operation("killself", &SelfAw::killself); }
void SelfAw::killself() { scene().destroy(object()); }

}  // namespace wobble
