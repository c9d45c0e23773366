/*
 * Builds a small stage in one constructor call and gives tests pointers to its parts. Prefs and
 * services go in first, then the main objects are created inactive and wired to each other, and at
 * the end they are switched on and one frame is run. From there a test places triggers or taps,
 * moves time on with frames() or seconds(), and reads the outcome from components, stored prefs,
 * counted clips and recorded events. The pointers lead to objects of the scene inside w, so they
 * are no use once the rig is gone.
 */
#pragma once

// The jelly with the power-up manager on it and everything the power-ups
// and the revive reach: the shield bubble, the jetpack with its booster, the
// flight coin line, the two sliders, the camera rig, the sound settings over
// a recording mixer, and the run controller with its revive interface. The
// body has no gravity and the jelly no forward speed unless a test gives it
// some. One physics step per frame.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/counters.h"
#include "game/player/follow_player.h"
#include "game/player/player.h"
#include "game/player/player_helpers.h"
#include "game/powerups/booster.h"
#include "game/powerups/power_ups_manager.h"
#include "game/run/game_manager.h"
#include "game/run/revive.h"
#include "game/track/generator.h"
#include "game/ui/sound_settings.h"
#include "tests/game/world.h"

namespace wobble::testing {

// Counts the clips the mixer is asked to play, by name.
class ClipCounter : public AudioOutput {
public:
    std::map<std::string, int> plays;
    // Handles count up from 0, so no two plays share one.
    int play(const AudioClip& clip, float, bool) override {
        ++plays[clip.name];
        return next_++;
    }
    void stop(int) override {}
    void setVolume(int, float) override {}
    // Clips never finish here, not even after stop(), so tests should go by the play counts.
    bool isPlaying(int) const override { return true; }
    void pauseAll(bool) override {}
    int count(const std::string& name) const {
        // Looking up with find() works in a const method and adds no entry for a clip that was
        // never played.
        auto it = plays.find(name);
        return it == plays.end() ? 0 : it->second;
    }

private:
    int next_ = 0;
};

inline std::shared_ptr<AudioClip> namedClip(const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    // Silence is enough, because the counter looks only at the name.
    c->samples.assign(441, 0);
    return c;
}

struct PowerUpRig {
    static constexpr float kStep = 0.02f;

    // The engine is given these prefs and the audio member from outside. Both are declared before
    // w, so they are destroyed after it.
    std::unique_ptr<Prefs> ownPrefs;
    Prefs* prefs = nullptr;
    ClipCounter audio;
    World w;
    PhysicsWorld physics{w.engine};
    std::vector<std::pair<std::string, nlohmann::json>> events;

    SceneObject* jelly = nullptr;
    RigidBody* body = nullptr;
    Player* player = nullptr;
    LowJump* lowJump = nullptr;
    Fracture* fracture = nullptr;
    Animator* jellyAnim = nullptr;
    PowerUpsManager* powerUps = nullptr;
    SceneObject* shield = nullptr;
    ShieldEffect* shieldEffect = nullptr;
    Animator* shieldFlash = nullptr;
    Slider* magnetSlider = nullptr;
    Slider* shieldSlider = nullptr;
    FollowPlayer* cameraRig = nullptr;
    CameraShake* shake = nullptr;
    SceneObject* jetpack = nullptr;
    Booster* booster = nullptr;
    SceneObject* obstacleManager = nullptr;
    Generator* generator = nullptr;
    CoinsGenerator* coins = nullptr;
    CoinsSystem* counters = nullptr;
    EventSystem* eventSystem = nullptr;

    GameManager* manager = nullptr;
    RevivePrice* price = nullptr;
    Button* reviveJellyButton = nullptr;
    Slider* countDown = nullptr;
    Animator* revivePanel = nullptr;
    SceneObject* reviveButton = nullptr;
    SceneObject* notEnoughPanel = nullptr;
    SceneObject* gameOverUI = nullptr;
    SceneObject* healthBar = nullptr;
    SceneObject* groundSlippery = nullptr;
    SceneObject* groundRough = nullptr;
    SceneObject* reviving = nullptr;

    // `store` replaces the in-memory store (a file store, for the crash
    // test); `beforeStart` runs before the first frame (a key held).
    explicit PowerUpRig(std::unique_ptr<Prefs> store = nullptr, std::function<void(PowerUpRig&)> beforeStart = {}) {
        // Chosen before any component exists. Without a store each rig gets a fresh one in memory,
        // so no values carry over from another test.
        ownPrefs = store ? std::move(store) : std::make_unique<MemoryPrefs>();
        prefs = ownPrefs.get();
        w.engine.setPrefs(*prefs);
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        w.engine.services().provide<AudioOutput>(&audio);
        w.engine.time().setPhysicsStep(kStep);
        // The listener keeps this, and the engine is handed pointers to members, so the rig must
        // not be copied or moved.
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.emplace_back(type, fields);
        });
        // The coin line asks for this template by name further down, so it has to be registered
        // first.
        w.plainTemplates({"FlightCoin"});
        // Prefs, services and the scene can be used at this point, but component pointers such as
        // player and powerUps are still null.
        if (beforeStart) beforeStart(*this);
        Scene& s = w.scene();

