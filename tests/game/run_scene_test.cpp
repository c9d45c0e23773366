#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/present_module.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/storage/prefs_store.h"
#include "game/game_data.h"
#include "game/economy/counters.h"
#include "game/economy/stored_keys.h"
#include "game/game_module.h"
#include "game/run/run_summary.h"
#include "game/ui/sound_settings.h"

namespace wobble {
namespace {

const std::filesystem::path kData = WOBBLE_DATA_DIR;
constexpr float kFrame = 1.0f / 60.0f;

// The real run scene, played headless in fixed frames, with its events
// recorded against the game time at which they came.
class RealRun : public ::testing::Test {
protected:
    struct Event {
        std::string type;
        double at;
    };

    void SetUp() override {
        engine.setPrefs(prefs);
        engine.random().setSeed(3);
        engine.log().clearCaptured();
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
        physics = std::make_unique<PhysicsWorld>(engine);
        std::vector<std::string> errors;
        auto add = [&](std::vector<std::string> more) { errors.insert(errors.end(), more.begin(), more.end()); };
        add(loadGameData(engine, kData));
        std::vector<std::string> sceneErrors;
        ASSERT_TRUE(engine.sceneManager().loadSceneFile(kData / "scenes" / "jelly_gameplay.json", &sceneErrors));
        add(sceneErrors);
        for (const auto& e : errors) ADD_FAILURE() << e;
        listener = engine.events().addListener([this](const std::string& type, const nlohmann::json&) {
            events.push_back({type, now});
        });
    }
    void TearDown() override {
        engine.events().removeListener(listener);
        engine.scene().clear();
        physics.reset();
        engine.log().setCapture(false);
        engine.log().clearCaptured();
        engine.log().setEchoToStderr(true);
    }

    void frame() {
        now += kFrame;
        engine.frame(kFrame);
    }
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60.0 + 0.5); ++i) frame();
    }

    // Inactive objects too: panels wait hidden until they are shown.
    SceneObject& object(const std::string& name) {
        for (const auto& o : engine.scene().objects())
            if (o->name() == name) return *o;
        throw std::runtime_error("no object named " + name);
    }
    template <class T>
    T& part(const std::string& name) {
        T* c = object(name).getComponent<T>();
        if (!c) throw std::runtime_error(name + " lacks the component");
        return *c;
    }
    bool shown(const std::string& name) { return object(name).activeInHierarchy(); }

    // A tap where the button is drawn: it must be the topmost button there,
    // not covered by a panel, and then it is clicked.
    void tap(const std::string& name) {
        Button& button = part<Button>(name);
        ASSERT_TRUE(button.isActiveAndEnabled()) << name << " is not on screen";
        const glm::vec4 r = button.screenRect();
        EventSystem* events = engine.scene().findComponent<EventSystem>();
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(events->buttonAt(glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f)), &button)
            << name << " is covered or out of reach";
        button.click();
    }

    const Event* first(const std::string& type) const {
        for (const auto& e : events)
            if (e.type == type) return &e;
        return nullptr;
    }
    int count(const std::string& type) const {
        int n = 0;
        for (const auto& e : events) n += e.type == type;
        return n;
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& l : engine.log().captured())
            if (l.level == LogLevel::Warning) out.push_back(l.text);
        return out;
    }
    // The indicators' own flags: they are set while their panel is hidden.
    int litCount(const std::string& prefix) {
        int n = 0;
        for (int i = 1; i <= SoundSettings::kIndicators; ++i)
            n += object(prefix + " Level " + std::to_string(i)).activeSelf();
        return n;
    }

    MemoryPrefs prefs;
    Engine engine;
    std::unique_ptr<PhysicsWorld> physics;
    std::vector<Event> events;
    int listener = 0;
    double now = 0.0;
};

