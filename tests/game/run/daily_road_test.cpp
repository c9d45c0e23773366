#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/calendar.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "engine/storage/save_files.h"
#include "game/game_data.h"
#include "game/run/daily_road.h"
#include "game/run/ghost_track.h"

namespace wobble {
namespace {

const std::filesystem::path kData = WOBBLE_DATA_DIR;
constexpr float kFrame = 1.0f / 60.0f;

LocalDate day(const char* text) { return *LocalDate::parse(text); }

TEST(DailySeed, SameForTheSameDateAndDifferentForTheNext) {
    const char* dates[] = {"2026-12-24", "2026-12-31", "2027-02-28", "2028-02-28", "2028-02-29", "1999-12-31"};
    for (const char* text : dates) {
        const LocalDate d = day(text);
        EXPECT_EQ(dailySeed(d), dailySeed(day(text))) << text;
        EXPECT_NE(dailySeed(d), dailySeed(d.plusDays(1))) << text;
        // Across a month's and a year's end the next day is the calendar's.
        EXPECT_EQ(d.plusDays(1).plusDays(-1), d) << text;
    }
    EXPECT_EQ(day("2026-12-31").plusDays(1).text(), "2027-01-01");
    EXPECT_EQ(day("2028-02-28").plusDays(1).text(), "2028-02-29");
    for (const char* bad : {"2027-02-29", "2026-13-01", "2026-12-32", "2026-1-01", "26-12-24", "2026-12-24x", ""})
        EXPECT_FALSE(LocalDate::parse(bad)) << bad;
}

TEST(DailySeed, KeepsTheBestsAndGhostsOfTheLastSevenDaysOnly) {
    MemoryPrefs prefs;
    MemorySaveFiles files;
    const LocalDate today = day("2026-12-24");
    for (int back = 0; back <= 9; ++back) {
        const LocalDate d = today.plusDays(-back);
        prefs.setInt(dailyBestKey(d), 100 + back);
        files.write(GhostTrack::fileName(d.text()), "x");
    }
    prefs.setInt("Coins", 5);
    files.write("unrelated.txt", "y");
    forgetOldDailies(prefs, &files, today);
    for (int back = 0; back <= 9; ++back) {
        const LocalDate d = today.plusDays(-back);
        const bool kept = back < kDailyDaysKept;
        EXPECT_EQ(prefs.hasKey(dailyBestKey(d)), kept) << back;
        EXPECT_EQ(files.read(GhostTrack::fileName(d.text())).has_value(), kept) << back;
    }
    EXPECT_EQ(prefs.getInt("Coins"), 5);
    EXPECT_TRUE(files.read("unrelated.txt"));
}

TEST(GhostTrackFile, ReadsBackExactlyAndRefusesDamage) {
    GhostTrack t;
    t.date = "2026-12-24";
    t.seed = 18446744073709551615ull;
    t.score = 321;
    t.positions = {{0.0f, 0.5f, 0.0f}, {-1.5f, 0.49782434f, 0.1f / 3.0f}, {1e-7f, -0.0f, 123456.789f}};
    t.inputs = {"12 md 270 585", "13 kd a"};
    const std::string text = t.serialize();
    const auto back = GhostTrack::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->positions, t.positions);
    EXPECT_EQ(back->inputs, t.inputs);
    EXPECT_EQ(back->seed, t.seed);
    EXPECT_EQ(back->score, t.score);
    EXPECT_EQ(back->date, t.date);
    EXPECT_FALSE(GhostTrack::parse(text.substr(0, text.size() - 4)));   // cut short
    EXPECT_FALSE(GhostTrack::parse("wobble-ghost 2\n" + text.substr(15)));
    std::string bad = text;
    bad.replace(bad.find("p 0 0.5 0"), 9, "p 0 nan 0");
    EXPECT_FALSE(GhostTrack::parse(bad));
}

// Samples a body's position on every physics step. Added after the scene
// loads, it steps after the daily run component, so it sees the jelly as
// that component recorded it and the ghost where that component put it.
class Probe : public Component {
public:
    Ref<SceneObject> watched;
    std::vector<glm::vec3> seen;
    void onPhysics() override {
        if (watched) seen.push_back(watched->transform().position());
    }
};

// The real run scene, entered as the daily road of a fixed day, with the
// ghost files in memory.
class DailyRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.setPrefs(prefs);
        engine.random().setSeed(11);
        engine.log().setEchoToStderr(false);
        engine.services().provide<Calendar>(&calendar);
        engine.services().provide<SaveFiles>(&files);
        physics = std::make_unique<PhysicsWorld>(engine);
        for (const auto& e : loadGameData(engine, kData)) ADD_FAILURE() << e;
        SceneObject& marker = engine.scene().createObject("Daily Road");
        auto* road = marker.addComponent<DailyRoad>();
        road->date = calendar.today();
        road->seed = dailySeed(road->date);
        engine.scene().dontDestroyOnLoad(marker);
    }
    void TearDown() override {
        engine.scene().clear();
        physics.reset();
        engine.log().setEchoToStderr(true);
    }

    struct Run {
        std::vector<glm::vec3> player;  // the jelly at each physics step
        std::vector<glm::vec3> ghost;   // the ghost at each physics step
        std::map<std::string, PrefValue, std::less<>> store;
    };

    // One daily run of `seconds`, swiping right at the given times, then
    // back out of the scene (which ends the run).
    Run play(double seconds, const std::vector<double>& swipesAt) {
        std::vector<std::string> errors;
        EXPECT_TRUE(engine.sceneManager().loadSceneFile(kData / "scenes" / "jelly_gameplay.json", &errors));
        for (const auto& e : errors) ADD_FAILURE() << e;
        Scene& scene = engine.scene();
        SceneObject* jelly = scene.findByName("Jelly");
        SceneObject* ghost = nullptr;
        for (const auto& o : scene.objects())
            if (o->name() == "Ghost Jelly") ghost = o.get();
        EXPECT_TRUE(jelly && ghost);
        Probe* onPlayer = scene.createObject("Player Probe").addComponent<Probe>();
        onPlayer->watched = Ref<SceneObject>(jelly);
        Probe* onGhost = scene.createObject("Ghost Probe").addComponent<Probe>();
        onGhost->watched = Ref<SceneObject>(ghost);
        DailyRun* daily = scene.findComponent<DailyRun>();
        EXPECT_TRUE(daily && daily->daily());
        const glm::vec2 centre(270.0f, 585.0f);
        const int frames = static_cast<int>(seconds * 60.0);
        size_t next = 0;
        for (int f = 0; f < frames; ++f) {
            InputFeed& feed = engine.inputFeed();
            const int since = next < swipesAt.size() ? f - static_cast<int>(swipesAt[next] * 60.0) : -1;
            if (since == 0) {
                feed.mouseMove(centre);
                feed.mouseButton(0, true);
            } else if (since >= 1 && since <= 3) {
                feed.mouseMove(centre + glm::vec2(80.0f * static_cast<float>(since), 0.0f));
            } else if (since == 4) {
                feed.mouseButton(0, false);
                ++next;
            }
            engine.frame(kFrame);
        }
        Run run{onPlayer->seen, daily->hasGhost() ? onGhost->seen : std::vector<glm::vec3>{}, {}};
        // Leaving for the menu ends the run; the scene file stands in for it.
        EXPECT_TRUE(engine.sceneManager().loadSceneFile(kData / "scenes" / "sample_scene.json", &errors));
        run.store = prefs.all();
        return run;
    }

    Engine engine;
    MemoryPrefs prefs;
    FixedCalendar calendar{*LocalDate::parse("2026-12-24")};
    MemorySaveFiles files;
    std::unique_ptr<PhysicsWorld> physics;
};

