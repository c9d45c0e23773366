/*
 * Checks the ads set-up from two sides: the built program run as a child process with bad
 * settings, and the run scene played in this process with simulated ads. The scene tests step the
 * engine by hand at 60 frames a second, record chosen events in order through a listener, and
 * compare that list with the expected one. Preferences are held in memory there, and the random
 * seed is fixed, so the random draws repeat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/ads_setup.h"
#include "app/autoplay/ad_play.h"
#include "app/bootstrap.h"
#include "engine/core/simulated_ads.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/ads/ads_manager.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

// Runs the program through the shell, reads its output until the pipe closes, then takes the exit
// code from pclose. exitCode is -1 if the pipe could not be opened or the program did not exit
// normally, which no real exit code of 0 to 255 can be mistaken for.
std::string runProgram(const std::string& args, int& exitCode) {
    const std::string cmd = std::string(WOBBLE_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (pipe && fgets(buf.data(), static_cast<int>(buf.size()), pipe)) out += buf.data();
    const int status = pipe ? pclose(pipe) : -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(AdsProgram, ABadAdsSettingsFileIsRefusedNamingTheFileAndTheKey) {
    const auto file = uniqueTempPath("ads_bad");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program opens it.
    std::ofstream(file) << R"({"serviceB": {"placements": {"rewardedVideo": {"fill": "sometimes"}}}})";
    const auto dataDir = uniqueTempPath("ads_store", "");
    int code = 0;
    const std::string out =
        runProgram("--headless --seconds 1 --data-dir " + dataDir.string() + " --ads-config " + file.string(), code);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find(file.string() + ": /serviceB/placements/rewardedVideo/fill: expected one of"),
              std::string::npos)
        << out;
    // A settings file that does not exist must end with the same exit code 2; its output is not
    // looked at.
    runProgram("--headless --seconds 1 --data-dir " + dataDir.string() + " --ads-config /no/such/ads.json", code);
    EXPECT_EQ(code, 2);
    std::filesystem::remove(file);
    std::filesystem::remove_all(dataDir);
}

// The real run scene with both simulated services; nobody steers, so the
// jelly soon dies, and the autoplay's ad part answers the revive offer. The
// video pays the revive: no jelly is spent, and a magnet follows.
TEST(AdsAutoplay, ADeathThatFindsAVideoLoadedIsRevivedByTheVideo) {
    MemoryPrefs prefs;
    std::unique_ptr<SimulatedAds> ads;  // outlives the scene
    GameRuntime runtime;
    Engine& engine = runtime.engine;
    engine.log().setEchoToStderr(false);
    engine.setPrefs(prefs);
    engine.random().setSeed(2);
    auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
    ASSERT_TRUE(errors.empty()) << errors.front();
    std::string error;
    ads = startSimulatedAds(engine, std::filesystem::path(WOBBLE_DATA_DIR) / "ads.json", error);
    ASSERT_TRUE(ads) << error;
    std::vector<std::string> order;
    engine.events().addListener([&](const std::string& t, const nlohmann::json& f) {
        if (t == "reviveOffer" || t == "rewardGranted") order.push_back(t);
        if (t == "ad" && f["format"] == "rewarded" && (f["what"] == "shown" || f["what"] == "finished"))
            order.push_back(f["what"]);
        if (t == "revived") order.push_back("revived by " + f["paid"].get<std::string>());
        if (t == "powerUp" && f["kind"] == "magnet") order.push_back("magnet");
    });
    ASSERT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
    ASSERT_NE(AdsManager::instance, nullptr);

    AdPlay play(engine);
    bool covered = false;
    int32_t jelliesAtDeath = -1;
    // Until the first death's grant is paid: an unsteered jelly that was
    // revived soon meets the next hazard, and that death is another story.
    auto granted = [&] { return std::find(order.begin(), order.end(), "rewardGranted") != order.end(); };
    for (int f = 0; f < 60 * 20 && !granted(); ++f) {
        play.beforeFrame();
        engine.frame(1.0f / 60.0f);
        // The video covers the screen while it plays.
        covered = covered || engine.scene().findByName("Ad Cover");
        // Read at the end of the first frame that recorded an event; -1 means not read yet. The
        // comparison after the loop then shows that the revive cost no jelly.
        if (jelliesAtDeath < 0 && !order.empty()) jelliesAtDeath = prefs.getInt("Jellies", 0);
    }
    EXPECT_TRUE(covered);
    EXPECT_EQ(play.videoRevivePresses(), 1);
    // Six entries must exist before begin() + 6 may be formed. More may follow within the last
    // frame, so just the first six are compared.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6),
              (std::vector<std::string>{"reviveOffer", "shown", "finished", "revived by video", "magnet",
                                        "rewardGranted"}));
    EXPECT_EQ(prefs.getInt("Jellies", 0), jelliesAtDeath);
    EXPECT_FALSE(AdsManager::instance->revivePlayer);
    // order is destroyed before runtime, so the scene is emptied while the listener still has a
    // list to write to.
    engine.scene().clear();
}

// A video pressed late ends after the offer ran out: the run stays over and
// the revive stays pending for the next death.
TEST(AdsAutoplay, AVideoThatEndsAfterTheOfferRanOutRevivesNothing) {
    MemoryPrefs prefs;
    std::unique_ptr<SimulatedAds> ads;
    GameRuntime runtime;
    Engine& engine = runtime.engine;
    engine.log().setEchoToStderr(false);
    engine.setPrefs(prefs);
    engine.random().setSeed(2);
    ASSERT_TRUE(loadGameData(runtime, WOBBLE_DATA_DIR).empty());
    std::string error;
    ads = startSimulatedAds(engine, std::filesystem::path(WOBBLE_DATA_DIR) / "ads.json", error);
    ASSERT_TRUE(ads) << error;
    std::vector<std::string> seen;
    engine.events().addListener([&](const std::string& t, const nlohmann::json& f) {
        if (t == "revived" || t == "gameOver" || (t == "ad" && f["format"] == "rewarded" && f["what"] == "finished"))
            seen.push_back(t == "ad" ? "finished" : t);
    });
    ASSERT_TRUE(engine.sceneManager().loadSceneNow("Jelly GamePlay"));
    double offerAt = -1.0;
    bool pressed = false;
    // Up to 22 seconds of frames. A press 5 seconds into the offer has its video end at about 9,
    // two seconds after the offer's seven are over.
    for (int f = 0; f < 60 * 22; ++f) {
        if (offerAt < 0.0 && engine.scene().findByName("Revive Offer")) offerAt = engine.time().unscaledTime();
        // Five seconds into the seven-second offer, with a four-second video.
        if (!pressed && offerAt >= 0.0 && engine.time().unscaledTime() >= offerAt + 5.0) {
            SceneObject* o = engine.scene().findByName("Video Revive Button");
            ASSERT_NE(o, nullptr);
            o->getComponent<Button>()->click();
            pressed = true;
        }
        engine.frame(1.0f / 60.0f);
    }
    ASSERT_GE(offerAt, 0.0);
    // The exact match also rules out a revived event, and puts the end of the run before the end
    // of the video.
    EXPECT_EQ(seen, (std::vector<std::string>{"gameOver", "finished"}));
    EXPECT_TRUE(AdsManager::instance->revivePlayer);
    engine.scene().clear();
}

}  // namespace
}  // namespace wobble
