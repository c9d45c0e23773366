#include "game/hazards/cannon.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/scene/registry.h"
#include "game/run/clock.h"
#include "game/ui/sound_settings.h"

namespace wobble {

void Shooter::describe(Fields<Shooter>& f) {
    f.field("candies", &Shooter::candies);
    f.field("timeBTWShoots", &Shooter::timeBTWShoots);
    f.field("crossHair", &Shooter::crossHair);
    f.field("shootPosition", &Shooter::shootPosition);
    f.field("pS", &Shooter::pS);
    f.field("gunPowder", &Shooter::gunPowder);
    f.field("cannonShoot", &Shooter::cannonShoot);
}

float Shooter::intervalAt(float runTime, float fallback) {
    if (runTime < 60.0f) return 1.0f;
    if (runTime > 60.0f && runTime < 120.0f) return 0.75f;
    if (runTime > 120.0f && runTime < 180.0f) return 0.5f;
    return fallback;
}

void Shooter::onStart() {
    const Clock* clock = scene().findComponent<Clock>();
    const float runTime = clock ? clock->time : 0.0f;
    player = Ref<SceneObject>(scene().findWithTag("Player"));
    if (SceneObject* s = scene().findWithTag("Shield")) shield = Ref<Collider>(s->getComponent<Collider>());
    // Without a shield to watch the cannon cannot tell when to hold fire,
    // and never fires.
    if (!shield) return;
    timeBTWShoots = intervalAt(runTime, timeBTWShoots);
    timer = timeBTWShoots;
}

void Shooter::onFrame() {
    const float dt = time().deltaTime();
    timer -= dt;
    // A cannon that is not ready, or has no one in range, or faces a raised
    // shield, stays ready and tries again next frame.
    if (timer <= 0.0f && shield && !shield->enabled() && player &&
        glm::distance(transform().position(), player->transform().position()) < kRange)
        fire();
    moveCandy(dt);
}

void Shooter::fire() {
    if (candies.empty() || !shootPosition) return;
    const int32_t index = random().range(0, static_cast<int32_t>(candies.size()));
    // A candy still in flight is let go where it is; only the newest one is
    // steered to the target.
    letGo();
    t = scene().instantiate(candies[static_cast<size_t>(index)], shootPosition->transform().position());
    // While the cannon steers a candy it flies the straight line to the
    // crosshair: a body that fell as well would sag below that line, reach
    // the road off the mark, or strike a lane the crosshair never marked.
    if (RigidBody* body = t ? t->getComponent<RigidBody>() : nullptr) {
        steeredFalls_ = body->useGravity();
        body->setUseGravity(false);
    }
    if (SoundSettings* sound = scene().findComponent<SoundSettings>()) sound->playSoundEffect(cannonShoot);
    if (gunPowder) gunPowder->play();
    timer = timeBTWShoots;
    const glm::vec3 target = crossHair ? crossHair->transform().position() : transform().position();
    engine().events().emit("candyFired", {{"x", target.x}, {"z", target.z}, {"interval", timeBTWShoots}});
}

void Shooter::moveCandy(float dt) {
    if (!t || !crossHair) return;
    const glm::vec3 target = crossHair->transform().position();
    // Nothing but the cannon moves the candy it steers (a knock from a
    // collision included).
    if (RigidBody* body = t->getComponent<RigidBody>()) {
        body->setVelocity(glm::vec3(0.0f));
        body->setAngularVelocity(glm::vec3(0.0f));
    }
    Transform& candy = t->transform();
    const glm::vec3 from = candy.position();
    const glm::vec3 toTarget = target - from;
    const float left = glm::length(toTarget);
    const float step = kCandySpeed * dt;
    candy.setPosition(left <= step ? target : from + toTarget * (step / left));
    if (glm::distance(candy.position(), target) < kBurstDistance) {
        scene().destroy(*t);
        t.reset();
        if (pS) pS->play();
    }
}

void Shooter::letGo() {
    if (!t) return;
    // Physics has it from here, falling as its template says it should.
    if (RigidBody* body = t->getComponent<RigidBody>()) body->setUseGravity(steeredFalls_);
}

void Crosshair::describe(Fields<Crosshair>& f) {
    f.field("head", &Crosshair::head);
    f.field("one", &Crosshair::one);
    f.field("two", &Crosshair::two);
    f.field("three", &Crosshair::three);
    f.field("pS", &Crosshair::pS);
}

void Crosshair::onStart() {
    const int32_t k = random().range(0, 3);
    glm::vec3 local = transform().localPosition();
    local.x = kSpotX[k];
    transform().setLocalPosition(local);
    const glm::quat aims[3] = {one, two, three};
    if (head) head->transform().setRotation(aims[k]);
}

void Crosshair::onPhysics() {
    if (pS) pS->transform().setPosition(transform().position());
}

void Rotation::describe(Fields<Rotation>& f) { f.field("crossHair", &Rotation::crossHair); }

void CannonSpawner::describe(Fields<CannonSpawner>& f) {
    f.field("cannon", &CannonSpawner::cannon);
    f.field("player", &CannonSpawner::player);
    f.field("firstAt", &CannonSpawner::firstAt);
    f.field("distanceBTWCannons", &CannonSpawner::distanceBTWCannons);
    f.field("ahead", &CannonSpawner::ahead);
    f.field("offset", &CannonSpawner::offset);
}

void CannonSpawner::onStart() { zNext_ = firstAt; }

void CannonSpawner::onFrame() {
    if (!player || !cannon) return;
    const float z = player->transform().position().z;
    if (z + ahead < zNext_) return;
    // At most one a frame, and the next spot moves on from where the jelly
    // is, so a jump forward never leaves a row of cannons behind it.
    scene().instantiate(cannon, glm::vec3(offset.x, offset.y, zNext_));
    zNext_ = std::max(zNext_, z + ahead) + distanceBTWCannons;
}

}  // namespace wobble
