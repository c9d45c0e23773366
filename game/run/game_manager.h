#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class Engine;
class Button;
class Fracture;
class Generator;
class MeshRenderer;
class Player;
class RevivePrice;
class RigidBody;
class Slider;
class Text;

// The run controller of the game scene: counts the run in, rewrites the
// obstacle mix as the run goes on, rescues a jelly that fell off the world,
// pauses on Escape/Back or lost focus, and drives the end of a run (revive
// offer, then the game over screen).
//
// It is an engine service while it exists: game code reaches it there.
class GameManager : public Component {
public:
    // Where a run stands. Dying: a flattened jelly was seen and its death
    // report is on its way; the run still counts as running until it lands.
    enum class Phase { CountingIn, Running, Dying, ReviveOffer, GameOver };

    Ref<Player> player;
    Ref<Text> counter;
    Ref<SceneObject> gameOverUI;
    Ref<SceneObject> playerobj;
    float timer = 0.0f;
    Ref<SceneObject> healthBar;
    float timeScale = 0.0f;
    Ref<RigidBody> rb;
    bool LerpNow = false;
    Ref<Animator> worldCurve;
    Ref<SceneObject> stars;
    Ref<Generator> obstaclesGenerator;
    Template gameObject;
    Template rotatingCutter;
    Template grillBlue;
    Template swinger;
    Template thornStick;
    Template hammer;
    // The jelly body whose transform is watched.
    Ref<SceneObject> Jelly;
    Ref<MeshRenderer> mesh;
    Ref<SceneObject> pausePanel;
    Ref<SceneObject> pauseButton;
    Ref<Slider> countDown;
    Ref<SceneObject> reviveButton;
    bool reviveOption = true;
    Ref<SceneObject> myPlayer;
    Ref<SceneObject> groundSlippery;
    Ref<SceneObject> groundRough;
    Ref<SceneObject> reviving;
    Ref<SceneObject> mainPlayer;
    Ref<RigidBody> rbPlayer;
    Ref<Animator> playerAnim;
    Ref<Player> playerScript;
    Ref<Fracture> playerRigid;
    Ref<Animator> revivePanel;
    Ref<RevivePrice> revivePrice;
    Ref<SceneObject> notEnoughJelliesPanel;
    Ref<Button> buttonRevive;

    static constexpr float kReviveSeconds = 7.0f;
    static constexpr float kFallOutY = -5.0f;
    static constexpr float kRecoverY = 1.25f;
    static constexpr float kMixPhaseSeconds = 100.0f;

    void GameOver();
    void GameOver2();
    void RealGameOver();
    void quitGame();
    void skipDelay();
    void LerpVel();
    void Revive();

    Phase phase() const { return phase_; }
    // A revive offer is open or the game over screen is up: death reports
    // are ignored.
    bool ended() const { return phase_ == Phase::ReviveOffer || phase_ == Phase::GameOver; }
    // Deaths that opened a revive offer in this run; the reports ignored
    // because a death was already under way are not counted.
    int32_t deathCount() const { return deaths_; }
    int32_t reviveCount() const { return revives_; }

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onFrame() override;
    void onPhysics() override;
    void onDestroy() override;
    static void describe(Fields<GameManager>& f);

private:
    void callFunction();
    Sequence countIn();
    // One step of the count-in: as long as the time scale when it began,
    // one second of real time at any speed; a pause holds it.
    Sequence countStep();
    void ResetRigid();
    Sequence notEnoughJellies();
    // The revive's grace shield.
    Sequence useShield();
    Sequence obstacleMix();
    void writeMix(int phase);
    void openReviveOffer(const char* via, bool showReviving);
    void showGameOver();
    void pause(const char* cause);

    Phase phase_ = Phase::CountingIn;
    int32_t deaths_ = 0;
    int32_t revives_ = 0;
    int focusListener_ = 0;
    bool mixPending_ = false;
};

// How a blow's death report is judged: Checked lets a jelly that is still
// whole and running on carry on (a slice, a knock-out, a break); Fatal is a
// death whatever the jelly does (a squash).
enum class DeathReport { Checked, Fatal };

// The one way a hazard's blow reaches the run controller, which decides
// whether it was a death. Nothing happens where no run is under way.
void reportDeath(Engine& engine, DeathReport report);

}  // namespace wobble
