#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/bootstrap.h"
#include "app/replay/input_script.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/storage/prefs_store.h"
#include "game/run/run_summary.h"
#include "game/track/generator.h"
#include "game/track/two_lanes_generator.h"

namespace wobble {
namespace {

// The real run scene on a fresh store, fed by input scripts in fixed frames
// as the program feeds it.
struct PowerUpScenario : ::testing::Test {
    // Declared before the runtime so they outlive it: tearing the scene down
    // still writes to the store and can still send events.
    MemoryPrefs prefs;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    GameRuntime runtime;

    void SetUp() override {
        Engine& engine = runtime.engine;
        engine.log().setEchoToStderr(false);
        engine.setPrefs(prefs);
        engine.random().setSeed(3);
        auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
        ASSERT_TRUE(errors.empty()) << errors.front();
        engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.emplace_back(type, fields);
        });
        ASSERT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
    }
    void run(const std::string& script, double seconds) {
        InputScript s;
        std::string error;
        ASSERT_TRUE(InputScript::parse(script, "scenario", {540, 1170}, s, error)) << error;
        for (int64_t f = 0; f < static_cast<int64_t>(seconds * 60.0); ++f) {
            s.feed(f, runtime.engine.inputFeed());
            runtime.engine.frame(1.0f / 60.0f);
        }
    }
    // Frames until the summary shows the state, at most `limit` seconds.
    bool runUntil(const std::string& state, double limit) {
        for (int f = 0; f < static_cast<int>(limit * 60.0); ++f) {
            if (runSummary(runtime.engine)["state"] == state) return true;
            runtime.engine.frame(1.0f / 60.0f);
        }
        return false;
    }
    int count(const std::string& type, const std::string& kind = "") const {
        int n = 0;
        for (const auto& [t, f] : events) n += t == type && (kind.empty() || f.value("kind", "") == kind);
        return n;
    }
    SceneObject& object(const std::string& name) {
        for (const auto& o : runtime.engine.scene().objects())
            if (o->name() == name) return *o;
        throw std::runtime_error("no object named " + name);
    }
    std::string centreOf(const std::string& button) {
        const glm::vec4 r = object(button).getComponent<Button>()->screenRect();
        return std::to_string(r.x + r.z * 0.5f) + " " + std::to_string(r.y + r.w * 0.5f);
    }
    bool shieldShown() { return object("Shield").getComponent<MeshRenderer>()->enabled(); }
};

// Back on the very frame the first count step ends.
TEST_F(PowerUpScenario, TheCountInHoldsWhilePausedAndGoesOnWhenResumed) {
    run("at 1.0 key Escape\n", 6.0);
    EXPECT_EQ(runSummary(runtime.engine)["state"], "paused");
    EXPECT_EQ(count("countIn"), 2);
    EXPECT_EQ(count("runStarted"), 0) << "the jelly started under the pause panel";
    run("at 0.1 click " + centreOf("Resume Button") + "\n", 1.0);
    EXPECT_EQ(count("countIn"), 2);
    run("", 2.2);
    EXPECT_EQ(count("countIn"), 3);
    EXPECT_EQ(count("runStarted"), 1);
}

TEST_F(PowerUpScenario, ADoubleTapRaisesAShieldFromTheFirstStartStock) {
    run("at 4.0 double-tap 270 300\n", 4.5);
    EXPECT_TRUE(shieldShown());
    EXPECT_TRUE(object("Shield Slider").activeSelf());
    EXPECT_EQ(prefs.getInt("ShieldCount"), 9);
    EXPECT_EQ(runSummary(runtime.engine)["powerUps"]["shield"], 1);
}

// A revive by touch, then after the next death one by mouse, at the doubled
// price; each paid from the stored jellies.
TEST_F(PowerUpScenario, TheReviveButtonWorksByTouchAndByMouse) {
    ASSERT_TRUE(runUntil("revive offer", 60.0));
    EXPECT_EQ(object("Revive Cost Text").getComponent<Text>()->getText(), "1");
    const int32_t before = prefs.getInt("Jellies");
    run("at 0.5 tap " + centreOf("Revive Jelly Button") + "\n", 0.6);
    ASSERT_EQ(count("revived"), 1);
    EXPECT_EQ(prefs.getInt("Jellies"), before - 1);
    EXPECT_TRUE(shieldShown()) << "no grace shield after the revive";
    EXPECT_EQ(object("Revive Cost Text").getComponent<Text>()->getText(), "2");
    EXPECT_EQ(runSummary(runtime.engine)["state"], "running");

    ASSERT_TRUE(runUntil("revive offer", 150.0));
    const int32_t second = prefs.getInt("Jellies");
    run("at 0.5 click " + centreOf("Revive Jelly Button") + "\n", 0.6);
    ASSERT_EQ(count("revived"), 2);
    EXPECT_EQ(prefs.getInt("Jellies"), second - 2);
    EXPECT_EQ(runSummary(runtime.engine)["revives"], 2);
}

// A jetpack taken in the real scene: the generator is off during the flight
// and, back on, lays its next start sequence 40 further on.
TEST_F(PowerUpScenario, AFlightTurnsTheRoadOffAndResumesItFortyFurtherOn) {
    run("", 4.0);
    Generator& generator = *object("Lane Generator").getComponent<Generator>();
    SceneObject& jelly = object("Jelly");
    const float mark = generator.zSpawn;
    runtime.engine.scene().instantiate(*runtime.engine.templates().find("Jetpack Pickup"),
                                       jelly.transform().position());
    run("", 0.2);
    ASSERT_EQ(count("powerUp", "booster"), 1);
    EXPECT_FALSE(object("Lane Generator").activeSelf());
    EXPECT_TRUE(object("Jetpack").activeSelf());
    EXPECT_EQ(runSummary(runtime.engine)["obstaclesPlaced"], generator.obstaclesPlaced())
        << "the summary lost the road while it is switched off";
    const size_t placedBefore = static_cast<size_t>(count("obstaclePlaced"));
    // Half way along the line the jelly flies at the coins' height.
    run("", 3.0);
    EXPECT_NEAR(jelly.transform().position().y, 6.0f, 0.6f);
    for (int i = 0; i < 60 * 20 && count("powerUpEnded", "booster") == 0; ++i) run("", 1.0 / 60.0);
    ASSERT_EQ(count("powerUpEnded", "booster"), 1);
    EXPECT_TRUE(object("Lane Generator").activeSelf());
    EXPECT_FALSE(object("Jetpack").activeSelf());
    // The idle two-lane generator skips from the road's front too, not from
    // the mark it was left with at the last lane switch.
    EXPECT_FLOAT_EQ(object("Two-Lane Generator").getComponent<TwoLanesGenerator>()->zSpawn, mark + 40.0f);
    // The lead-in goes 10 + 30 past the mark, then the first obstacle.
    const nlohmann::json* first = nullptr;
    size_t seen = 0;
    for (const auto& [type, fields] : events)
        if (type == "obstaclePlaced" && seen++ >= placedBefore && !first && fields.value("by", "") == "Generator")
            first = &fields;
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ((*first)["position"][2].get<float>(), mark + 40.0f + 10.0f + 30.0f);
}

}  // namespace
}  // namespace wobble
