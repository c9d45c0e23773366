#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "app/replay/input_script.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/run/run_summary.h"

namespace wobble {
namespace {

struct Event {
    std::string type;
    nlohmann::json fields;
    double t;
};

// The real run scene, stepped with a script as the program would feed it.
struct ScenarioRun {
    // Declared before the runtime so they outlive it: tearing the scene down
    // still writes to the store and can still send events.
    MemoryPrefs prefs;
    std::vector<Event> events;
    GameRuntime runtime;

    void start(uint64_t seed) {
        Engine& engine = runtime.engine;
        engine.log().setEchoToStderr(false);
        engine.setPrefs(prefs);
        engine.random().setSeed(seed);
        auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
        ASSERT_TRUE(errors.empty()) << errors.front();
        engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.push_back({type, fields, runtime.engine.time().unscaledTime()});
        });
        ASSERT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
    }
    void run(const std::string& script, double seconds) {
        InputScript s;
        std::string error;
        ASSERT_TRUE(InputScript::parse(script, "scenario", {540, 1170}, s, error)) << error;
        const auto frames = static_cast<int64_t>(seconds * 60.0);
        for (int64_t f = 0; f < frames; ++f) {
            s.feed(f, runtime.engine.inputFeed());
            runtime.engine.frame(1.0f / 60.0f);
        }
    }
    std::vector<const Event*> of(const std::string& type) const {
        std::vector<const Event*> out;
        for (const auto& e : events)
            if (e.type == type) out.push_back(&e);
        return out;
    }
};

struct Scenario : ::testing::Test, ScenarioRun {};

TEST_F(Scenario, LaneChangeIntoACoinLineCollectsItsCoins) {
    // With this seed the run opens on a line of coins in the middle lane:
    // the jelly steps out of it just before it and back in halfway along.
    start(3);
    run("at 3.1 swipe left\nat 3.9 swipe right\n", 6.0);
    const auto changes = of("laneChange");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]->fields["direction"], "left");
    EXPECT_EQ(changes[0]->fields["lane"], 0);
    EXPECT_EQ(changes[1]->fields["direction"], "right");
    EXPECT_EQ(changes[1]->fields["lane"], 1);
    const auto coins = of("coin");
    ASSERT_GE(coins.size(), 2u);
    EXPECT_GT(coins.front()->t, changes[1]->t);
    EXPECT_LT(coins.front()->t, changes[1]->t + 1.0);
    EXPECT_EQ(prefs.getInt("Coins"), static_cast<int32_t>(coins.size()));
}

TEST_F(Scenario, JumpOverAnObstacleKeepsTheRunGoing) {
    // With this seed a rotating cutter waits in the middle lane at z = 50;
    // without a jump the jelly breaks on it.
    {
        ScenarioRun plain;
        plain.start(3);
        plain.run("", 9.0);
        ASSERT_FALSE(plain.of("death").empty());
    }
    start(3);
    run("at 7.45 swipe up\n", 9.0);
    ASSERT_EQ(of("jump").size(), 1u);
    EXPECT_TRUE(of("death").empty());
    const nlohmann::json summary = runSummary(runtime.engine);
    EXPECT_EQ(summary["state"], "running");
    EXPECT_GT(summary["distance"].get<double>(), 51.0);
}

TEST_F(Scenario, PauseAndResumeStopAndRestartTheClock) {
    start(3);
    Button* resume = nullptr;
    for (const auto& o : runtime.engine.scene().objects())
        if (o->name() == "Resume Button") resume = o->getComponent<Button>();
    ASSERT_NE(resume, nullptr);
    run("at 5.0 key Escape\n", 5.5);
    ASSERT_EQ(of("paused").size(), 1u);
    EXPECT_EQ(runSummary(runtime.engine)["state"], "paused");
    EXPECT_NE(runtime.engine.scene().findByName("Pause Panel"), nullptr);
    const double distance = runSummary(runtime.engine)["distance"].get<double>();
    // The panel is up now, so the button has its place on screen.
    const glm::vec4 r = resume->screenRect();
    const glm::vec2 centre(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    run("", 2.0);
    EXPECT_EQ(runSummary(runtime.engine)["distance"].get<double>(), distance) << "time ran on while paused";
    run("at 0.5 click " + std::to_string(centre.x) + " " + std::to_string(centre.y) + "\n", 0.6);
    ASSERT_EQ(of("resumed").size(), 1u);
    run("", 1.0);
    EXPECT_EQ(runtime.engine.scene().findByName("Pause Panel"), nullptr) << "the pause panel stayed up";
    EXPECT_EQ(runSummary(runtime.engine)["state"], "running");
    EXPECT_GT(runSummary(runtime.engine)["distance"].get<double>(), distance + 5.0);
}

TEST_F(Scenario, PlayAgainAfterGameOverStartsAFreshRun) {
    start(3);
    // An unsteered jelly meets something within the first minute or two,
    // whatever the road's draws; then the offer runs out.
    for (int s = 0; s < 180 && runSummary(runtime.engine)["state"] != "game over"; ++s) run("", 1.0);
    ASSERT_EQ(runSummary(runtime.engine)["state"], "game over");
    Button* again = nullptr;
    for (const auto& o : runtime.engine.scene().objects())
        if (o->name() == "Play Again Button" && o->activeInHierarchy()) again = o->getComponent<Button>();
    ASSERT_NE(again, nullptr);
    const int32_t coins = prefs.getInt("Coins");
    const int32_t jellies = prefs.getInt("Jellies");
    EXPECT_GE(coins + jellies, 1) << "the first run collected nothing";
    const glm::vec4 r = again->screenRect();
    run("at 0.1 click " + std::to_string(r.x + r.z * 0.5f) + " " + std::to_string(r.y + r.w * 0.5f) + "\n", 0.5);
    EXPECT_EQ(runSummary(runtime.engine)["state"], "counting in");
    run("", 6.0);
    const nlohmann::json summary = runSummary(runtime.engine);
    EXPECT_EQ(summary["state"], "running");
    EXPECT_EQ(summary["deaths"], 0);
    EXPECT_GT(summary["distance"].get<double>(), 5.0);
    // What the first run collected stays stored.
    EXPECT_GE(prefs.getInt("Coins"), coins);
    EXPECT_GE(prefs.getInt("Jellies"), jellies);
}

// Everything that moves, folded into one number.
uint64_t sceneHash(const Scene& scene) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&](const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const auto& o : scene.objects()) {
        if (!o->activeInHierarchy()) continue;
        mix(o->name().data(), o->name().size());
        const glm::vec3 p = o->transform().position();
        const glm::quat q = o->transform().rotation();
        mix(&p, sizeof p);
        mix(&q, sizeof q);
    }
    return h;
}