// With nobody at the controls the jelly keeps to the middle lane until
// something there ends the run: one death, the revive offer with its bar
// draining for 7 s, then the game over screen counting up to the run's
// figures. Every pickup on the way is heard and lands in the store.
TEST_F(RealRun, NoInputRunEndsOnTheGameOverScreenWithItsFigures) {
    AudioSource& effects = part<AudioSource>("Effect Sound");
    int pickups = 0, heardPickups = 0;
    int seenPickups = 0;
    // The time only: events keep arriving, and the list they live in grows.
    std::optional<double> deathAt;
    while (now < 90.0 && !first("gameOver")) {
        frame();
        const int nowPickups = count("coin") + count("jelly");
        if (nowPickups > seenPickups) {
            pickups += nowPickups - seenPickups;
            heardPickups += effects.playingCount() > 0;
            seenPickups = nowPickups;
        }
        if (const Event* death = deathAt ? nullptr : first("death")) {
            deathAt = death->at;
            // Half way through the offer: the card is up and the bar is half empty.
            seconds(3.5);
            EXPECT_TRUE(shown("Revive Card"));
            EXPECT_FALSE(shown("Game Over Screen"));
            EXPECT_EQ(runSummary(engine)["state"], "revive offer");
            EXPECT_NEAR(part<Slider>("Revive Countdown").getValue(), 3.5f, 0.1f);
        }
    }
    ASSERT_TRUE(deathAt) << "a run with no input survived 90 s";
    const Event* over = first("gameOver");
    ASSERT_NE(over, nullptr);
    EXPECT_NEAR(over->at - *deathAt, 7.0, 2.5 * kFrame) << "the revive offer did not last 7 s";

    seconds(3.0);
    EXPECT_EQ(runSummary(engine)["state"], "game over");
    EXPECT_EQ(runSummary(engine)["deaths"], 1);
    EXPECT_EQ(count("death"), 1);
    EXPECT_TRUE(shown("Game Over Screen"));
    EXPECT_FALSE(shown("Revive Offer"));
    EXPECT_FALSE(shown("Pause Button"));
    EXPECT_FALSE(shown("Health Bar"));
    EXPECT_FALSE(part<Animator>("World").enabled()) << "the world still bends on the game over screen";

    const ScoreSystem& score = part<ScoreSystem>("Score Counters");
    const CoinsSystem& coins = part<CoinsSystem>("Score Counters");
    // Something was picked up, or the store comparison says nothing.
    ASSERT_GT(pickups, 0);
    EXPECT_EQ(heardPickups, pickups) << "a pickup made no sound on the effect source";
    EXPECT_EQ(coins.coinsGained + coins.jelliesGain, pickups);
    EXPECT_EQ(prefs.getInt("Coins"), coins.coinsGained);
    // A fresh store starts with the first-start grant of 10 jellies.
    EXPECT_EQ(prefs.getInt("Jellies"), 10 + coins.jelliesGain);
    EXPECT_EQ(prefs.getInt("ShieldCount"), 10);
    EXPECT_GT(score.scoreGain, 20);
    EXPECT_EQ(part<Text>("Final Score Text").getText(), std::to_string(score.scoreGain));
    EXPECT_EQ(part<Text>("Final Coins Text").getText(), std::to_string(coins.coinsGained));
    EXPECT_EQ(part<Text>("Total Coins Text").getText(), std::to_string(prefs.getInt("Coins")));
    EXPECT_FALSE(part<Text>("Hint Text").getText().empty());
    EXPECT_TRUE(part<AudioSource>("Music").isPlaying());
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// The pause button stops the run and shows the pause panel; from there the
// sound panel changes both volumes, and resuming hides the panel, starts
// time again and applies the new volumes to the sources and indicators.
// Ending the run from the pause panel leaves only the game over screen.
TEST_F(RealRun, PauseSoundSettingsResumeAndEndRunThroughTheButtons) {
    // The world starts to bend at "Go!".
    Animator& curve = part<Animator>("World");
    seconds(2.5);
    EXPECT_NE(curve.currentState(), "WorldCurve");
    seconds(1.0);
    EXPECT_EQ(curve.currentState(), "WorldCurve");
    ASSERT_TRUE(shown("Pause Button"));
    SceneObject& jelly = *engine.scene().findWithTag("Player");
    EXPECT_EQ(litCount("Music"), 10);
    EXPECT_EQ(litCount("Effects"), 10);

    tap("Pause Button");
    EXPECT_EQ(engine.time().timeScale(), 0.0f);
    EXPECT_TRUE(shown("Pause Panel"));
    EXPECT_EQ(runSummary(engine)["state"], "paused");
    const float z = jelly.transform().position().z;
    seconds(1.0);
    EXPECT_EQ(jelly.transform().position().z, z) << "the jelly ran on while paused";

    tap("Sound Button");
    EXPECT_TRUE(shown("Sound Panel"));
    // A fresh store: a step reads 0, so minus refuses and plus gives 0.1.
    tap("Music Down");
    EXPECT_FALSE(prefs.hasKey("MusicVolume"));
    tap("Music Up");
    tap("Effects Up");
    tap("Effects Up");
    tap("Effects Up");
    tap("Effects Down");
    EXPECT_FLOAT_EQ(prefs.getFloat("MusicVolume"), 0.1f);
    EXPECT_NEAR(prefs.getFloat("SFXVolume"), 0.2f, 1e-6f);
    tap("Sound Done Button");
    EXPECT_FALSE(shown("Sound Panel"));
    EXPECT_TRUE(shown("Pause Panel"));

    tap("Resume Button");
    EXPECT_EQ(engine.time().timeScale(), 1.0f);
    seconds(0.2);
    EXPECT_FALSE(shown("Pause Panel"));
    EXPECT_GT(jelly.transform().position().z, z + 1.0f);
    EXPECT_EQ(litCount("Music"), 1);
    EXPECT_EQ(litCount("Effects"), 2);
    EXPECT_NEAR(part<AudioSource>("Music").volume(), 0.1f, 1e-6f);
    EXPECT_NEAR(part<AudioSource>("Effect Sound").volume(), 0.2f, 1e-6f);

    tap("Pause Button");
    tap("End Run Button");
    seconds(0.5);
    EXPECT_EQ(runSummary(engine)["state"], "game over");
    EXPECT_FALSE(shown("Pause Panel"));
    EXPECT_TRUE(shown("Game Over Screen"));
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

}  // namespace
}  // namespace wobble