        SoundSettings* sound = s.createObject("sound").addComponent<SoundSettings>();
        SceneObject& sources = s.createObject("sources");
        // Effects go to the second source, so the order of the two counts.
        sound->sources = {sources.addComponent<AudioSource>(), sources.addComponent<AudioSource>()};
        shake = s.createObject("camera").addComponent<CameraShake>();
        cameraRig = s.createObject("camera rig").addComponent<FollowPlayer>();
        cameraRig->setEnabled(false);  // only its height setting is looked at
        counters = s.createObject("counters").addComponent<CoinsSystem>();
        magnetSlider = slider("magnet slider");
        shieldSlider = slider("shield slider");
        shieldFlash = s.createObject("shield flash").addComponent<Animator>();

        // Stays inactive until the end of the constructor, because the manager on it needs the
        // shield, the jetpack and the sliders, and not all of them exist yet.
        jelly = &w.dormant("jelly", {0.0f, 0.5f, 0.0f});
        jelly->setTag("Player");
        body = jelly->addComponent<RigidBody>();
        body->setUseGravity(false);
        jelly->addComponent<BoxCollider>();
        jellyAnim = jelly->addComponent<Animator>();
        player = jelly->addComponent<Player>();
        player->rb = body;
        player->jelly = jellyAnim;
        lowJump = jelly->addComponent<LowJump>();
        fracture = jelly->addComponent<Fracture>();
        powerUps = jelly->addComponent<PowerUpsManager>();
        // Player and manager refer to each other: this is one direction, and playerScr below is
        // the other.
        player->powerUps = powerUps;

        shield = &w.dormant("shield", {0.0f, 0.5f, 0.0f});
        shield->setTag("Shield");
        auto* bubble = shield->addComponent<MeshRenderer>();
        auto* bubbleCollider = shield->addComponent<SphereCollider>();
        bubbleCollider->setTrigger(true);
        bubbleCollider->setRadius(1.0f);
        // Mesh and collider start disabled while the object itself becomes active, so a run begins
        // without a shield; shieldUp() requires both to be enabled.
        bubble->setEnabled(false);
        bubbleCollider->setEnabled(false);
        shieldEffect = shield->addComponent<ShieldEffect>();
        shieldEffect->shieldPanel = shieldFlash;

        obstacleManager = &s.createObject("obstacle manager");
        SceneObject& road = w.dormant("road");
        generator = road.addComponent<Generator>();
        generator->setEnabled(false);  // only its placement mark is looked at
        // Only a starting value: the flight test reads the mark before the flight ends and expects
        // 40 more afterwards.
        generator->zSpawn = 300.0f;
        road.setActive(true);

        SceneObject& line = w.dormant("flight coins");
        coins = line.addComponent<CoinsGenerator>();
        coins->player = jelly;
        coins->coinsTemplate = w.tmpl("FlightCoin");
        // The x values are the player's lane targets, so the coins hang above the lanes, at height
        // 6.
        coins->lanes = {{-1.5f, 6.0f, 0.0f}, {0.0f, 6.0f, 0.0f}, {1.5f, 6.0f, 0.0f}};
        coins->powerUps = powerUps;

        // Not activated here. A pickup does that, and the flight tests read activeSelf() as a sign
        // that the flight is on.
        jetpack = &w.dormant("jetpack");
        booster = jetpack->addComponent<Booster>();
        booster->player = player;
        booster->obstacleManager = obstacleManager;
        booster->oneLaneGenerator = generator;
        booster->coinsGenerator = coins;

        powerUps->shield = shield;
        powerUps->mesh = bubble;
        powerUps->meshCollider = bubbleCollider;
        powerUps->soundEffects = sound;
        powerUps->powerUpPickup = namedClip("powerUp");
        powerUps->powerUpWareOff = namedClip("wearOff");
        powerUps->player = jelly;
        powerUps->jetpack = jetpack;
        powerUps->rb = body;
        powerUps->rf = fracture;
        powerUps->playerScr = player;
        powerUps->lowJump = lowJump;
        powerUps->camera = cameraRig;
        powerUps->playerTrans = jetpack;
        powerUps->shieldSlider = shieldSlider;
        powerUps->magnetSlider = magnetSlider;

        // Has to come after the jelly and its components, whose pointers it copies, and before
        // manager is activated below.
        buildRunController();
        eventSystem = s.createObject("event system").addComponent<EventSystem>();

