#include "game/player/player.h"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/scene/registry.h"
#include "game/economy/counters.h"
#include "game/hazards/hammer.h"
#include "game/player/swipe.h"
#include "game/powerups/power_ups_manager.h"
#include "game/run/game_manager.h"
#include "game/ui/sound_settings.h"

namespace wobble {

void Player::describe(Fields<Player>& f) {
    f.field("rb", &Player::rb);
    f.field("trail", &Player::trail);
    f.field("forwardSpeed", &Player::forwardSpeed);
    f.field("swipeControls", &Player::swipeControls);
    f.field("jelly", &Player::jelly);
    f.field("blur", &Player::blur);
    f.field("effect", &Player::effect);
    f.field("jellyMaterial", &Player::jellyMaterial);
    f.field("fall", &Player::fall);
    f.field("pS", &Player::pS);
    f.field("pS2", &Player::pS2);
    f.field("soundEffects", &Player::soundEffects);
    f.field("swapLanes", &Player::swapLanes);
    f.field("jumpFX", &Player::jumpFX);
    f.field("powerUps", &Player::powerUps);
    f.field("trail2", &Player::trail2);
    f.field("deathParticles", &Player::deathParticles);
    f.field("one", &Player::one);
    f.field("two", &Player::two);
    f.field("three", &Player::three);
    f.field("four", &Player::four);
    f.field("coinPickUp", &Player::coinPickUp);
    f.field("hammerSquash", &Player::hammerSquash);
    f.field("jellyPickup", &Player::jellyPickup);
    f.field("slice", &Player::slice);
    f.field("pieSplash", &Player::pieSplash);
    f.field("particles", &Player::particles);
    f.operation("disableAnim", &Player::disableAnim);
    f.operation("setfalse", &Player::setfalse);
    f.operation("squishPlayer", &Player::squishPlayer);
    f.operation("GameOver", &Player::GameOver);
    f.operation("setfalsebool", &Player::setfalsebool);
}

bool Player::boost() const { return powerUps && powerUps->boost; }

float Player::laneX(int32_t lane) {
    switch (lane) {
        case 0: return -1.5f;
        case 2: return 1.5f;
        default: return 0.0f;
    }
}

float Player::laneFollowRate(float s) {
    // Strict bounds on both sides: exactly 700 and 800 fall back to the
    // slowest rate, as the tuning always had it.
    if (s > 800.0f) return 20.0f;
    if (s > 700.0f && s < 800.0f) return 15.0f;
    if (s > 600.0f && s < 700.0f) return 10.0f;
    return 7.0f;
}

void Player::playSoundEffect(const std::shared_ptr<AudioClip>& clip) {
    if (soundEffects) soundEffects->playSoundEffect(clip);
}

void Player::setRunningParticles(bool on) {
    if (pS) pS->setEmission(on);
    if (pS2) pS2->setEmission(on);
}

void Player::onStart() {
    setRunningParticles(true);
    lanes = 1;
    if (rb) rb->setAngularDrag(200.0f);
    box = getComponent<MeshCollider>();
    if (box && jellyMaterial) {
        box->setMaterial(jellyMaterial);
        Physics();
    }
}

void Player::Physics() {
    // The jelly grips the road; the material is shared, so every collider
    // using it grips too.
    if (box && box->material()) box->material()->staticFriction = 2.0f;
}

void Player::onFrame() {
    // The target follows the lane as it stood before this frame's swipe, so a
    // lane change reaches the physics one frame late.
    x = laneX(lanes);

    Swipe* swipe = swipeControls.get();
    const bool left = swipe && swipe->SwipeLeft();
    const bool right = swipe && swipe->SwipeRight();
    const bool up = swipe && swipe->SwipeUp();
    const bool down = swipe && swipe->SwipeDown();

    if (lanes != 0 && left) {
        --lanes;
        ++laneChanges_;
        playSoundEffect(swapLanes);
        engine().events().emit("laneChange", {{"lane", lanes}, {"direction", "left"}});
    }
    if (right && lanes != 2) {
        ++lanes;
        ++laneChanges_;
        playSoundEffect(swapLanes);
        engine().events().emit("laneChange", {{"lane", lanes}, {"direction", "right"}});
    }

    const glm::vec3 pos = transform().position();
    lerpPos = glm::vec3(x, pos.y, pos.z);

    if (rb) {
        glm::vec3 v = rb->velocity();
        v.x = 0.0f;
        rb->setVelocity(v);
    }

    if (up && isOnTheGround && !boost()) startSequence(jump());

    if (down && !isOnTheGround && !boost()) {
        playSoundEffect(jumpFX);
        if (rb) {
            glm::vec3 v = rb->velocity();
            v.y = -12.5f;
            rb->setVelocity(v);
        }
        engine().events().emit("drop", {{"z", pos.z}});
    }

    // Tested before adding, so the speed ends a little above the limit and
    // stays there.
    if (forwardSpeed <= kSpeedUpLimit) forwardSpeed += 2.0f * time().deltaTime();

    flyPos = glm::vec3(lerpPos.x, yPos, pos.z);
}

Sequence Player::jump() {
    playSoundEffect(jumpFX);
    setRunningParticles(false);
    // Forward motion stops until the next physics tick puts it back.
    if (rb) rb->setVelocity(glm::vec3(0.0f, 8.5f, 0.0f));
    ++jumpsStarted_;
    engine().events().emit("jump", {{"z", transform().position().z}, {"lane", lanes}});
    co_await waitSeconds(0.1f);
    isOnTheGround = false;
    if (trail) trail->setEmitting(false);
}

Sequence Player::trailEffect() {
    if (trail2) trail2->setEmitting(true);
    co_await waitSeconds(0.5f);
    if (trail2) trail2->setEmitting(false);
}

void Player::onCollisionBegin(const Collision& c) {
    if (c.otherTag != "Ground") return;
    startSequence(trailEffect());
    if (fall) fall->play();
    setRunningParticles(true);
    isOnTheGround = true;
    if (trail) trail->setEmitting(true);
}

void Player::onTriggerBegin(SceneObject& other) {
    const std::string& tag = other.tag();
    if (tag == "Jelly") {
        pickUp(other, true);
    } else if (tag == "Coin") {
        pickUp(other, false);
    } else if (tag == "Hammer" || tag == "Roller") {
        squash(other);
    } else if (tag == "Slicer") {
        playSoundEffect(slice);
        engine().events().emit("hit", {{"kind", "slice"}, {"tag", tag}});
        // Whether this was a death is decided later by the run controller,
        // which lets a jelly that is still whole and running carry on.
        invoke([this] { GameOver(); }, kSliceReportSeconds);
    } else if (tag == "Pie") {
        splash(other);
    }
}

void Player::pickUp(SceneObject& pickup, bool isJelly) {
    // A pickup already on its way out (a second collider of the same pickup,
    // or one taken by something else this frame) must not count twice.
    if (pickup.destroyRequested()) return;
    if (CoinsSystem* counters = scene().findComponent<CoinsSystem>()) {
        if (isJelly)
            counters->gainJellies(1);
        else
            counters->gainCoins(1);
    }
    scene().destroy(pickup);
    playSoundEffect(isJelly ? jellyPickup : coinPickUp);
}

void Player::squash(SceneObject& hazard) {
    const bool isHammer = hazard.tag() == "Hammer";
    if (isHammer) playSoundEffect(hammerSquash);
    squishPlayer();
    if (auto* shake = engine().services().get<CameraShake>()) shake->shakeOnce(4.0f, 4.0f, 0.1f, 0.1f);
    // Kept for the hazard's own reaction to having flattened the jelly: a
    // hammer lifts itself off it a moment later.
    hammer = Ref<SceneObject>(hazard);
    invoke([this] { DestroyIt(); }, kHammerReleaseSeconds);
    if (effect) effect->fire();
    if (rb) {
        const glm::vec3 p = rb->position();
        rb->setPosition(glm::vec3(p.x, 0.5f, p.z));
        rb->setConstraints(FreezeAll);
    } else {
        const glm::vec3 p = transform().position();
        transform().setPosition(glm::vec3(p.x, 0.5f, p.z));
    }
    if (deathParticles) deathParticles->play();
    engine().events().emit("hit", {{"kind", "squash"}, {"tag", hazard.tag()}});
    // Late enough for the flattening to be seen; a squash is always fatal.
    invoke([this] { GameOver2(); }, kSquashReportSeconds);
}

void Player::splash(SceneObject& pie) {
    if (pie.destroyRequested()) return;
    playSoundEffect(pieSplash);
    scene().destroy(pie);
    for (const Ref<Animator>* a : {&blur, &one, &two, &three, &four})
        if (*a) (*a)->setBool("Blur", true);
    engine().events().emit("hit", {{"kind", "splash"}, {"tag", "Pie"}});
}

void Player::squishPlayer() {
    // Blows landing close together flatten the jelly once: the animation and
    // the burst are not restarted while the first one is still showing.
    if (squishIT) return;
    if (jelly) jelly->setBool("squish", true);
    if (particles) particles->play();
    squishIT = true;
    invoke([this] { delay(); }, kSquashGuardSeconds);
}

void Player::delay() { squishIT = false; }

void Player::DestroyIt() {
    if (!hammer) return;
    HammerMovement* movement = hammer->getComponent<HammerMovement>();
    if (!movement) return;  // a roller rolls on
    movement->hasSquished = true;
    // The rising head must not drag the flattened jelly along.
    if (rb) rb->setConstraints(FreezeAll);
}

void Player::setfalsebool() {
    if (jelly) jelly->setBool("squish", false);
}

void Player::GameOver() { reportDeath(engine(), DeathReport::Checked); }

void Player::GameOver2() { reportDeath(engine(), DeathReport::Fatal); }

void Player::onDisable() {
    // Deactivating the jelly (it broke) drops its pending calls, the end of
    // the squash guard among them; without this a revived jelly could never
    // be flattened visibly again.
    if (!object().activeInHierarchy()) squishIT = false;
}

void Player::onPhysics() {
    if (!rb) return;
    const float dt = time().physicsStep();

    if (rb->mass() > 1.0f) rb->setMass(1.0f);

    glm::vec3 pos = rb->position();
    if (pos.y > yPos) {
        pos.y = yPos;
        rb->setPosition(pos);
    }

    const float r = laneFollowRate(forwardSpeed);
    glm::vec3 target = lerpPos;
    if (boost()) {
        pos = glm::mix(pos, flyPos, glm::clamp(2.5f * dt, 0.0f, 1.0f));
        rb->setPosition(pos);
        // Only x follows the lane during the flight; height and forward
        // motion belong to the flight itself.
        target = glm::vec3(lerpPos.x, pos.y, pos.z);
    }
    pos = glm::mix(pos, target, glm::clamp(r * dt, 0.0f, 1.0f));
    rb->setPosition(pos);

    const glm::vec3 v = rb->velocity();
    rb->setVelocity(glm::vec3(v.x, v.y, forwardSpeed * dt));

    const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
    rb->setRotation(glm::slerp(rb->rotation(), upright, glm::clamp(10.0f * dt, 0.0f, 1.0f)));

    const glm::vec3 w = rb->angularVelocity();
    rb->setAngularVelocity(w + (glm::vec3(0.0f) - w) * glm::clamp(20.0f * dt, 0.0f, 1.0f));
}

void Player::disableAnim() {
    if (jelly) jelly->setEnabled(true);
}

void Player::setfalse() {
    if (jelly) jelly->setBool("gainHealth", false);
}

}  // namespace wobble
