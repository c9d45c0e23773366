#include "game/hazards/movers.h"

#include <array>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <string_view>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/scene/registry.h"
#include "game/run/clock.h"

namespace wobble {

namespace {
// The run time hazards read when they are created; without a run clock the
// editor values stay as they are.
const Clock* runClock(const Scene& scene) { return scene.findComponent<Clock>(); }
}  // namespace

void RollerRotation::onStart() {
    player = scene().findWithTag("Player");
    magnitude = 1.0f;
    timer = kFirstRumble;
}

void RollerRotation::onPhysics() {
    const float step = time().physicsStep();
    transform().rotateLocal(glm::vec3(kTurnPerTick, 0.0f, 0.0f));
    if (!player) return;
    const glm::vec3 at = transform().position();
    const glm::vec3 jelly = player->transform().position();
    // Not a ramp: the parameter is the step length, so a close roller rumbles
    // at the same slightly raised strength however long it stays close.
    if (glm::distance(at, jelly) < kCloseDistance) magnitude = glm::mix(1.0f, 3.0f, step);
    timer -= step;
    if (timer <= 0.0f && at.z > jelly.z + kAheadMargin) {
        if (auto* shake = engine().services().get<CameraShake>())
            shake->shakeOnce(magnitude, magnitude, kRumbleFade, kRumbleFade);
        timer = kRumbleInterval;
    }
}

void SwingerRotation::describe(Fields<SwingerRotation>& f) { f.field("xRotation", &SwingerRotation::xRotation); }

float SwingerRotation::turnForRunTime(float t) {
    // Each later rule overrides, so exactly 60 s already gives the faster arm.
    float turn = 0.0f;
    if (t <= 60.0f) turn = 3.0f;
    if (t >= 60.0f) turn = 4.0f;
    if (t >= 120.0f) turn = 5.0f;
    if (t >= 180.0f) turn = 6.0f;
    return turn;
}

void SwingerRotation::onStart() {
    if (const Clock* clock = runClock(scene())) xRotation = turnForRunTime(clock->time);
}

void SwingerRotation::onPhysics() { transform().rotateLocal(glm::vec3(xRotation, 0.0f, 0.0f)); }

float SwingerHorizontal::speedForRunTime(float t) {
    // The bands share their ends; the later rule wins there.
    float speed = 0.0f;
    if (t <= 60.0f) speed = 1.0f;
    if (t >= 60.0f && t <= 120.0f) speed = 1.25f;
    if (t >= 120.0f && t <= 180.0f) speed = 1.5f;
    if (t >= 180.0f) speed = 1.75f;
    return speed;
}

void SwingerHorizontal::onStart() {
    Animator* anim = getComponent<Animator>();
    // Drawn whether or not the animator is there, so the shared sequence of
    // draws does not depend on how a template is dressed.
    const float phase = random().range(0.0f, 1.0f);
    if (!anim) return;
    anim->play("SwingerHorizontal", phase);
    if (const Clock* clock = runClock(scene())) anim->speed = speedForRunTime(clock->time);
}

void Pie::describe(Fields<Pie>& f) { f.operation("destroyself", &Pie::destroyself); }

void Pie::destroyself() { scene().destroy(object()); }

void Pie::onFrame() {
    if (collided) return;
    if (auto* rb = getComponent<RigidBody>()) rb->setVelocity(glm::vec3(0.0f, 0.0f, kFlightSpeed));
}

void Pie::onTriggerBegin(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    if (auto* anim = getComponent<Animator>()) anim->play("HitPlayer");
    collided = true;
}

bool TransformForward::sparesTag(const std::string& tag) {
    static constexpr std::array<std::string_view, 5> kSpared = {"Player", "Ground", "Coin", "Magnet", "Shield"};
    for (std::string_view t : kSpared)
        if (tag == t) return true;
    return false;
}

void TransformForward::onStart() {
    RigidBody* body = getComponent<RigidBody>();
    if (!body) body = object().addComponent<RigidBody>();
    body->setUseGravity(false);
}

void TransformForward::onPhysics() {
    // Looked up each step rather than held: a Ref to a part of its own
    // object would keep the mover from being released once it is left
    // behind.
    if (auto* rb = getComponent<RigidBody>()) rb->setVelocity(glm::vec3(0.0f, 0.0f, kSpeed));
}

void TransformForward::onTriggerBegin(SceneObject& other) {
    if (sparesTag(other.tag())) return;
    scene().destroy(other);
}

void translate::onFrame() { transform().translate(transform().forward() * kStepPerFrame); }

void Rotate::onFrame() {
    timer += time().deltaTime();
    if (timer >= 1.0f) {
        const glm::vec3 p = transform().position();
        transform().setPosition(glm::mix(p, glm::vec3(p.x, kLowY, p.z), kShare));
    }
    if (timer >= 2.0f) {
        const glm::vec3 p = transform().position();
        transform().setPosition(glm::mix(p, glm::vec3(p.x, kHighY, p.z), kShare));
        timer = 0.0f;
    }
}

void Rotator::onPhysics() {
    static const glm::quat kTurn = Transform::fromEuler(glm::vec3(0.0f, kTurnPerTick, 0.0f));
    transform().rotateLocal(kTurn);
}

void RotatorY::describe(Fields<RotatorY>& f) { f.field("rotation", &RotatorY::rotation); }

void RotatorY::onPhysics() { transform().rotateLocal(glm::vec3(0.0f, rotation, 0.0f)); }

void CoinRotation::describe(Fields<CoinRotation>& f) { f.field("rotation", &CoinRotation::rotation); }

void CoinRotation::onPhysics() {
    if (!turnKnown_ || rotation != turnFor_) {
        turnKnown_ = true;
        turnFor_ = rotation;
        turn_ = Transform::fromEuler(rotation);
    }
    transform().rotateLocal(turn_);
}

void MaterialAnimator::describe(Fields<MaterialAnimator>& f) {
    f.field("materialtoChange", &MaterialAnimator::materialtoChange);
    f.field("changeColor", &MaterialAnimator::changeColor);
}

void MaterialAnimator::onPhysics() {
    if (materialtoChange) materialtoChange->setColor(changeColor);
}

bool MaterialAnimator::setAnimatedColor(std::string_view property, glm::vec4 rgba) {
    if (property != "changeColor") return false;
    changeColor = rgba;
    return true;
}

}  // namespace wobble