TEST_F(DailyRunTest, TheGhostReplaysTheBestRunStepForStepAndNeverTouchesTheRun) {
    const Run best = play(16.0, {9.0, 11.0});
    const auto saved = files.read(GhostTrack::fileName("2026-12-24"));
    ASSERT_TRUE(saved) << "a first daily run is the day's best";
    const auto track = GhostTrack::parse(*saved);
    ASSERT_TRUE(track);
    // The recording is the jelly's own path, step for step.
    ASSERT_EQ(track->positions.size(), best.player.size());
    EXPECT_EQ(track->positions, best.player);
    EXPECT_FALSE(track->inputs.empty());
    EXPECT_GT(prefs.getInt("DailyBest.2026-12-24"), 0);
    EXPECT_EQ(track->score, prefs.getInt("DailyBest.2026-12-24"));

    // A later run of the same road, played differently: the ghost is where
    // the best run's jelly was at every step, wherever the player goes.
    const auto storeBefore = prefs.all();
    const Run later = play(16.0, {});
    ASSERT_GE(later.ghost.size(), best.player.size());
    for (size_t step : {size_t{0}, size_t{100}, size_t{400}, size_t{700}, best.player.size() - 1})
        EXPECT_EQ(later.ghost[step], best.player[step]) << "step " << step;
    EXPECT_NE(later.player.back().x, best.player.back().x) << "the two runs should have gone apart";

    // The ghost changes nothing: the same run from the same store with no
    // ghost file moves the jelly the same way and leaves the same store.
    for (const auto& entry : prefs.all()) prefs.deleteKey(entry.first);
    for (const auto& [key, value] : storeBefore) prefs.set(key, value);
    files.remove(GhostTrack::fileName("2026-12-24"));
    const Run alone = play(16.0, {});
    EXPECT_TRUE(alone.ghost.empty());
    EXPECT_EQ(alone.player, later.player);
    EXPECT_EQ(alone.store, later.store);
}

TEST_F(DailyRunTest, TheGhostHasNothingToCollideWith) {
    std::vector<std::string> errors;
    ASSERT_TRUE(engine.sceneManager().loadSceneFile(kData / "scenes" / "jelly_gameplay.json", &errors));
    for (const auto& o : engine.scene().objects()) {
        if (o->name() != "Ghost Jelly") continue;
        EXPECT_TRUE(o->getComponentsInChildren<Collider>(true).empty());
        EXPECT_TRUE(o->getComponentsInChildren<RigidBody>(true).empty());
        return;
    }
    FAIL() << "no ghost in the run scene";
}

}  // namespace
}  // namespace wobble
