#include "game/player/obstacles.h"

#include <glm/vec3.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/scene/registry.h"
#include "game/player/player.h"
#include "game/run/game_manager.h"
#include "game/track/obstacle_generator.h"
#include "game/track/timed_spawners.h"
#include "game/ui/display.h"
#include "game/ui/sound_settings.h"

namespace wobble {

void Obstacles::describe(Fields<Obstacles>& f) {
    f.field("player", &Obstacles::player);
    f.field("rb", &Obstacles::rb);
    f.field("physic", &Obstacles::physic);
    f.field("groundSlipper", &Obstacles::groundSlipper);
    f.field("groundFriction", &Obstacles::groundFriction);
    f.field("stars", &Obstacles::stars);
    f.field("soundEffects", &Obstacles::soundEffects);
    f.field("hammer", &Obstacles::hammer);
    f.field("cannonBallHit", &Obstacles::cannonBallHit);
    f.field("playerAnim", &Obstacles::playerAnim);
    f.field("obg", &Obstacles::obg);
    f.field("pieGen", &Obstacles::pieGen);
    f.operation("over", &Obstacles::over);
    // The same report under the name scene data may know it by.
    f.operation("gameover", &Obstacles::over);
    f.operation("reviveHammer", &Obstacles::reviveHammer);
}

void Obstacles::playSoundEffect(const std::shared_ptr<AudioClip>& clip) {
    if (soundEffects) soundEffects->playSoundEffect(clip);
}

void Obstacles::onTriggerBegin(SceneObject& other) {
    const std::string& tag = other.tag();
    if (tag != "Handle" && tag != "Couch") return;
    // These blows are never survivable, stunned or not.
    playSoundEffect(hammer);
    engine().events().emit("hit", {{"kind", "knockOut"}, {"tag", tag}});
    knockOut(-6.0f);
}

void Obstacles::onCollisionBegin(const Collision& c) {
    const std::string& tag = c.otherTag;
    if (tag != "Lollipop" && tag != "Fist" && tag != "Candy") return;
    playSoundEffect(tag == "Candy" ? cannonBallHit : hammer);
    if (collisions != 0) {
        // The second blow within the stun; a stun never starts twice.
        engine().events().emit("hit", {{"kind", "knockOut"}, {"tag", tag}});
        knockOut(-4.0f);
        return;
    }
    engine().events().emit("hit", {{"kind", "stun"}, {"tag", tag}});
    startSequence(Stars());
    // Only a stunning lollipop shrinks away; one that knocks out stays.
    if (tag == "Lollipop" && c.other)
        if (Resize* shrink = c.other->getComponent<Resize>()) shrink->startResize();
}

void Obstacles::knockOut(float backwardSpeed) {
    if (player) player->setEnabled(false);
    if (rb) {
        rb->setVelocity(glm::vec3(0.0f));
        rb->setVelocity(glm::vec3(random().range(-2.5f, 2.5f), 5.0f, backwardSpeed));
        // Free to spin, and sent tumbling backwards.
        rb->setAngularDrag(0.0f);
        const glm::vec3 w = rb->angularVelocity();
        rb->setAngularVelocity(glm::vec3(-5.0f, w.y, w.z));
    }
    // The rough material and ground bring the tumbling jelly to rest instead
    // of letting it slide away.
    if (physic) physic->dynamicFriction = kKnockOutFriction;
    if (groundSlipper) groundSlipper->setActive(false);
    if (groundFriction) groundFriction->setActive(true);
    if (obg) obg->setEnabled(false);
    if (pieGen) pieGen->setEnabled(false);
    if (auto* shake = engine().services().get<CameraShake>()) shake->shakeOnce(6.0f, 6.0f, 0.1f, 1.0f);
    // By then the jelly moves backwards, so the run controller's stopped
    // test lets the game over go ahead.
    invoke([this] { over(); }, kKnockOutReportSeconds);
}

Sequence Obstacles::Stars() {
    if (rb) {
        glm::vec3 v = rb->velocity();
        v.y = 5.0f;
        rb->setVelocity(v);
    }
    if (auto* shake = engine().services().get<CameraShake>()) shake->shakeOnce(6.0f, 6.0f, 0.1f, 1.0f);
    collisions = 1;
    if (stars) stars->setActive(true);
    co_await waitSeconds(kStunSeconds);
    if (stars) stars->setActive(false);
    collisions = 0;
}

void Obstacles::onDisable() {
    const bool objectGone = !object().activeInHierarchy();
    if (const Fracture* fracture = getComponent<Fracture>(); objectGone && fracture && fracture->broken()) {
        // The break itself has no handler on the jelly; without this a death
        // by a cutter, swinger or grill would not say what did it.
        const glm::vec3 at = transform().position();
        engine().events().emit("hit", {{"kind", "break"}, {"tag", fracture->brokenBy()}, {"x", at.x}, {"z", at.z}});
    }
    if (objectGone && collisions != 0) {
        // Deactivating the jelly ended the stun before it ran out; left as it
        // was, a revived jelly would stay stunned for good.
        collisions = 0;
        if (stars) stars->setActive(false);
    }
    // A broken jelly deactivates this very object, which drops every delayed
    // call it owns; the report is then left with the run controller, the one
    // it is meant for, so it still arrives a second later.
    Component* owner = this;
    if (objectGone) owner = engine().services().get<GameManager>();
    if (!owner) return;
    owner->invoke(
        [self = Ref<Obstacles>(this)] {
            if (self) self->over();
        },
        kBrokenReportSeconds);
}

void Obstacles::over() { reportDeath(engine(), DeathReport::Checked); }

void Obstacles::reviveHammer() {
    if (playerAnim) playerAnim->setBool("revive", false);
    if (rb) rb->setConstraints(FreezeNone);
}

}  // namespace wobble
