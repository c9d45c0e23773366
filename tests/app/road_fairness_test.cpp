// Seeded runs of the real run scene, played by autoplay so the road keeps
// coming: wherever a roller lies, the obstacles placed around it still leave
// a lane free that it does not cover.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"

namespace wobble {
namespace {

struct Placed {
    float x;
    float z;
};

int laneOf(float x) { return x < -0.75f ? 0 : (x > 0.75f ? 2 : 1); }

TEST(RoadFairness, EveryRollerLeavesALaneFreeOfItAndOfTheObstaclesBesideIt) {
    int rollersSeen = 0;
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameRuntime runtime;
        Engine& engine = runtime.engine;
        MemoryPrefs prefs;
        engine.setPrefs(prefs);
        engine.random().setSeed(seed);
        engine.log().setEchoToStderr(false);
        const auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
        ASSERT_TRUE(errors.empty()) << errors.front();
        std::vector<Placed> obstacles, rollers;
        engine.events().addListener([&](const std::string& type, const nlohmann::json& f) {
            if (type == "obstaclePlaced")
                obstacles.push_back({f["position"][0].get<float>(), f["position"][2].get<float>()});
            if (type == "rollerSent") rollers.push_back({f["x"].get<float>(), f["z"].get<float>()});
        });
        ASSERT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
        Autoplay player(engine);
        for (int f = 0; f < 60 * 100; ++f) {
            player.beforeFrame();
            engine.frame(1.0f / 60.0f);
        }
        engine.log().setEchoToStderr(true);
        for (const Placed& r : rollers) {
            ++rollersSeen;
            // The drum lies across the right lane; what stands within a
            // jelly's length of it closes its lane at the same moment.
            std::array<bool, 3> closed{false, false, true};
            EXPECT_EQ(laneOf(r.x), 2);
            for (const Placed& o : obstacles)
                if (std::fabs(o.z - r.z) < 2.5f) closed[static_cast<size_t>(laneOf(o.x))] = true;
            EXPECT_FALSE(closed[0] && closed[1]) << "roller at z " << r.z;
        }
    }
    EXPECT_GT(rollersSeen, 0);
}

}  // namespace
}  // namespace wobble
