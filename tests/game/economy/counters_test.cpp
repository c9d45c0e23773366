/*
 * Tests the run's score and coin counters, their labels and the reward display against an
 * in-memory store. A fixture builds a dormant object, hands its components their labels and wakes
 * it; the test then moves the player or calls a gain method and compares labels, fields, stored
 * values and events. The store is the shared state: values a test wants found at creation go in
 * before start(), since waking the score counter already writes to it.
 */
#include "game/economy/counters.h"

#include <gtest/gtest.h>

#include <limits>

#include "game/economy/stored_keys.h"
#include "tests/game/economy/economy_fixture.h"

namespace wobble {
namespace {

using testing::StoreWorld;

// Records events from its construction on, and of() returns the payloads of one type in order of
// arrival. The listener captures this, so the object must not be copied or moved.
struct Events {
    std::vector<std::pair<std::string, nlohmann::json>> seen;
    explicit Events(Engine& e) {
        e.events().addListener([this](const std::string& t, const nlohmann::json& f) { seen.emplace_back(t, f); });
    }
    std::vector<nlohmann::json> of(const std::string& type) const {
        std::vector<nlohmann::json> out;
        for (const auto& [t, f] : seen)
            if (t == type) out.push_back(f);
        return out;
    }
};

// The run's score counter with both labels and the two totals displays.
struct ScoreRun : StoreWorld {
    SceneObject* player = nullptr;
    ScoreSystem* system = nullptr;
    Text* scoreText = nullptr;
    Text* score = nullptr;
    Text* jelliesLabel = nullptr;
    Text* shieldsLabel = nullptr;

