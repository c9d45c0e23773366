/*
 * Drives the revive offer through a rig that plays the run in simulated time: a test gets past the
 * count-in, ends the run, presses Revive and reads back the store, phase, panels, body and events.
 * The order matters, since Revive answers a run that has already ended. Payment is checked first,
 * then the refusal's timing, the lift of a flattened jelly, the grace shield and the rising price.
 * The last test reads the store back from a copy of its file taken in mid-grace.
 */
#include "game/run/revive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/run/run_summary.h"
#include "tests/game/powerups/power_up_rig.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

using testing::PowerUpRig;

// Past the count-in, squashed: the revive offer is open.
void openOffer(PowerUpRig& r) {
    r.seconds(3.5f);
    r.manager->GameOver2();
    // A fatal assertion leaves only this helper, so the calling test still runs on after a failure
    // here.
    ASSERT_TRUE(r.manager->ended());
    ASSERT_TRUE(r.reviveButton->activeSelf());
}

// The balance must be strictly greater than the price: 1 jelly at price 1 is refused and stays 1,
// while 2 at price 1 leaves 1 and 5 at price 2 leaves 3.
TEST(Revive, PaysTheStoredPriceOnlyFromABalanceAboveIt) {
    struct Case {
        int32_t balance;
        int32_t price;
        bool revived;
        int32_t after;
    };
    const Case cases[] = {{1, 1, false, 1}, {0, 1, false, 0}, {2, 1, true, 1}, {5, 2, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " jellies at price " + std::to_string(c.price));
        // A new rig for each case keeps the event and revive counts starting from zero, so the
        // expected 1 or 0 belongs to this press alone.
        PowerUpRig r;
        openOffer(r);
        r.prefs->setInt("Jellies", c.balance);
        r.price->reviveCost = c.price;
        r.manager->Revive();
        EXPECT_EQ(r.stored("Jellies"), c.after);
        EXPECT_EQ(r.manager->ended(), !c.revived);
        EXPECT_EQ(r.count("revived"), c.revived ? 1 : 0);
        EXPECT_EQ(r.reviveJellyButton->interactable, c.revived);
        EXPECT_EQ(r.notEnoughPanel->activeSelf(), !c.revived);
        EXPECT_EQ(runSummary(r.w.engine)["revives"], c.revived ? 1 : 0);
        // A refusal has no paid event and no restored run, so the checks below hold only for a
        // revive.
        if (!c.revived) continue;
        // Taking the last event also checks that the press emits nothing after "revived".
        const auto& revived = r.events.back();
        EXPECT_EQ(revived.first, "revived");
        EXPECT_EQ(revived.second["paid"], "jellies");
        EXPECT_EQ(revived.second["price"], c.price);
        EXPECT_EQ(r.manager->phase(), GameManager::Phase::Running);
        EXPECT_FALSE(r.reviveButton->activeSelf());
        EXPECT_FALSE(r.countDown->object().activeSelf());
        EXPECT_TRUE(r.healthBar->activeSelf());
        EXPECT_TRUE(r.groundSlippery->activeSelf());
        EXPECT_FALSE(r.groundRough->activeSelf());
        EXPECT_TRUE(r.player->enabled());
        EXPECT_EQ(r.body->constraints(), FreezeNone);
        EXPECT_TRUE(r.revivePanel->getBool("revive"));
    }
}

// Game time since the press, with the 10 s pause not counted: the panel is still up at 1.4 s and
// gone at 1.6 s, and the run is still open at 2.9 s and over at 3.1 s.
TEST(Revive, ARefusalShowsItsPanelThenEndsTheRunAndAPauseHoldsIt) {
    PowerUpRig r;
    openOffer(r);
    r.prefs->setInt("Jellies", 1);
    r.manager->Revive();
    r.seconds(0.5f);
    r.w.engine.time().setTimeScale(0.0f);
    r.seconds(10.0f);
    EXPECT_TRUE(r.notEnoughPanel->activeSelf()) << "the pause froze the panel's wait";
    EXPECT_FALSE(r.gameOverUI->activeSelf());
    r.w.engine.time().setTimeScale(1.0f);
    r.seconds(0.9f);
    EXPECT_TRUE(r.notEnoughPanel->activeSelf());
    r.seconds(0.2f);
    EXPECT_FALSE(r.notEnoughPanel->activeSelf());
    r.seconds(1.3f);
    EXPECT_FALSE(r.gameOverUI->activeSelf());
    r.seconds(0.2f);
    EXPECT_TRUE(r.gameOverUI->activeSelf()) << "the run ends 3 s of game time after the press";
    EXPECT_EQ(r.manager->phase(), GameManager::Phase::GameOver);
    EXPECT_EQ(r.stored("Jellies"), 1);
}

TEST(Revive, ASquashedJellyIsLiftedAboveTheRoad) {
    for (float scaleY : {0.5f, 0.74f, 0.8f}) {
        SCOPED_TRACE(scaleY);
        PowerUpRig r;
        openOffer(r);
        r.jelly->transform().setLocalScale({1.4f, scaleY, 1.4f});
        // The position is off the origin in x and z, so a lift that reset the lane or the distance
        // would show.
        r.body->setPosition({1.5f, 0.5f, 42.0f});
        r.body->setVelocity({0.0f, 0.0f, 0.0f});
        r.manager->Revive();
        const bool squashed = scaleY < 0.75f;
        const glm::vec3 p = r.body->position();
        EXPECT_FLOAT_EQ(p.x, 1.5f);
        EXPECT_FLOAT_EQ(p.z, 42.0f);
        EXPECT_FLOAT_EQ(p.y, squashed ? 1.1f : 0.5f);
        EXPECT_FLOAT_EQ(r.body->velocity().y, squashed ? 2.0f : 0.0f);
        EXPECT_EQ(r.jellyAnim->getBool("revive"), squashed);
    }
}

