/*
 * Runs the magnet, shield and booster flight from one component whose flags and countdowns are
 * advanced once a frame. Pickups, taps and keys start a power-up; onFrame then counts the magnet
 * and shield down, hides their sliders at zero and reapplies the flight's settings until stopBoost
 * clears boost. ShieldEffect is the shield's other half: it switches off hazards that touch it and
 * calls breakShield on the manager it finds in the scene. The shield stock lives in the stored
 * preferences, and shieldCount is a copy of it.
 */
#include "game/powerups/power_ups_manager.h"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"
#include "game/player/follow_player.h"
#include "game/player/player.h"
#include "game/player/player_helpers.h"
#include "game/ui/sound_settings.h"

namespace wobble {

void PowerUpsManager::describe(Fields<PowerUpsManager>& f) {
    f.field("shield", &PowerUpsManager::shield);
    f.field("mesh", &PowerUpsManager::mesh);
    f.field("meshCollider", &PowerUpsManager::meshCollider);
    f.field("soundEffects", &PowerUpsManager::soundEffects);
    f.field("powerUpPickup", &PowerUpsManager::powerUpPickup);
    f.field("powerUpWareOff", &PowerUpsManager::powerUpWareOff);
    f.field("player", &PowerUpsManager::player);
    f.field("jetpack", &PowerUpsManager::jetpack);
    f.field("rb", &PowerUpsManager::rb);
    f.field("rf", &PowerUpsManager::rf);
    f.field("playerScr", &PowerUpsManager::playerScr);
    f.field("lowJump", &PowerUpsManager::lowJump);
    f.field("camera", &PowerUpsManager::camera);
    f.field("playerTrans", &PowerUpsManager::playerTrans);
    f.field("shieldSlider", &PowerUpsManager::shieldSlider);
    f.field("magnetSlider", &PowerUpsManager::magnetSlider);
    f.operation("GiveMagnet", &PowerUpsManager::GiveMagnet);
    f.operation("useShield", &PowerUpsManager::useShield);
    f.operation("reviveShield", &PowerUpsManager::reviveShield);
    f.operation("breakShield", &PowerUpsManager::breakShield);
    f.operation("stopBoost", &PowerUpsManager::stopBoost);
}

namespace {
// Switches the slider's whole object, so hiding it also disables the other components there; a
// PowerUp on that object plays its wear-off clip this way.
void showSlider(const Ref<Slider>& s, bool on) {
    if (s) s->object().setActive(on);
}
}  // namespace

void PowerUpsManager::playSoundEffect(const std::shared_ptr<AudioClip>& clip) {
    if (soundEffects) soundEffects->playSoundEffect(clip);
}

void PowerUpsManager::setShieldShown(bool on) {
    if (mesh) mesh->setEnabled(on);
    if (meshCollider) meshCollider->setEnabled(on);
}

void PowerUpsManager::onStart() {
    time().setTimeScale(1.0f);
    magnetDuration = readStored(prefs(), keys::Magnet);

    // With both countdowns at zero, the first onFrame takes the expiry branches: the flags are
    // off, so no end event is sent, but the sliders and the shield are hidden.
    magnetize = false;
    boost = false;
    duration = 0.0f;
    shieldDuration = kShieldSeconds;
    if (shieldSlider) shieldSlider->setMaxValue(kShieldSeconds);
    if (magnetSlider) magnetSlider->setMaxValue(magnetDuration);
    SDuration = 0.0f;
    protection = false;

    // Developer key: grant the starting stock again.
    if (input().key("l")) writeStored(prefs(), keys::firstTime, 0);
    // A stored value other than 1 counts as a first start and sets both stocks to 10, replacing
    // what was there.
    if (readStored(prefs(), keys::firstTime) == 1) {
        log().info("Second Log");
    } else {
        writeStored(prefs(), keys::ShieldCount, kFirstStartStock);
        writeStored(prefs(), keys::Jellies, kFirstStartStock);
        shieldCount = readStored(prefs(), keys::ShieldCount);
        log().info("First Log");
    }
    writeStored(prefs(), keys::firstTime, 1);
}

// Asks the store itself, since shieldCount may be a frame old. A running shield refuses the
// request, so a stock of 3 drops to 2 and stays there until that shield has ended.
bool PowerUpsManager::shieldRequestAllowed() const {
    return !protection && readStored(prefs(), keys::ShieldCount) > 0;
}

void PowerUpsManager::onFrame() {
    // The keyboard is served first: a shield it raises blocks this frame's
    // double taps.
    if (input().key("space") && shieldRequestAllowed()) useShield();
    shieldCount = storedShields_.read(prefs());

    if (magnetize) {
        duration -= time().deltaTime();
        if (magnetSlider) magnetSlider->setValue(duration);
    }
    // Also true while no magnet runs, so the inner test limits the end event to the frame where
    // time runs out. With 0.01 s left, a 0.02 s frame gives -0.01 and ends the magnet.
    if (duration <= 0.0f) {
        if (magnetize) engine().events().emit("powerUpEnded", {{"kind", "magnet"}});
        magnetize = false;
        showSlider(magnetSlider, false);
    }

    const Input& in = input();
    for (int i = 0; i < in.touchCount(); ++i) {
        const Touch& t = in.touch(i);
        if (t.phase != TouchPhase::Began || t.tapCount != 2) continue;
        // A double tap on a control belongs to the control.
        const EventSystem* events = scene().findComponent<EventSystem>();
        if (events && events->selected()) continue;
        // Asked again for each touch: an accepted double tap sets protection, so a second one in
        // the same frame takes nothing more from the stock.
        if (!shieldRequestAllowed()) continue;
        useShield();
        showSlider(shieldSlider, true);
    }

    if (protection) {
        SDuration -= time().deltaTime();
        if (shieldSlider) shieldSlider->setValue(SDuration);
    }
    // A shield that timed out still has protection set here and is reported as expired. After
    // breakShield the flag is already off, so this just hides the slider without a second event.
    if (SDuration <= 0.0f) {
        if (protection) endShield("expired");
        protection = false;
        setShieldShown(false);
        showSlider(shieldSlider, false);
    }

    if (jetpack && jetpack->activeSelf() && player) {
        const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
        if (auto* body = player->getComponent<RigidBody>())
            body->setRotation(upright);
        else
            player->transform().setRotation(upright);
    }

    // Repeated in each frame of the flight, so a change made elsewhere does not last. Showing the
    // jetpack here is also what enables the Booster on it.
    if (boost) {
        if (camera) camera->yPos = kFlightCameraHeight;
        if (playerTrans) playerTrans->transform().setLocalScale(glm::vec3(0.25f));
        if (lowJump) lowJump->setEnabled(false);
        if (rf) rf->setGravity(false);
        if (rb) rb->setUseGravity(false);
        if (jetpack) jetpack->setActive(true);
        if (rb) {
            glm::vec3 p = rb->position();
            // Closes a share of the remaining gap: at y = 1 and a 0.02 s frame the share is 0.05,
            // giving 1.2. Without the clamp, a frame longer than 0.4 s would overshoot the flight
            // height.
            p.y = glm::mix(p.y, kFlightHeight, glm::clamp(2.5f * time().deltaTime(), 0.0f, 1.0f));
            rb->setPosition(p);
        }
    }
}

void PowerUpsManager::onTriggerBegin(SceneObject& other) {
    // A pickup on its way out (a second collider of it, or one taken by
    // something else this step) must not start its power-up twice.
    if (other.destroyRequested()) return;
    if (other.compareTag("Magnet")) {
        scene().destroy(other);
        GiveMagnet();
    }
    if (other.compareTag("Jetpack")) {
        playSoundEffect(powerUpPickup);
        scene().destroy(other);
        // The flag alone starts the flight; onFrame does the lifting. The 50 added to the speed
        // below and Booster's kStartSpeedBonus of 25 together equal its kEndSpeedLoss of 75.
        boost = true;
        if (playerScr) playerScr->forwardSpeed += kPickupSpeedBonus;
        ++flights_;
        engine().events().emit("powerUp", {{"kind", "booster"}});
    }
}

void PowerUpsManager::GiveMagnet() {
    playSoundEffect(powerUpPickup);
    magnetize = true;
    // A second magnet starts the time over; durations never add up.
    duration = magnetDuration;
    showSlider(magnetSlider, true);
    if (magnetSlider) magnetSlider->setValue(magnetDuration);
    ++magnets_;
    engine().events().emit("powerUp", {{"kind", "magnet"}, {"seconds", magnetDuration}});
}

// Tests neither the stock nor a running shield: the keyboard and double-tap paths ask
// shieldRequestAllowed first, and another caller has to do likewise.
void PowerUpsManager::useShield() {
    playSoundEffect(powerUpPickup);
    showSlider(shieldSlider, true);
    protection = true;
    SDuration = shieldDuration;
    setShieldShown(true);
    // Read-modify-write of the stored stock, so a shield bought or granted
    // elsewhere meanwhile is never lost.
    shieldCount = addStored(prefs(), keys::ShieldCount, -1);
    ++shields_;
    engine().events().emit("powerUp", {{"kind", "shield"}, {"via", "stock"}, {"stock", shieldCount}});
}

// Leaves the stock and shields_ alone, and replaces any shield time still left with 5 seconds.
void PowerUpsManager::reviveShield() {
    playSoundEffect(powerUpPickup);
    protection = true;
    SDuration = kReviveShieldSeconds;
    setShieldShown(true);
    engine().events().emit("powerUp", {{"kind", "shield"}, {"via", "revive"}});
}

void PowerUpsManager::breakShield() {
    playSoundEffect(powerUpWareOff);
    // Depends on protection, so it must come before the flag is cleared. With no shield up, the
    // sound plays but no event is sent.
    if (protection) endShield("broken");
    protection = false;
    SDuration = 0.0f;
    setShieldShown(false);
}

void PowerUpsManager::endShield(const char* cause) {
    engine().events().emit("powerUpEnded", {{"kind", "shield"}, {"cause", cause}});
}

// Returns camera height, jump and gravity to their running state. boost must be cleared too, or
// the next onFrame would start the flight settings again; the end event depends on the flag and so
// goes first.
void PowerUpsManager::stopBoost() {
    if (camera) camera->yPos = kRunCameraHeight;
    if (lowJump) lowJump->setEnabled(true);
    if (rf) rf->setGravity(true);
    if (rb) rb->setUseGravity(true);
    if (jetpack) jetpack->setActive(false);
    if (boost) engine().events().emit("powerUpEnded", {{"kind", "booster"}});
    boost = false;
}

void ShieldEffect::describe(Fields<ShieldEffect>& f) { f.field("shieldPanel", &ShieldEffect::shieldPanel); }

namespace {
// Lollipop and Candy are also handled in onCollisionBegin, so they are absorbed whether the
// contact arrives as a trigger or as a solid collision. Tags in neither place are ignored.
constexpr std::string_view kShieldTriggerTags[] = {"Cutter", "Hammer", "Handle", "Pie",  "Roller",
                                                   "Swinger", "Lollipop", "Grill", "Candy"};
}  // namespace

void ShieldEffect::onCollisionBegin(const Collision& c) {
    if (!c.other) return;
    if (c.otherTag == "Lollipop" || c.otherTag == "Candy") absorb(*c.other);
}

void ShieldEffect::onTriggerBegin(SceneObject& other) {
    for (std::string_view tag : kShieldTriggerTags)
        if (other.compareTag(tag)) {
            absorb(other);
            return;
        }
}

void ShieldEffect::absorb(SceneObject& hazard) {
    hazard.setActive(false);
    // Switched off, it is out of play for good; its selfAware no longer
    // ticks to hand it over, so it is handed over here or it would stay in
    // the scene for the rest of the run.
    if (!hazard.transform().parent()) scene().release(hazard);
    engine().events().emit("shieldHit", {{"tag", hazard.tag()}, {"reviving", reviving}});
    // The grace shield after a revive is not used up by what it stops.
    if (reviving) return;
    if (PowerUpsManager* manager = scene().findComponent<PowerUpsManager>()) manager->breakShield();
    if (shieldPanel) shieldPanel->setBool("revive", true);
    if (auto* shake = engine().services().get<CameraShake>()) shake->shakeOnce(4.0f, 4.0f, 0.1f, 0.25f);
}

void PowerUp::describe(Fields<PowerUp>& f) {
    f.field("soundEffects", &PowerUp::soundEffects);
    f.field("wareOff", &PowerUp::wareOff);
}

void PowerUp::onDisable() {
    if (soundEffects) soundEffects->playSoundEffect(wareOff);
}

}  // namespace wobble
