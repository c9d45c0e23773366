#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/run/game_manager.h"

namespace wobble {
namespace {

// A fresh install started in the menu with the autoplay at the controls.
struct Session {
    // Declared before the runtime so they outlive it: tearing the scene down
    // still writes to the store and can still send events.
    MemoryPrefs prefs;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    GameRuntime runtime;
    std::unique_ptr<Autoplay> player;

    explicit Session(int32_t coins) {
        Engine& engine = runtime.engine;
        engine.setPrefs(prefs);
        prefs.setInt("Coins", coins);
        engine.random().setSeed(5);
        engine.log().setEchoToStderr(false);
        const auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(engine.sceneManager().loadSceneNow("Main Menu"));
        engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            if (type != "log") events.emplace_back(type, fields);
        });
        player = std::make_unique<Autoplay>(engine);
    }
    ~Session() { runtime.engine.log().setEchoToStderr(true); }

    // Plays until the event comes or the seconds are over; true if it came.
    bool playUntil(const std::string& event, double seconds) {
        const size_t from = events.size();
        for (int f = 0; f < static_cast<int>(seconds * 60.0); ++f) {
            player->beforeFrame();
            runtime.engine.frame(1.0f / 60.0f);
            for (size_t i = from; i < events.size(); ++i)
                if (events[i].first == event) return true;
        }
        return false;
    }
    std::vector<nlohmann::json> all(const std::string& type) const {
        std::vector<nlohmann::json> out;
        for (const auto& [t, f] : events)
            if (t == type) out.push_back(f);
        return out;
    }
    const std::string& scene() { return runtime.engine.sceneManager().activeSceneName(); }
};

TEST(AutoplayMenu, AcceptsSpendsWhatItCanAndStartsARun) {
    Session s(2600);
    ASSERT_TRUE(s.playUntil("runStarted", 40.0)) << "no run started from the menu";
    EXPECT_EQ(s.prefs.getInt("FirstTimePP"), 1);
    // 2600 coins: the booster first while it is affordable (500, then 2000),
    // and the 100 left buy nothing more.
    const std::vector<nlohmann::json> expected = {{{"item", "booster"}, {"price", 500}},
                                                  {{"item", "booster"}, {"price", 2000}}};
    EXPECT_EQ(s.all("purchase"), expected);
    EXPECT_EQ(s.prefs.getInt("Coins"), 100);
    EXPECT_EQ(s.prefs.getFloat("BoosterUpgrades"), 3.0f);
    EXPECT_EQ(s.prefs.getFloat("Magnet"), 5.0f);
    EXPECT_EQ(s.scene(), "Jelly GamePlay");
}

TEST(AutoplayMenu, FromTheGameOverScreenBackIntoTheNextRun) {
    for (int32_t coins : {0, 800}) {
        SCOPED_TRACE(coins);
        Session s(coins);
        ASSERT_TRUE(s.playUntil("runStarted", 40.0));
        s.prefs.setInt("Coins", coins);
        const size_t before = s.all("purchase").size();
        s.runtime.engine.services().get<GameManager>()->RealGameOver();
        ASSERT_TRUE(s.playUntil("sceneLoaded", 5.0)) << "the game over screen was never left";
        EXPECT_EQ(s.scene(), "Main Menu");
        // With enough for an upgrade it goes by the shop and buys it.
        ASSERT_TRUE(s.playUntil("runStarted", 40.0));
        EXPECT_EQ(s.all("purchase").size() - before, coins >= 500 ? 1u : 0u);
    }
}

}  // namespace
}  // namespace wobble