        // All fields are filled by now, so whatever starts here finds its partners. The closing
        // frame gets the first updates done before the test takes over.
        jelly->setActive(true);
        shield->setActive(true);
        line.setActive(true);
        manager->object().setActive(true);
        frames(1);
    }

    Slider* slider(const std::string& name) {
        SceneObject& o = w.scene().createObject(name);
        // Switched off before the Slider is added, so it begins hidden and shows up only when
        // something activates it.
        o.setActive(false);
        return o.addComponent<Slider>();
    }
    SceneObject& hidden(const std::string& name) {
        SceneObject& o = w.scene().createObject(name);
        o.setActive(false);
        return o;
    }

    void buildRunController() {
        Scene& s = w.scene();
        gameOverUI = &hidden("game over");
        healthBar = &s.createObject("health bar");
        groundSlippery = &s.createObject("slippery ground");
        groundRough = &s.createObject("rough ground");
        reviving = &hidden("reviving");
        // Animator and button share this object, so activating the offer brings up both at once.
        reviveButton = &hidden("revive offer");
        revivePanel = reviveButton->addComponent<Animator>();
        reviveJellyButton = reviveButton->addComponent<Button>();
        countDown = slider("countdown");
        countDown->maxValue = 7.0f;
        notEnoughPanel = &hidden("not enough jellies");

        // Price and manager sit on one inactive object and come to life together once the
        // constructor activates it.
        SceneObject& run = w.dormant("run");
        price = run.addComponent<RevivePrice>();
        manager = run.addComponent<GameManager>();
        manager->player = player;
        manager->gameOverUI = gameOverUI;
        manager->healthBar = healthBar;
        manager->worldCurve = run.addComponent<Animator>();
        manager->countDown = countDown;
        manager->reviveButton = reviveButton;
        // Several fields share a target: myPlayer and mainPlayer are the same object, player and
        // playerScript the same component. A change made through one shows through the other.
        manager->myPlayer = jelly;
        manager->groundSlippery = groundSlippery;
        manager->groundRough = groundRough;
        manager->reviving = reviving;
        manager->mainPlayer = jelly;
        manager->rbPlayer = body;
        manager->playerAnim = jellyAnim;
        manager->playerScript = player;
        manager->playerRigid = fracture;
        manager->revivePanel = revivePanel;
        manager->revivePrice = price;
        manager->notEnoughJelliesPanel = notEnoughPanel;
        manager->buttonRevive = reviveJellyButton;
    }

    void frames(int n) { w.frames(n, kStep); }
    // Rounds to the nearest frame: 3.5 s gives 175. Without the added half, a quotient just below
    // 175 would be cut to 174.
    void seconds(float s) { frames(static_cast<int>(s / kStep + 0.5f)); }

    // A missing key also reads as 0, so this cannot tell it from a stored zero.
    int32_t stored(const char* key) const { return prefs->getInt(key, 0); }
    // Flag, mesh and collider have to agree; a shield that is only half switched on counts as
    // down.
    bool shieldUp() const { return powerUps->protection && powerUps->mesh->enabled() && powerUps->meshCollider->enabled(); }

    // A trigger box with a tag at a place, seen by the physics from the next step.
    SceneObject& trigger(const std::string& tag, glm::vec3 at, glm::vec3 size = glm::vec3(1.0f)) {
        SceneObject& o = w.scene().createObject(tag);
        o.setTag(tag);
        o.transform().setPosition(at);
        // Size and trigger flag are set before another frame runs, so the box never acts as a
        // solid one.
        auto* box = o.addComponent<BoxCollider>();
        box->setSize(size);
        box->setTrigger(true);
        return o;
    }

    // Two taps on the same spot, a frame apart.
    void doubleTap(glm::vec2 at = {270.0f, 400.0f}, const std::function<void()>& betweenTaps = {}) {
        // The second press comes two frames after the first, 0.04 s at this step. betweenTaps runs
        // once the first lift has been processed, so it can change the state between the taps.
        InputFeed& feed = w.engine.inputFeed();
        feed.touchDown(1, at);
        frames(1);
        feed.touchUp(1, at);
        frames(1);
        if (betweenTaps) betweenTaps();
        feed.touchDown(1, at);
        frames(1);
        feed.touchUp(1, at);
        frames(1);
    }

    int count(const std::string& type, const std::string& kind = "") const {
        int n = 0;
        // An empty kind counts all events of the type. Otherwise contains() has to come first,
        // because reading a missing key from a const json object is undefined.
        for (const auto& [t, f] : events)
            n += t == type && (kind.empty() || (f.contains("kind") && f["kind"] == kind));
        return n;
    }
};

}  // namespace wobble::testing