    // Sets the references before setActive(true), because the counter does its creation work as
    // the object wakes: a reset of the best score is visible as soon as this returns, with no
    // frame run.
    ScoreSystem& start() {
        player = &w.scene().createObject("Player");
        scoreText = label("scoreText");
        score = label("score");
        jelliesLabel = label("jellies");
        shieldsLabel = label("shields");
        SceneObject& hud = w.dormant("HUD");
        auto* totals = hud.addComponent<TotalJellies>();
        totals->jellies = jelliesLabel;
        auto* shields = hud.addComponent<TotalShields>();
        shields->shieldsCount = shieldsLabel;
        system = hud.addComponent<ScoreSystem>();
        system->scoreText = scoreText;
        system->player = player;
        system->score = score;
        system->shields = shields;
        system->jellies = totals;
        hud.setActive(true);
        return *system;
    }
    void runTo(float z) {
        player->transform().setPosition({0.0f, 1.0f, z});
        w.frames(1);
    }
};

TEST(ScoreSystem, RunScoreIsTheForwardPositionTruncatedTowardZero) {
    // Truncation and flooring part below zero: -5.5 gives -5, not -6, and -0.7 gives 0. 3.0e10
    // exceeds 2147483647 and is held there.
    struct Case {
        float z;
        int32_t score;
    } cases[] = {{12.9f, 12}, {-0.7f, 0}, {-5.5f, -5}, {0.0f, 0},
                 // Far past the int32 range the score holds at the bound instead of wrapping.
                 {3.0e10f, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        ScoreRun run;
        run.start();
        run.runTo(c.z);
        SCOPED_TRACE(c.z);
        EXPECT_EQ(run.system->scoreGain, c.score);
        EXPECT_EQ(run.score->text, std::to_string(c.score));
        EXPECT_EQ(run.scoreText->text, std::to_string(c.score));
    }
}

TEST(ScoreSystem, BestScoreIsRewrittenOnlyWhileTheRunScoreExceedsIt) {
    ScoreRun run;
    // Above 0, so creation leaves the stored 250 alone instead of resetting it.
    run.prefs.setInt("FirstTimeLogin", 3);
    run.prefs.setInt("Score", 250);
    Events events(run.w.engine);
    run.start();
    run.w.frames(1);
    EXPECT_EQ(run.scoreText->text, "0");

    // The setInt above is itself counted as a write, so only the difference from here on matters.
    const int before = run.prefs.writesOf("Score");
    run.runTo(250.4f);
    EXPECT_EQ(run.prefs.writesOf("Score"), before) << "equalling the best is not a new best";
    EXPECT_EQ(run.prefs.getInt("Score"), 250);

    run.runTo(251.0f);
    EXPECT_EQ(run.prefs.getInt("Score"), 251);
    run.runTo(260.0f);
    run.runTo(275.5f);
    EXPECT_EQ(run.prefs.getInt("Score"), 275);
    // One write each for 251, 260 and 275.
    EXPECT_EQ(run.prefs.writesOf("Score"), before + 3);
    EXPECT_EQ(run.system->TotalScore, 260) << "the best as read before this frame's rewrite";

    // The best is re-read every frame: a higher stored best stops the rewrites.
    run.prefs.setInt("Score", 1000);
    const int afterExternal = run.prefs.writesOf("Score");
    run.runTo(300.0f);
    EXPECT_EQ(run.prefs.getInt("Score"), 1000);
    EXPECT_EQ(run.prefs.writesOf("Score"), afterExternal);
    EXPECT_EQ(run.scoreText->text, "300");

    const auto best = events.of("bestScore");
    ASSERT_EQ(best.size(), 1u) << "announced once per run";
    EXPECT_EQ(best[0]["Score"], 251);
    // The event belongs to the first rewrite, so it carries 250 and 251 though the best rose twice
    // more.
    EXPECT_EQ(best[0]["previous"], 250);
}

TEST(ScoreSystem, OnlyTheFirstCreationEverResetsTheBestScore) {
    // A missing counter reads as 0, and a value of 0 or below triggers the reset. Each creation
    // adds one either way, so -3 becomes -2 and 1 becomes 2.
    struct Case {
        const char* label;
        bool hasLogin;
        int32_t login;
        bool resets;
    } cases[] = {
        {"fresh install", false, 0, true},
        {"counter at 0", true, 0, true},
        {"negative counter", true, -3, true},
        {"created before", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScoreRun run;
        run.prefs.setInt("Score", 480);
        if (c.hasLogin) run.prefs.setInt("FirstTimeLogin", c.login);
        run.start();
        EXPECT_EQ(run.prefs.getInt("Score"), c.resets ? 0 : 480);
        EXPECT_EQ(run.prefs.getInt("FirstTimeLogin"), c.login + 1);
    }
    // A second run scene after a fresh install keeps the best of the first.
    ScoreRun run;
    run.start();
    run.runTo(40.0f);
    EXPECT_EQ(run.prefs.getInt("Score"), 40);
    // Added to an active object, so it does its creation work at once, without labels or a frame.
    // The login counter is 1 by then, so the 40 stays.
    run.w.scene().createObject("Second").addComponent<ScoreSystem>();
    EXPECT_EQ(run.prefs.getInt("Score"), 40);
    EXPECT_EQ(run.prefs.getInt("FirstTimeLogin"), 2);
}

TEST(ScoreSystem, TotalsLabelsFollowTheStoreWithinAFrame) {
    ScoreRun run;
    run.prefs.setInt("Jellies", 10);
    run.prefs.setInt("ShieldCount", 10);
    run.start();
    run.w.frames(1);
    EXPECT_EQ(run.jelliesLabel->text, "10");
    EXPECT_EQ(run.shieldsLabel->text, "10");
    run.prefs.setInt("ShieldCount", 9);  // a shield raised
    // A negative total is shown as stored, not held at zero.
    run.prefs.setInt("Jellies", -2);
    run.w.frames(1);
    EXPECT_EQ(run.shieldsLabel->text, "9");
    EXPECT_EQ(run.jelliesLabel->text, "-2");
}

struct CoinsRun : StoreWorld {
    CoinsSystem* system = nullptr;
    Text* coinsText = nullptr;
    Text* coins = nullptr;
    Text* jellies = nullptr;
    Text* totalCoinsLabel = nullptr;

    CoinsSystem& start() {
        coinsText = label("coinsText");
        coins = label("coins");
        jellies = label("jellies");
        totalCoinsLabel = label("totalCoins");
        // Must be replaced by 0 at the start of the run, before any coin is gained.
        coinsText->text = "stale";
        SceneObject& hud = w.dormant("HUD");
        auto* totals = hud.addComponent<TotalJellies>();
        totals->coins = totalCoinsLabel;
        system = hud.addComponent<CoinsSystem>();
        system->coinsText = coinsText;
        system->coins = coins;
        system->jellies = jellies;
        system->totalCoins = totals;
        hud.setActive(true);
        w.frames(1);
        return *system;
    }
};

TEST(CoinsSystem, EveryPickupCountsForTheRunAndIsStoredAtOnce) {
    CoinsRun run;
    run.prefs.setInt("Coins", 40);
    run.prefs.setInt("Jellies", 7);
    Events events(run.w.engine);
    CoinsSystem& c = run.start();
    EXPECT_EQ(run.coinsText->text, "0");
    EXPECT_EQ(c.totalJellies, 7);

    for (int i = 0; i < 3; ++i) c.gainCoins(1);
    // Written before any frame: quitting right now keeps them.
    EXPECT_EQ(run.prefs.getInt("Coins"), 43);
    EXPECT_EQ(c.coinsGained, 3);
    // This label changes with the gain itself; coins and totalCoins follow in the next frame.
    EXPECT_EQ(run.coinsText->text, "3");

    c.gainJellies(1);
    EXPECT_EQ(run.prefs.getInt("Jellies"), 8);
    EXPECT_EQ(c.jelliesGain, 1);
    EXPECT_EQ(run.jellies->text, "1");

    run.w.frames(1);
    EXPECT_EQ(run.coins->text, "3");
    EXPECT_EQ(run.totalCoinsLabel->text, "43");
    EXPECT_EQ(c.TotalCoins, 43);
    EXPECT_EQ(c.totalJellies, 8);

    // A purchase elsewhere shows in the next frame; the run count is untouched.
    run.prefs.setInt("Coins", 13);
    run.w.frames(1);
    EXPECT_EQ(run.totalCoinsLabel->text, "13");
    EXPECT_EQ(run.coins->text, "3");

    const auto coinEvents = events.of("coin");
    ASSERT_EQ(coinEvents.size(), 3u);
    // The payload pairs the run's count with the stored balance after the gain: 3, and 40 + 3 =
    // 43.
    EXPECT_EQ(coinEvents[2], (nlohmann::json{{"coinsGained", 3}, {"Coins", 43}}));
    const auto jellyEvents = events.of("jelly");
    ASSERT_EQ(jellyEvents.size(), 1u);
    EXPECT_EQ(jellyEvents[0], (nlohmann::json{{"jelliesGain", 1}, {"Jellies", 8}}));
}

TEST(CoinsSystem, IncrementsAreRelativeToWhatIsStoredNow) {
    CoinsRun run;
    CoinsSystem& c = run.start();
    c.gainCoins(1);
    run.prefs.setInt("Coins", 500);  // a reward paid in the same frame
    c.gainCoins(1);
    // 500 + 1, not 2: the gain is added to what the store holds at that moment, so the reward is
    // not overwritten by an older total.
    EXPECT_EQ(run.prefs.getInt("Coins"), 501);
    EXPECT_EQ(c.coinsGained, 2);
}

TEST(CoinsSystem, ABalanceAtTheInt32BoundStaysThere) {
    CoinsRun run;
    run.prefs.setInt("Coins", std::numeric_limits<int32_t>::max() - 1);
    CoinsSystem& c = run.start();
    // One below the bound plus 5 would pass it; the balance stops at 2147483647 instead of
    // wrapping negative.
    c.gainCoins(5);
    EXPECT_EQ(run.prefs.getInt("Coins"), std::numeric_limits<int32_t>::max());
}

TEST(CoinsSystem, TheRunsCoinCountAtTheInt32BoundStaysThere) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    CoinsRun run;
    Events events(run.w.engine);
    CoinsSystem& c = run.start();
    // Set directly, since reaching the bound by gains would also fill the balance. The store
    // starts without coins, so the two amounts can be told apart.
    c.coinsGained = kMax - 1;
    c.gainCoins(5);
    EXPECT_EQ(c.coinsGained, kMax);
    EXPECT_EQ(run.coinsText->text, std::to_string(kMax));
    const auto coinEvents = events.of("coin");
    ASSERT_EQ(coinEvents.size(), 1u);
    EXPECT_EQ(coinEvents[0]["coinsGained"], kMax);
    EXPECT_EQ(run.prefs.getInt("Coins"), 5) << "the stored balance counts only the gain";
}

TEST(PlayTime, ShowsTheWholeSecondsOfTheStoredRewardEveryPhysicsStep) {
    StoreWorld s;
    s.prefs.setFloat("PlayTime", 99.9f);
    Text* text = s.label("reward");
    SceneObject& o = s.w.dormant("Reward");
    o.addComponent<PlayTime>()->coinsText = text;
    o.setActive(true);
    // One 0.02 s frame gives one physics step, which is when the label is refreshed. 99.9 is cut
    // to 99, not rounded to 100.
    s.ticks(1);
    EXPECT_EQ(text->text, "99");
    s.prefs.setFloat("PlayTime", 0.0f);  // claimed
    s.ticks(1);
    EXPECT_EQ(text->text, "0");
    // Removing and rewriting the key must not leave the display on an old value.
    s.prefs.deleteKey("PlayTime");
    s.prefs.setFloat("PlayTime", 150.75f);
    s.ticks(1);
    EXPECT_EQ(text->text, "150");
}

}  // namespace
}  // namespace wobble
