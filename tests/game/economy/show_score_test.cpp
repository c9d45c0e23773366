/*
 * Tests the counting step on its own, then the game over panel whose labels count up from zero to
 * the run's score and coins. The fixture prepares a run with a distance and some coins and leaves
 * the panel dormant. Waking the panel opens a window of ten seconds in scaled time, which the
 * tests walk through in ticks of 0.02 s.
 */
#include "game/economy/show_score.h"

#include <gtest/gtest.h>

#include <limits>

#include "game/economy/counters.h"
#include "tests/game/economy/economy_fixture.h"

namespace wobble {
namespace {

using testing::StoreWorld;

TEST(CountToward, StepsAFractionOfWhatIsLeftAndLandsExactly) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // A step is t times what is left, but at least 1: from 950 toward 1000 at 0.05 that is 2.5 and
    // the count moves to 953, while 99 still reaches 100. A t of 0 moves by 1, and a t of 3 stops
    // at the target. From kMax to kMin the distance itself does not fit in int32_t.
    struct Case {
        int32_t shown, target;
        float t;
        int32_t next;
    } cases[] = {
        {0, 1000, 0.05f, 50},   {950, 1000, 0.05f, 953}, {99, 100, 0.05f, 100}, {100, 100, 0.05f, 100},
        {0, -40, 0.05f, -2},    {0, 7, 0.0f, 1},          {0, 7, 3.0f, 7},       {0, kMax, 1.0f, kMax},
        {kMax, kMin, 1.0f, kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + " -> " + std::to_string(c.target));
        EXPECT_EQ(countToward(c.shown, c.target, c.t), c.next);
    }
}

// A game over panel whose numbers come from the run's live counters.
struct GameOverPanel : StoreWorld {
    SceneObject* player = nullptr;
    ScoreSystem* score = nullptr;
    CoinsSystem* coins = nullptr;
    SceneObject* panel = nullptr;
    ShowScore* show = nullptr;
    Text* scoreText = nullptr;
    Text* coinsText = nullptr;

    GameOverPanel(float z, int coinCount) {
        player = &w.scene().createObject("Player");
        // The score is taken from z with the fraction dropped, so 1234.6 gives 1234.
        player->transform().setPosition({0.0f, 0.0f, z});
        SceneObject& run = w.scene().createObject("Run");
        score = run.addComponent<ScoreSystem>();
        score->player = player;
        coins = run.addComponent<CoinsSystem>();
        w.frames(1);
        for (int i = 0; i < coinCount; ++i) coins->gainCoins(1);
        scoreText = label("score");
        coinsText = label("coins");
        panel = &w.dormant("GameOver");
        show = panel->addComponent<ShowScore>();
        show->score = score;
        show->coins = coins;
        show->scoreText = scoreText;
        show->coinsText = coinsText;
    }
    // std::stoi throws on an empty text, so the label must hold a number by the time this is
    // called.
    int32_t shownScore() const { return std::stoi(scoreText->text); }
    int32_t shownCoins() const { return std::stoi(coinsText->text); }
};

TEST(ShowScore, TheFirstDisplayCountsUpToTheRunFigures) {
    GameOverPanel p(1234.6f, 37);
    p.panel->setActive(true);
    EXPECT_EQ(p.w.logCount("called"), 1);
    EXPECT_TRUE(p.show->counting());

    int32_t last = 0;
    int intermediate = 0;
    for (int tick = 0; tick < 250; ++tick) {  // 5 s
        p.ticks(1);
        ASSERT_GE(p.shownScore(), last) << "never counts backwards";
        ASSERT_LE(p.shownScore(), 1234);
        if (p.shownScore() > 0 && p.shownScore() < 1234) ++intermediate;
        last = p.shownScore();
    }
    EXPECT_GT(intermediate, 20) << "visibly counts, not a jump";
    EXPECT_EQ(p.shownScore(), 1234);
    EXPECT_EQ(p.shownCoins(), 37);
}

TEST(ShowScore, TheWindowClosesAfterTenSecondsOnTheExactFigures) {
    GameOverPanel p(500.0f, 3);
    p.panel->setActive(true);
    // 495 ticks are 9.9 s and the 10 after them reach 10.1 s, so the close of the window falls
    // between the two checks.
    p.ticks(495);  // 9.9 s
    EXPECT_TRUE(p.show->counting());
    p.ticks(10);
    EXPECT_FALSE(p.show->counting());
    EXPECT_EQ(p.scoreText->text, "500");
    EXPECT_EQ(p.coinsText->text, "3");
    // A closed window writes nothing more.
    p.coins->gainCoins(1);
    p.ticks(5);
    EXPECT_EQ(p.coinsText->text, "3");
}

TEST(ShowScore, ShowingThePanelAgainCountsAgainFromZero) {
    GameOverPanel p(800.0f, 0);
    p.panel->setActive(true);
    p.ticks(400);  // 8 s
    p.panel->setActive(false);
    p.panel->setActive(true);
    EXPECT_EQ(p.w.logCount("called"), 2);
    p.ticks(5);
    EXPECT_LT(p.shownScore(), 800);
    // The first window would have ended 2 s from here; the new one keeps counting.
    p.ticks(150);
    EXPECT_TRUE(p.show->counting());
    EXPECT_EQ(p.shownScore(), 800);
}

TEST(ShowScore, TheTimeScaleZeroHoldsTheCount) {
    GameOverPanel p(900.0f, 0);
    p.panel->setActive(true);
    p.ticks(10);
    const std::string held = p.scoreText->text;
    p.w.engine.time().setTimeScale(0.0f);
    // At normal speed 600 ticks would be 12 s, longer than the window. That it is still counting
    // shows that the window stands still too, not only the figures.
    p.ticks(600);
    EXPECT_EQ(p.scoreText->text, held);
    EXPECT_TRUE(p.show->counting());
}

}  // namespace
}  // namespace wobble
