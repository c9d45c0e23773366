#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"

namespace wobble {
namespace {

// How far one seeded minute of the real run scene gets, with or without the
// autoplay at the controls. The run counts as over when the jelly breaks
// (its object goes), when the run controller reports a death, or when the
// jelly stops moving forward after the start.
struct RunResult {
    float distance = 0.0f;
    double endedAt = -1.0;  // game seconds, -1 if still running at the end
    int32_t swipes = 0;
};

using Mix = std::map<std::string, std::string>;

// The run scene with the run controller's obstacle templates swapped, so a
// minute can be made of obstacles that must be dodged rather than jumped.
std::filesystem::path sceneWithMix(const Mix& mix) {
    const std::filesystem::path real = std::filesystem::path(WOBBLE_DATA_DIR) / "scenes" / "jelly_gameplay.json";
    if (mix.empty()) return real;
    nlohmann::json doc;
    std::ifstream(real) >> doc;
    for (auto& o : doc["objects"]) {
        if (!o.contains("components")) continue;  // plain markers
        for (auto& c : o["components"])
            if (c["type"] == "GameManager")
                for (const auto& [field, tmpl] : mix) c["fields"][field] = tmpl;
    }
    const auto file = uniqueTempPath("autoplay_mix_scene");
    std::ofstream(file) << doc.dump();
    return file;
}

RunResult playMinute(uint64_t seed, bool autoplay, const Mix& mix = {}) {
    GameRuntime runtime;
    Engine& engine = runtime.engine;
    MemoryPrefs prefs;
    engine.setPrefs(prefs);
    engine.random().setSeed(seed);
    engine.log().setEchoToStderr(false);
    const auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
    EXPECT_TRUE(errors.empty()) << errors.front();
    std::vector<std::string> sceneErrors;
    EXPECT_TRUE(engine.sceneManager().loadSceneFile(sceneWithMix(mix), &sceneErrors))
        << (sceneErrors.empty() ? "" : sceneErrors.front());

    bool died = false;
    const int listener = engine.events().addListener([&](const std::string& type, const nlohmann::json&) {
        if (type == "death") died = true;
    });
    std::unique_ptr<Autoplay> player;
    if (autoplay) player = std::make_unique<Autoplay>(engine);

    SceneObject* jelly = engine.scene().findWithTag("Player");
    EXPECT_NE(jelly, nullptr);
    RunResult out;
    if (!jelly) return out;
    Ref<SceneObject> watched(jelly);
    float lastZ = jelly->transform().position().z;
    int stalledFrames = 0;
    constexpr int kFrames = 60 * 60;
    for (int f = 0; f < kFrames; ++f) {
        if (player) player->beforeFrame();
        engine.frame(1.0f / 60.0f);
        const double now = static_cast<double>(f + 1) / 60.0;
        if (!watched) break;
        const float z = watched->transform().position().z;
        out.distance = std::max(out.distance, z);
        // The count-in holds the jelly for about four seconds.
        stalledFrames = (now > 5.0 && z - lastZ < 0.01f) ? stalledFrames + 1 : 0;
        lastZ = z;
        if (died || !watched->activeInHierarchy() || stalledFrames > 60) {
            out.endedAt = now;
            break;
        }
    }
    engine.events().removeListener(listener);
    if (player) out.swipes = player->swipesSent();
    engine.log().setEchoToStderr(true);
    return out;
}

TEST(AutoplayRunTest, AutoplayedMinuteOutlastsARunWithNoInput) {
    // The scene as it is, and a minute of tall grills and swingers, which no
    // jump clears: only changing lanes gets past those.
    const Mix dodge = {{"gameObject", "Grill Blue"}, {"hammer", "Swinger"}, {"rotatingCutter", "Thorn Stick"}};
    const struct {
        uint64_t seed;
        Mix mix;
    } cases[] = {{3, {}}, {11, {}}, {5, dodge}};
    for (const auto& c : cases) {
        const uint64_t seed = c.seed;
        SCOPED_TRACE(::testing::Message() << "seed " << seed << (c.mix.empty() ? "" : ", dodging mix"));
        const RunResult idle = playMinute(seed, false, c.mix);
        const RunResult played = playMinute(seed, true, c.mix);
        // Without input the jelly keeps to the middle lane; the obstacles
        // placed there must end the run, or the comparison says nothing.
        ASSERT_GE(idle.endedAt, 0.0) << "a run with no input survived the minute";
        EXPECT_GT(played.swipes, 0);
        EXPECT_TRUE(played.endedAt < 0.0 || played.endedAt > idle.endedAt + 20.0)
            << "autoplay ended at " << played.endedAt << " s, no input at " << idle.endedAt << " s";
        EXPECT_GT(played.distance, 3.0f * idle.distance)
            << "autoplay reached z " << played.distance << ", no input " << idle.distance;
    }
}

}  // namespace
}  // namespace wobble
