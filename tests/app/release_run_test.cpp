#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/scene_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/economy_summary.h"
#include "game/run/run_summary.h"

namespace wobble {
namespace {

struct Played {
    std::vector<std::string> events;  // one line per event, with its frame
    nlohmann::json summary;
    uint64_t released = 0;
    size_t shapes = 0;  // Bullet shapes the colliders in play hold at the end
    std::vector<size_t> leftBehindByMinute;  // inactive roots at the end of each minute
    std::vector<size_t> waitingByMinute;  // released roots still referred to, at the end of each minute
};

struct RunSetup {
    bool release = true;
    bool reuse = true;  // shared collision shapes
    bool triggerOverlap = true;  // trigger pairs tested for overlap only
};

// A seeded autoplayed run of the real game, as the program plays it.
Played play(RunSetup setup, int seconds) {
    MemoryPrefs prefs;  // outlives the runtime, whose teardown still writes to it
    GameRuntime runtime;
    runtime.physics->setShapeSharing(setup.reuse);
    runtime.physics->setTriggerOverlapTests(setup.triggerOverlap);
    Engine& engine = runtime.engine;
    engine.setPrefs(prefs);
    engine.random().setSeed(6);
    engine.log().setEchoToStderr(false);
    engine.scene().setReleaseEnabled(setup.release);
    const auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
    Played out;
    int64_t frame = 0;
    const int listener = engine.events().addListener([&](const std::string& type, const nlohmann::json& fields) {
        out.events.push_back(std::to_string(frame) + " " + type + " " + fields.dump());
    });
    Autoplay autoplay(engine);
    for (; frame < seconds * 60; ++frame) {
        autoplay.beforeFrame();
        engine.frame(1.0f / 60.0f);
        if ((frame + 1) % 3600 == 0) {
            size_t off = 0;
            for (const SceneObject* root : engine.scene().roots())
                if (!root->activeSelf()) ++off;
            out.leftBehindByMinute.push_back(off);
            out.waitingByMinute.push_back(engine.scene().releaseWaitingCount());
        }
    }
    engine.events().removeListener(listener);
    out.summary = runSummary(engine);
    const nlohmann::json economy = economySummary(engine);
    for (auto& [key, value] : economy.items()) out.summary[key] = value;
    out.released = engine.scene().releasedCount();
    out.shapes = runtime.physics->shapeCount();
    engine.log().setEchoToStderr(true);
    return out;
}

// Releasing what the road left behind changes nothing the game does: the
// same events on the same frames, and the same summary.
TEST(ReleaseRunTest, ASeededRunIsTheSameWithAndWithoutRelease) {
    const Played kept = play({.release = false}, 90);
    const Played freed = play({.release = true}, 90);
    EXPECT_EQ(kept.released, 0u);
    EXPECT_GT(freed.released, 50u) << "the run released nothing, so it compares nothing";
    EXPECT_GT(kept.events.size(), 100u);
    EXPECT_EQ(kept.summary, freed.summary);
    ASSERT_EQ(kept.events.size(), freed.events.size());
    for (size_t i = 0; i < kept.events.size(); ++i) ASSERT_EQ(kept.events[i], freed.events[i]) << "event " << i;
}

size_t median(std::vector<size_t> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What the road leaves behind leaves the scene however long the run, also
// what refers to its own parts (a cannon to its muzzle, a mover to its
// body), the tiles the manager lists and what the shield switched off. The
// switched-off objects still in the scene do not climb minute by minute.
// Medians, so that one busy minute (a flight, a long two-lane stretch)
// does not decide it.
TEST(ReleaseRunTest, ObjectsLeftBehindDoNotPileUpOverALongRun) {
    const Played run = play({}, 12 * 60);
    const std::vector<size_t>& off = run.leftBehindByMinute;
    ASSERT_EQ(off.size(), 12u);
    const size_t early = median({off.begin(), off.begin() + 6});
    const size_t late = median({off.begin() + 6, off.end()});
    EXPECT_GT(run.released, 1000u) << "the run released little, so it shows nothing";
    EXPECT_LE(late, early + early / 2 + 10) << "left behind by minute: " << ::testing::PrintToString(off);
    // Nothing in the game keeps hold of what it left behind, so the scene
    // is not kept looking at the same pieces frame after frame.
    EXPECT_LE(median(run.waitingByMinute), 4u) << "waiting by minute: " << ::testing::PrintToString(run.waitingByMinute);
}

// Colliders alike in shape and size share one Bullet shape; building each
// its own gives the same run, event for event.
TEST(ReleaseRunTest, ASeededRunIsTheSameWithAndWithoutSharedShapes) {
    const Played own = play({.reuse = false}, 90);
    const Played shared = play({.reuse = true}, 90);
    EXPECT_LT(shared.shapes * 2, own.shapes) << "hardly anything was shared, so it compares nothing";
    EXPECT_GT(own.events.size(), 100u);
    EXPECT_EQ(own.summary, shared.summary);
    ASSERT_EQ(own.events.size(), shared.events.size());
    for (size_t i = 0; i < own.events.size(); ++i) ASSERT_EQ(own.events[i], shared.events[i]) << "event " << i;
}

// Trigger pairs tested for overlap alone, without the depth the solid test
// also measures, give the same run: every pickup, hazard and lane trigger
// fires on the same frame.
TEST(ReleaseRunTest, ASeededRunIsTheSameWithTheOverlapOnlyTriggerTest) {
    const Played full = play({.triggerOverlap = false}, 120);
    const Played overlap = play({.triggerOverlap = true}, 120);
    EXPECT_GT(full.events.size(), 100u);
    EXPECT_GT(overlap.summary.value("coins", 0), 20) << "few coins were picked up, so it compares little";
    EXPECT_EQ(full.summary, overlap.summary);
    ASSERT_EQ(full.events.size(), overlap.events.size());
    for (size_t i = 0; i < full.events.size(); ++i) ASSERT_EQ(full.events[i], overlap.events[i]) << "event " << i;
}

}  // namespace
}  // namespace wobble