TEST(Determinism, SameSeedSameSceneFrameForFrame) {
    auto runFor = [](uint64_t seed) {
        ScenarioRun r;
        r.start(seed);
        Autoplay autoplay(r.runtime.engine);
        std::vector<uint64_t> hashes;
        for (int f = 0; f < 60 * 30; ++f) {
            autoplay.beforeFrame();
            r.runtime.engine.frame(1.0f / 60.0f);
            if (f % 300 == 299) hashes.push_back(sceneHash(r.runtime.engine.scene()));
        }
        return hashes;
    };
    const auto a = runFor(11), b = runFor(11), c = runFor(12);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.back(), c.back());
}

// The same lane change through the real program's flags and event stream.
TEST(ScenarioProgram, InputScriptAndEventsFlagsWorkEndToEnd) {
    const auto dir = std::filesystem::temp_directory_path() / ("wobble_scenario_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "lane.txt") << "at 4.0 swipe left\n";
    const std::string cmd = std::string(WOBBLE_BINARY) + " --headless --seconds 6 --seed 3 --scene 'Jelly GamePlay' --events --input-script " +
                            (dir / "lane.txt").string() + " --data-dir " + (dir / "data").string() + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<nlohmann::json> lines;
    std::array<char, 4096> buf{};
    std::string pending;
    while (fgets(buf.data(), static_cast<int>(buf.size()), pipe)) {
        pending += buf.data();
        if (!pending.empty() && pending.back() == '\n') {
            lines.push_back(nlohmann::json::parse(pending, nullptr, false));
            pending.clear();
        }
    }
    EXPECT_EQ(pclose(pipe), 0);
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) ASSERT_FALSE(l.is_discarded());
    int laneChanges = 0, coins = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        laneChanges += lines[i].value("event", "") == "laneChange";
        coins += lines[i].value("event", "") == "coin";
    }
    EXPECT_EQ(laneChanges, 1);
    EXPECT_GE(coins, 2);
    // The summary is the last line, with the same figures.
    EXPECT_EQ(lines.back()["laneChanges"], 1);
    EXPECT_EQ(lines.back()["coins"], coins);
}

// Seed 6 opens with low grills at z 50 in the left and middle lanes. A right
// swipe at 7.75 s comes too late for the middle one: the jelly is still half
// in that lane when it gets there and breaks, and the break says what did
// it. The drag of (-5, 5) at 8.25 s is a proper up swipe, but by then there
// is no jelly left to jump. A candy from the roadside cannon stuns it first,
// at about 5.65 s, which changes none of that.
TEST_F(Scenario, ALateLaneChangeBreaksOnTheGrillItWasLeaving) {
    start(6);
    run("at 7.75 swipe right\nat 8.25 drag 270 585 265 590 0.2\n", 11.0);
    const auto all = of("hit");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->fields["kind"], "stun");
    EXPECT_EQ(all[0]->fields["tag"], "Candy");
    EXPECT_NEAR(all[0]->t, 5.65, 0.05);
    const Event* broke = all[1];
    EXPECT_EQ(broke->fields["kind"], "break");
    EXPECT_EQ(broke->fields["tag"], "Grill");
    EXPECT_LT(broke->t, 8.25);
    EXPECT_NEAR(broke->fields["z"].get<double>(), 49.5, 0.6);
    // Heading for the right lane, but not out of the middle one yet.
    const double x = broke->fields["x"].get<double>();
    EXPECT_GT(x, 0.1);
    EXPECT_LT(x, 1.15);
    const auto changes = of("laneChange");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->fields["lane"], 2);
    EXPECT_TRUE(of("jump").empty());
    const auto deaths = of("death");
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_NEAR(deaths[0]->t, broke->t + 1.0, 0.05);
}

TEST_F(Scenario, ADragOfEqualPartsUpAndLeftJumps) {
    start(1);
    run("at 5.0 drag 270 585 265 590 0.2\n", 6.0);
    const auto jumps = of("jump");
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_GT(jumps[0]->t, 5.0);
    EXPECT_LT(jumps[0]->t, 5.3);
    EXPECT_TRUE(of("laneChange").empty());
}

}  // namespace
}  // namespace wobble