TEST(Revive, GivesAFiveSecondGraceShieldAndMendsABrokenJelly) {
    PowerUpRig r;
    r.seconds(3.5f);
    r.fracture->fracture();
    ASSERT_FALSE(r.jelly->activeSelf());
    ASSERT_NE(r.w.scene().findByName("Player_root"), nullptr);
    r.manager->GameOver();
    ASSERT_TRUE(r.manager->ended());
    const int32_t stock = r.stored("ShieldCount");
    r.manager->Revive();
    EXPECT_TRUE(r.jelly->activeSelf());
    EXPECT_TRUE(r.shieldUp());
    EXPECT_TRUE(r.shieldEffect->reviving);
    EXPECT_EQ(r.stored("ShieldCount"), stock) << "the grace shield is not taken from the stock";
    // The broken pieces' root is looked up only after a frame has run, so it need not be gone at
    // the moment of the press.
    r.frames(1);
    EXPECT_EQ(r.w.scene().findByName("Player_root"), nullptr);
    r.seconds(1.0f);
    EXPECT_FALSE(r.fracture->broken());
    EXPECT_TRUE(r.jellyAnim->getBool("revive"));
    // Together with the single frame and the second above, this reaches just over 4.8 s. The next
    // 0.2 s ends one frame past 5 s, so the two checks bracket the end of the grace.
    r.seconds(3.8f);
    EXPECT_TRUE(r.shieldEffect->reviving);
    // The log line marks the end of the grace, unlike the event of the same name, which comes with
    // the press.
    EXPECT_EQ(r.w.logCount("revived"), 0);
    r.seconds(0.2f);
    EXPECT_FALSE(r.shieldEffect->reviving);
    EXPECT_FALSE(r.shieldUp());
    EXPECT_EQ(r.w.logCount("revived"), 1);
}

TEST(Revive, TheNextDeathOpensTheOfferAgainAtTheNewPrice) {
    PowerUpRig r;
    openOffer(r);
    r.manager->Revive();
    // Paying does not raise the price; this separate call doubles it from 1 to 2.
    r.price->revive();
    EXPECT_EQ(r.manager->phase(), GameManager::Phase::Running);
    // The second death comes 2 s in, while the grace shield is still due to run; calling GameOver2
    // directly ends the run all the same.
    r.seconds(2.0f);
    r.manager->GameOver2();
    EXPECT_TRUE(r.manager->ended());
    EXPECT_TRUE(r.reviveButton->activeSelf());
    EXPECT_TRUE(r.countDown->object().activeSelf());
    EXPECT_EQ(r.manager->deathCount(), 2);
    EXPECT_EQ(r.price->reviveCost, 2);
    r.manager->Revive();
    EXPECT_EQ(r.stored("Jellies"), 10 - 1 - 2);
    EXPECT_EQ(runSummary(r.w.engine)["revives"], 2);
}

TEST(RevivePrice, DoublesAndShowsEachNewPrice) {
    testing::World w;
    SceneObject& o = w.dormant("price");
    auto* price = o.addComponent<RevivePrice>();
    price->costText = w.scene().createObject("text").addComponent<Text>();
    // Set while the object is dormant and replaced when it wakes: the text reads 1, and three
    // doublings give 8, where 7 would have given 56.
    price->reviveCost = 7;
    o.setActive(true);
    w.frames(1);
    EXPECT_EQ(price->costText->getText(), "1");
    for (int i = 0; i < 3; ++i) price->revive();
    EXPECT_EQ(price->reviveCost, 8);
    EXPECT_EQ(price->costText->getText(), "8");
}

// The process is killed in the middle of the grace shield: the file as the
// kill leaves it (the first store never closed) already holds the price
// paid, a jelly collected since and a shield raised since.
TEST(Revive, AKillDuringTheRevivesGraceLosesNothing) {
    const auto file = uniqueTempPath("wobble_revive_kill", ".sqlite3");
    PowerUpRig r(PrefsStore::open(file));
    openOffer(r);
    ASSERT_EQ(r.stored("Jellies"), 10);
    r.manager->Revive();
    r.seconds(1.0f);
    r.counters->gainJellies(1);
    // The grace is ended by hand and its shield broken, so that useShield raises one from the
    // stock and leaves 9.
    r.shieldEffect->reviving = false;
    r.powerUps->breakShield();
    r.powerUps->useShield();
    r.seconds(1.0f);

    const auto killed = uniqueTempPath("wobble_revive_killed", ".sqlite3");
    copyAsAKillLeavesIt(file, killed);
    auto afterKill = PrefsStore::open(killed);
    ASSERT_TRUE(afterKill->persistent());
    EXPECT_FALSE(afterKill->recovery());
    EXPECT_EQ(afterKill->getInt("Jellies"), 10 - 1 + 1);
    EXPECT_EQ(afterKill->getInt("ShieldCount"), 9);
    EXPECT_EQ(afterKill->getInt("firstTime"), 1);
    // The copy's store is closed before its files are removed. Removal goes through the error_code
    // overload, so a file that cannot be deleted does not fail the test.
    afterKill.reset();
    std::error_code ignored;
    for (const auto& f : {file, killed})
        for (const char* extra : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + extra, ignored);
}

}  // namespace
}  // namespace wobble
