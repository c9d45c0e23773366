// Seeded runs of the real run scene, played by autoplay so the road keeps
// coming. A roller spans the road and is dodged by a jump: where the jelly
// meets it, some lane must be free of obstacles too tall to jump, so the
// jump has somewhere to start and land.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"

namespace wobble {
namespace {

struct Placed {
    float x;
    float z;
    std::string name;
};

int laneOf(float x) { return x < -0.75f ? 0 : (x > 0.75f ? 2 : 1); }

// What a jump clears: the low blades and the thorn stick.
const std::set<std::string> kLow = {"Cutter", "Rotating Cutter", "Thorn Stick"};
// From take-off to landing the jelly covers about this much road either
// side of the roller.
constexpr float kJumpSpan = 4.0f;

TEST(RoadFairness, WhereTheJellyMeetsARollerSomeLaneLetsItJump) {
    int rollersMet = 0;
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
        std::vector<Placed> obstacles;
        engine.events().addListener([&](const std::string& type, const nlohmann::json& f) {
            if (type == "obstaclePlaced")
                obstacles.push_back(
                    {f["position"][0].get<float>(), f["position"][2].get<float>(), f["template"].get<std::string>()});
        });
        ASSERT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
        Autoplay player(engine);
        std::map<const SceneObject*, bool> passed;
        std::vector<float> meetings;
        for (int f = 0; f < 60 * 100; ++f) {
            player.beforeFrame();
            engine.frame(1.0f / 60.0f);
            const SceneObject* jelly = engine.scene().findWithTag("Player");
            if (!jelly) continue;
            const float z = jelly->transform().position().z;
            for (SceneObject* roller : engine.scene().findAllWithTag("Roller")) {
                if (passed[roller] || roller->transform().position().z > z) continue;
                passed[roller] = true;
                meetings.push_back(z);
            }
        }
        engine.log().setEchoToStderr(true);
        for (float meet : meetings) {
            ++rollersMet;
            std::array<bool, 3> tall{false, false, false};
            std::string near;
            for (const Placed& o : obstacles)
                if (std::fabs(o.z - meet) < kJumpSpan && !kLow.contains(o.name)) {
                    tall[static_cast<size_t>(laneOf(o.x))] = true;
                    near += " " + o.name + " (" + std::to_string(o.x) + ", " + std::to_string(o.z) + ")";
                }
            EXPECT_FALSE(tall[0] && tall[1] && tall[2]) << "roller met at z " << meet << ":" << near;
        }
    }
    EXPECT_GT(rollersMet, 0);
}

}  // namespace
}  // namespace wobble
