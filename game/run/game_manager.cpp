#include "game/run/game_manager.h"

#include <glm/common.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/ads/ads_manager.h"
#include "game/economy/stored_keys.h"
#include "game/player/player.h"
#include "game/powerups/power_ups_manager.h"
#include "game/run/revive.h"
#include "game/track/generator.h"

namespace wobble {

void GameManager::describe(Fields<GameManager>& f) {
    f.field("player", &GameManager::player);
    f.field("counter", &GameManager::counter);
    f.field("gameOverUI", &GameManager::gameOverUI);
    f.field("playerobj", &GameManager::playerobj);
    f.field("healthBar", &GameManager::healthBar);
    f.field("timeScale", &GameManager::timeScale);
    f.field("rb", &GameManager::rb);
    f.field("worldCurve", &GameManager::worldCurve);
    f.field("stars", &GameManager::stars);
    f.field("obstaclesGenerator", &GameManager::obstaclesGenerator);
    f.field("gameObject", &GameManager::gameObject);
    f.field("rotatingCutter", &GameManager::rotatingCutter);
    f.field("grillBlue", &GameManager::grillBlue);
    f.field("swinger", &GameManager::swinger);
    f.field("thornStick", &GameManager::thornStick);
    f.field("hammer", &GameManager::hammer);
    f.field("Jelly", &GameManager::Jelly);
    f.field("mesh", &GameManager::mesh);
    f.field("pausePanel", &GameManager::pausePanel);
    f.field("pauseButton", &GameManager::pauseButton);
    f.field("countDown", &GameManager::countDown);
    f.field("reviveButton", &GameManager::reviveButton);
    f.field("myPlayer", &GameManager::myPlayer);
    f.field("groundSlippery", &GameManager::groundSlippery);
    f.field("groundRough", &GameManager::groundRough);
    f.field("reviving", &GameManager::reviving);
    f.field("mainPlayer", &GameManager::mainPlayer);
    f.field("rbPlayer", &GameManager::rbPlayer);
    f.field("playerAnim", &GameManager::playerAnim);
    f.field("playerScript", &GameManager::playerScript);
    f.field("playerRigid", &GameManager::playerRigid);
    f.field("revivePanel", &GameManager::revivePanel);
    f.field("revivePrice", &GameManager::revivePrice);
    f.field("notEnoughJelliesPanel", &GameManager::notEnoughJelliesPanel);
    f.field("buttonRevive", &GameManager::buttonRevive);
    f.operation("GameOver", &GameManager::GameOver);
    f.operation("GameOver2", &GameManager::GameOver2);
    f.operation("RealGameOver", &GameManager::RealGameOver);
    f.operation("quitGame", &GameManager::quitGame);
    f.operation("skipDelay", &GameManager::skipDelay);
    f.operation("LerpVel", &GameManager::LerpVel);
    f.operation("Revive", &GameManager::Revive);
}

namespace {
void setActive(const Ref<SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}

// A body is moved through its rigid body, so the physics does not put it
// back where it was on the next step.
void placeAt(SceneObject& o, glm::vec3 p) {
    if (auto* body = o.getComponent<RigidBody>())
        body->setPosition(p);
    else
        o.transform().setPosition(p);
}
}  // namespace

void GameManager::onCreate() {
    engine().services().provide<GameManager>(this);
    // The first phase is written at once, before any generator lays its
    // start sequence.
    writeMix(1);
    // A sequence needs an active owner: on an object created inactive it
    // starts on enabling instead, still before any time has passed.
    if (!startSequence(obstacleMix())) mixPending_ = true;

    focusListener_ = engine().addFocusListener([this](bool focused) {
        // Going to the background mid-run is the same as pressing Back.
        if (!focused && isActiveAndEnabled()) pause("focus");
    });
}

void GameManager::onEnable() {
    if (!mixPending_) return;
    mixPending_ = false;
    startSequence(obstacleMix());
}

void GameManager::onDestroy() {
    engine().removeFocusListener(focusListener_);
    if (engine().services().get<GameManager>() == this) engine().services().remove<GameManager>();
}

void GameManager::writeMix(int phase) {
    if (!obstaclesGenerator) return;
    const Template* mix[3][6] = {
        {&gameObject, &hammer, &gameObject, &hammer, &gameObject, &rotatingCutter},
        {&grillBlue, &rotatingCutter, &grillBlue, &rotatingCutter, &grillBlue, &gameObject},
        {&gameObject, &rotatingCutter, &grillBlue, &swinger, &thornStick, &hammer},
    };
    std::vector<Template>& h = obstaclesGenerator->hurdles;
    if (h.size() < 6) h.resize(6);
    for (size_t i = 0; i < 6; ++i) h[i] = *mix[phase - 1][i];
}

Sequence GameManager::obstacleMix() {
    co_await waitSeconds(kMixPhaseSeconds);
    writeMix(2);
    co_await waitSeconds(kMixPhaseSeconds);
    writeMix(3);
}

void GameManager::onStart() {
    if (player) player->setEnabled(false);
    phase_ = Phase::CountingIn;
    startSequence(countIn());
    LerpNow = false;
}

Sequence GameManager::countStep() {
    // A wait that began while paused would last no time at all and let the
    // count run on under the pause panel; it starts once time runs again.
    if (time().timeScale() <= 0.0f) co_await waitUntil([this] { return time().timeScale() > 0.0f; });
    co_await waitSeconds(time().timeScale());
}

Sequence GameManager::countIn() {
    const char* steps[] = {"1", "2", "3"};
    for (const char* text : steps) {
        if (counter) counter->setText(text);
        engine().events().emit("countIn", {{"text", text}});
        co_await countStep();
    }
    if (counter) counter->setText("Go!");
    if (player) player->setEnabled(true);
    if (phase_ == Phase::CountingIn) phase_ = Phase::Running;
    engine().events().emit("runStarted", {{"text", "Go!"}});
    co_await countStep();
    if (counter) counter->setText("");
}

void GameManager::onFrame() {
    if (Jelly) {
        Transform& t = Jelly->transform();
        // A flattened jelly whose mesh was hidden by the squash: report the
        // death once, a second later.
        if (t.localScale().y < 0.5f && (phase_ == Phase::CountingIn || phase_ == Phase::Running) && mesh &&
            !mesh->enabled()) {
            invoke([this] { callFunction(); }, 1.0f);
            phase_ = Phase::Dying;
        }
        const glm::vec3 p = t.position();
        if (p.y < kFallOutY) placeAt(*Jelly, glm::vec3(p.x, kRecoverY, p.z));
    }

    // Back works in every state, the count-in and the game over included.
    if (input().keyDown("escape")) pause("escape");
}

void GameManager::pause(const char* cause) {
    setActive(pausePanel, true);
    time().setTimeScale(0.0f);
    engine().events().emit("paused", {{"cause", cause}});
}

void GameManager::onPhysics() {
    if (!LerpNow || !rb) return;
    const glm::vec3 v = rb->velocity();
    const float t = glm::clamp(2.0f * time().physicsStep(), 0.0f, 1.0f);
    rb->setVelocity(v + (glm::vec3(0.0f) - v) * t);
}

void GameManager::LerpVel() { LerpNow = true; }

void GameManager::callFunction() { GameOver(); }

void GameManager::openReviveOffer(const char* via, bool showReviving) {
    if (rbPlayer) rbPlayer->setConstraints(FreezeAll);
    setActive(reviveButton, true);
    if (countDown) {
        countDown->object().setActive(true);
        countDown->setValue(kReviveSeconds);
    }
    if (showReviving) setActive(reviving, true);
    phase_ = Phase::ReviveOffer;
    ++deaths_;
    engine().events().emit("death", {{"via", via}});
    engine().events().emit("reviveOffer", {{"seconds", kReviveSeconds}});
}

void GameManager::GameOver() {
    if (ended()) return;
    // A whole jelly that is still running forward was not really hit.
    const bool whole = myPlayer && myPlayer->activeInHierarchy() && myPlayer->transform().localScale().y >= 0.5f;
    const bool moving = rbPlayer && rbPlayer->velocity().z >= 1.0f;
    if (whole && moving) return;
    openReviveOffer("GameOver", true);
}

void GameManager::GameOver2() {
    // No test of the jelly: a squash is always a death.
    if (ended()) return;
    openReviveOffer("GameOver2", false);
}

void GameManager::showGameOver() {
    setActive(pauseButton, false);
    setActive(healthBar, false);
    setActive(gameOverUI, true);
    if (countDown) countDown->object().setActive(false);
    if (worldCurve) worldCurve->setEnabled(false);
    setActive(reviveButton, false);
    phase_ = Phase::GameOver;
}

void GameManager::RealGameOver() {
    showGameOver();
    engine().events().emit("gameOver", {{"via", "RealGameOver"}});
}

void GameManager::quitGame() {
    if (player) player->setEnabled(false);
    if (rbPlayer) rbPlayer->setVelocity(glm::vec3(0.0f));
    // Quitting also lifts a pause.
    time().setTimeScale(1.0f);
    showGameOver();
    engine().events().emit("gameOver", {{"via", "quitGame"}});
}

void GameManager::skipDelay() {
    invoke([this] { RealGameOver(); }, 1.0f);
}

namespace {
// A revive granted by a rewarded video waits on the ad manager, which
// outlives the run scene.
bool videoRevivePending() { return AdsManager::instance && AdsManager::instance->revivePlayer; }
void clearVideoRevive() {
    if (AdsManager::instance) AdsManager::instance->revivePlayer = false;
}
}  // namespace

void GameManager::Revive() {
    const int32_t balance = readStored(prefs(), keys::Jellies);
    const int32_t price = revivePrice ? revivePrice->reviveCost : 1;
    const bool video = videoRevivePending();
    // A balance equal to the price is not enough.
    if (!(balance > price) && !video) {
        if (buttonRevive) buttonRevive->setInteractable(false);
        engine().events().emit("reviveRefused", {{"jellies", balance}, {"price", price}});
        startSequence(notEnoughJellies());
        return;
    }

    if (rbPlayer) rbPlayer->setConstraints(FreezeNone);
    if (player) {
        SceneObject& body = player->object();
        // A flattened jelly is put back on its feet above the road.
        if (body.transform().localScale().y < 0.75f) {
            if (playerAnim) playerAnim->setBool("revive", true);
            const glm::vec3 p = body.transform().position();
            placeAt(body, glm::vec3(p.x, 1.1f, p.z));
            if (rbPlayer) {
                glm::vec3 v = rbPlayer->velocity();
                v.y = 2.0f;
                rbPlayer->setVelocity(v);
            }
        }
    }
    setActive(groundSlippery, true);
    setActive(groundRough, false);
    invoke([this] { ResetRigid(); }, 1.0f);
    if (playerScript) playerScript->setEnabled(true);
    setActive(mainPlayer, true);
    if (worldCurve) worldCurve->setEnabled(true);
    if (countDown) countDown->object().setActive(false);
    setActive(reviveButton, false);
    setActive(healthBar, true);
    if (SceneObject* pieces = scene().findByName("Player_root")) scene().destroy(*pieces);
    if (revivePanel) revivePanel->setBool("revive", true);
    phase_ = Phase::Running;
    startSequence(useShield());
    // The price is taken from the balance as it is stored now, which may
    // have changed since it was checked above.
    if (!video) addStored(prefs(), keys::Jellies, -price);
    setActive(reviving, false);
    clearVideoRevive();
    ++revives_;
    engine().events().emit("revived", {{"paid", video ? "video" : "jellies"}, {"price", video ? 0 : price}});
}

Sequence GameManager::notEnoughJellies() {
    setActive(notEnoughJelliesPanel, true);
    co_await waitSeconds(1.5f);
    setActive(notEnoughJelliesPanel, false);
    co_await waitSeconds(1.5f);
    setActive(notEnoughJelliesPanel, false);
    RealGameOver();
}

void GameManager::ResetRigid() {
    if (playerRigid) {
        playerRigid->reset();
        playerRigid->setGravity(true);
    }
    if (playerAnim) playerAnim->setBool("revive", true);
}

Sequence GameManager::useShield() {
    ShieldEffect* effect = scene().findComponent<ShieldEffect>();
    if (effect) effect->reviving = true;
    if (PowerUpsManager* powerUps = scene().findComponent<PowerUpsManager>()) powerUps->reviveShield();
    co_await waitSeconds(PowerUpsManager::kReviveShieldSeconds);
    // Looked up again: the shield may have gone with its object meanwhile.
    if (ShieldEffect* later = scene().findComponent<ShieldEffect>()) later->reviving = false;
    log().info("revived");
}

void reportDeath(Engine& engine, DeathReport report) {
    GameManager* manager = engine.services().get<GameManager>();
    if (!manager) return;
    if (report == DeathReport::Fatal)
        manager->GameOver2();
    else
        manager->GameOver();
}

}  // namespace wobble
