/*
 * Plays the run scene from count-in to final screen and checks the rules that move it between
 * those states. Each test builds a RunScene, advances it by frames or seconds, and acts through
 * input, direct calls on the manager or changes to the jelly's body and scale. The results are
 * read back from on-screen texts, active objects, recorded events, the time scale and the run
 * summary. Most timing checks first step off the exact second, so that rounding in the frame times
 * cannot decide the outcome. Pausing is a time scale of 0, which is why many tests set that scale
 * by hand to resume.
 */
#include "game/run/game_manager.h"

#include <gtest/gtest.h>

#include "engine/present/animation.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/storage/prefs_store.h"
#include "game/run/clock.h"
#include "game/run/run_summary.h"
#include "tests/game/run/run_scene.h"

namespace wobble {
namespace {

using testing::RunScene;

// The named object must exist and carry a Text component; neither is checked here.
std::string text(RunScene& r, const std::string& name) { return r.object(name).getComponent<Text>()->text; }

// Keeps the order and the repeats of the current mix, so comparing with a phase list checks both.
std::vector<std::string> hurdleNames(const Generator& g) {
    std::vector<std::string> out;
    for (const auto& t : g.hurdles) out.push_back(t.name());
    return out;
}

// The three obstacle mixes, in the order a run goes through them. Repeated names are intended:
// Cutter fills three of the six places in the first phase.
const std::vector<std::string> kPhase1{"Cutter", "Hammer", "Cutter", "Hammer", "Cutter", "Rotating"};
const std::vector<std::string> kPhase2{"Grill", "Rotating", "Grill", "Rotating", "Grill", "Cutter"};
const std::vector<std::string> kPhase3{"Cutter", "Rotating", "Grill", "Swinger", "Thorn", "Hammer"};

TEST(RunCountIn, CountsUpwardAndReleasesThePlayerAtGo) {
    RunScene r;
    r.w.frames(1);
    EXPECT_EQ(text(r, "Counter"), "1");
    EXPECT_FALSE(r.player->enabled());
    // Half a second moves the later checks to the middle of each step: about 1.5 seconds for 2,
    // 2.5 for 3 and 3.5 for Go!.
    r.w.seconds(0.5f);
    const float zBefore = r.jelly->transform().position().z;
    const char* expected[] = {"2", "3", "Go!"};
    for (const char* e : expected) {
        // Checked before the last second is played, while the counter still shows 3.
        if (std::string(e) == "Go!") {
            EXPECT_NEAR(r.jelly->transform().position().z, zBefore, 0.1f) << "no forward motion before Go!";
        }
        r.w.seconds(1.0f);
        EXPECT_EQ(text(r, "Counter"), e);
        EXPECT_EQ(r.player->enabled(), std::string(e) == "Go!");
    }
    r.w.seconds(1.0f);
    EXPECT_EQ(text(r, "Counter"), "");
    EXPECT_GT(r.jelly->transform().position().z, zBefore + 5.0f);

    std::vector<std::string> counts;
    for (const auto& [type, fields] : r.events)
        if (type == "countIn") counts.push_back(fields["text"]);
    // Go! sends no countIn event; the start of the run is reported by runStarted instead.
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(r.count("runStarted"), 1);
}

TEST(RunCountIn, EachWaitLastsTheTimeScaleInScaledSeconds) {
    // At half speed a count step still takes one real second.
    RunScene r;
    // Set before the first frame, so the first wait is already taken at half speed. It lasts 0.5
    // scaled seconds, which pass in 1 real second; a fixed wait of 1 scaled second would take 2
    // real ones and still show 1 after 1.1.
    r.w.engine.time().setTimeScale(0.5f);
    r.w.frames(1);
    EXPECT_EQ(text(r, "Counter"), "1");
    r.w.seconds(0.9f);
    EXPECT_EQ(text(r, "Counter"), "1");
    r.w.seconds(0.2f);
    EXPECT_EQ(text(r, "Counter"), "2");
}

TEST(RunCountIn, EscapeDuringTheCountStopsItWhereItWas) {
    RunScene r;
    r.w.frames(1);
    r.w.seconds(1.5f);
    ASSERT_EQ(text(r, "Counter"), "2");
    r.w.engine.inputFeed().keyDown("escape");
    r.w.frames(1);
    r.w.engine.inputFeed().keyUp("escape");
    EXPECT_TRUE(r.active("PausePanel"));
    EXPECT_EQ(r.w.engine.time().timeScale(), 0.0f);
    EXPECT_EQ(r.count("paused"), 1);
    r.w.seconds(5.0f);
    EXPECT_EQ(text(r, "Counter"), "2");
    EXPECT_FALSE(r.player->enabled());
    r.w.engine.time().setTimeScale(1.0f);
    // The pause came about half a second into the step for 2, so about half a second is left.
    // After 0.4 it still shows 2, and after 0.6 it has moved on, which proves that the time
    // already waited was kept.
    r.w.seconds(0.4f);
    EXPECT_EQ(text(r, "Counter"), "2");
    r.w.seconds(0.2f);
    EXPECT_EQ(text(r, "Counter"), "3");
}

// Back pressed on the very frame a count step ends: the next step begins
// while paused and must wait for time to run again, not last no time at all.
TEST(RunCountIn, APauseOnTheFrameAStepEndsHoldsTheNextStep) {
    // Finds the frame on which the counter turns to 2 by playing a separate run first, rather than
    // assuming a frame count. The limit of 200 ends the loop if the counter never gets there.
    int framesToTwo = 0;
    {
        RunScene probe;
        while (text(probe, "Counter") != "2" && framesToTwo < 200) {
            probe.w.frames(1);
            ++framesToTwo;
        }
        ASSERT_EQ(text(probe, "Counter"), "2");
    }
    RunScene r;
    // Stops one frame short, so the escape key and the end of the first step fall on the same
    // frame. This relies on both runs taking the same number of frames.
    r.w.frames(framesToTwo - 1);
    ASSERT_EQ(text(r, "Counter"), "1");
    r.w.engine.inputFeed().keyDown("escape");
    r.w.frames(1);
    r.w.engine.inputFeed().keyUp("escape");
    ASSERT_EQ(text(r, "Counter"), "2");
    ASSERT_EQ(r.w.engine.time().timeScale(), 0.0f);
    r.w.seconds(5.0f);
    EXPECT_EQ(text(r, "Counter"), "2");
    EXPECT_FALSE(r.player->enabled()) << "the jelly started under the pause panel";
    EXPECT_EQ(r.count("runStarted"), 0);
    r.w.engine.time().setTimeScale(1.0f);
    // The step for 2 began under the pause and still has its whole second to run: 0.9 is not
    // enough, 1.1 is.
    r.w.seconds(0.9f);
    EXPECT_EQ(text(r, "Counter"), "2");
    r.w.seconds(0.2f);
    EXPECT_EQ(text(r, "Counter"), "3");
    r.w.seconds(1.0f);
    EXPECT_EQ(text(r, "Counter"), "Go!");
    EXPECT_TRUE(r.player->enabled());
}

TEST(RunPause, LosingFocusPausesLikeBack) {
    RunScene r;
    // Four seconds are past Go!, so this pauses a moving run and not the count-in.
    r.w.seconds(4.0f);
    r.w.engine.setFocused(false);
    EXPECT_TRUE(r.active("PausePanel"));
    EXPECT_EQ(r.w.engine.time().timeScale(), 0.0f);
    EXPECT_EQ(runSummary(r.w.engine)["state"], "paused");
    // Gone with the controller: a later focus change reaches nobody.
    r.w.engine.setFocused(true);
    // Focus was given back first, so that losing it again below is a real change. With the time
    // scale returned to 1, a handler left behind by the destroyed manager would show up as a 0.
    r.w.scene().destroy(r.object("GameManager"));
    r.w.frames(1);
    r.w.engine.time().setTimeScale(1.0f);
    r.w.engine.setFocused(false);
    EXPECT_EQ(r.w.engine.time().timeScale(), 1.0f);
    EXPECT_EQ(r.w.engine.services().get<GameManager>(), nullptr);
}

TEST(RunObstacleMix, PhasesAt100And200ScaledSeconds) {
    RunScene r;
    EXPECT_EQ(hurdleNames(*r.generator), kPhase1);
    // The start sequence already drew from the first phase.
    std::vector<std::string> firstSix;
    for (const auto& h : r.generator->spawnedhurdles) firstSix.push_back(h->name());
    EXPECT_EQ(firstSix, kPhase1);

    // Quarter-second frames keep this long run short, and they add up exactly in binary. The
    // checks fall at 99.5, 100.5, 199.5 and 200.5 scaled seconds, on either side of the two
    // changes.
    const float dt = 0.25f;
    r.w.seconds(50.0f, dt);
    r.w.engine.time().setTimeScale(0.0f);
    r.w.seconds(100.0f, dt);  // paused: the mix does not advance
    r.w.engine.time().setTimeScale(1.0f);
    r.w.seconds(49.5f, dt);
    EXPECT_EQ(hurdleNames(*r.generator), kPhase1);
    r.w.seconds(1.0f, dt);
    EXPECT_EQ(hurdleNames(*r.generator), kPhase2);
    r.w.seconds(99.0f, dt);
    EXPECT_EQ(hurdleNames(*r.generator), kPhase2);
    r.w.seconds(1.0f, dt);
    EXPECT_EQ(hurdleNames(*r.generator), kPhase3);
    r.w.seconds(150.0f, dt);
    EXPECT_EQ(hurdleNames(*r.generator), kPhase3);
}

TEST(RunGameOver, OfferOpensOnlyForABrokenSquashedOrStoppedJelly) {
    struct Case {
        const char* what;
        bool active;
        float scaleY;
        float vz;
        bool offer;
    };
    // The limits themselves still count as fit to run: a height scale of 0.5 and a forward speed
    // of 1.0 open no offer, while 0.49 or 0.9 does. Each failing case breaks one condition and
    // leaves the others whole.
    const Case cases[] = {
        {"whole and running", true, 1.0f, 5.0f, false},
        {"at both limits", true, 0.5f, 1.0f, false},
        {"stopped", true, 1.0f, 0.9f, true},
        {"squashed", true, 0.49f, 5.0f, true},
        {"broken", false, 1.0f, 5.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunScene r;
        r.w.frames(1);
        r.jelly->transform().setLocalScale({1.0f, c.scaleY, 1.0f});
        r.body->setVelocity({0.0f, 0.0f, c.vz});
        r.jelly->setActive(c.active);
        // Called with no frame in between, so physics cannot alter the speed and scale just set.
        r.manager->GameOver();
        EXPECT_EQ(r.manager->ended(), c.offer);
        EXPECT_EQ(r.active("ReviveButton"), c.offer);
        EXPECT_EQ(r.active("CountDown"), c.offer);
        EXPECT_EQ(r.active("Reviving"), c.offer);
        EXPECT_EQ(r.count("reviveOffer"), c.offer ? 1 : 0);
        if (c.offer) {
            EXPECT_FLOAT_EQ(r.object("CountDown").getComponent<Slider>()->value, 7.0f);
            EXPECT_EQ(r.body->constraints(), FreezeAll);
        }
    }
}

TEST(RunGameOver, SquashReportSkipsTheRevivingSignAndRepeatsAreIgnored) {
    RunScene r;
    r.w.frames(1);
    r.manager->GameOver2();
    EXPECT_TRUE(r.manager->ended());
    EXPECT_TRUE(r.active("ReviveButton"));
    EXPECT_TRUE(r.active("CountDown"));
    EXPECT_FALSE(r.active("Reviving"));
    EXPECT_EQ(r.manager->phase(), GameManager::Phase::ReviveOffer);

    auto* slider = r.object("CountDown").getComponent<Slider>();
    // Moved off its starting 7, because opening the offer a second time would put it back there.
    // The jelly is switched off as well, so GameOver has a valid reason to act and is held back by
    // the open offer alone.
    slider->setValue(3.0f);
    r.jelly->setActive(false);
    r.manager->GameOver();
    r.manager->GameOver2();
    EXPECT_FLOAT_EQ(slider->value, 3.0f);
    EXPECT_FALSE(r.active("Reviving"));
    EXPECT_EQ(r.count("reviveOffer"), 1);
}

TEST(RunGameOver, FinalScreenHidesTheRunInterface) {
    RunScene r;
    r.w.frames(1);
    r.manager->GameOver2();
    r.manager->RealGameOver();
    EXPECT_FALSE(r.active("PauseButton"));
    EXPECT_FALSE(r.active("HealthBar"));
    EXPECT_TRUE(r.active("GameOverUI"));
    EXPECT_FALSE(r.active("CountDown"));
    EXPECT_FALSE(r.active("ReviveButton"));
    EXPECT_FALSE(r.object("WorldCurve").getComponent<Animator>()->enabled());
    EXPECT_EQ(r.manager->phase(), GameManager::Phase::GameOver);
    // A report arriving after the final screen must neither reopen the offer nor end the run
    // twice.
    r.manager->GameOver2();
    EXPECT_FALSE(r.active("ReviveButton"));
    EXPECT_EQ(r.count("gameOver"), 1);
}

TEST(RunGameOver, SkipDelayEndsTheOfferASecondLater) {
    RunScene r;
    r.w.frames(1);
    r.manager->GameOver2();
    r.manager->skipDelay();
    r.w.seconds(0.9f);
    EXPECT_FALSE(r.active("GameOverUI"));
    r.w.seconds(0.2f);
    EXPECT_TRUE(r.active("GameOverUI"));
}

TEST(RunGameOver, QuitWhilePausedEndsTheRunAndRunsTimeAgain) {
    RunScene r;
    // Runs past Go! first; during the count-in the player is disabled anyway and the check on it
    // below would prove nothing.
    r.w.seconds(4.0f);
    ASSERT_TRUE(r.player->enabled());
    r.w.engine.inputFeed().keyDown("escape");
    r.w.frames(1);
    ASSERT_EQ(r.w.engine.time().timeScale(), 0.0f);
    r.manager->quitGame();
    EXPECT_EQ(r.w.engine.time().timeScale(), 1.0f);
    EXPECT_TRUE(r.active("GameOverUI"));
    EXPECT_FALSE(r.active("PauseButton"));
    EXPECT_FALSE(r.player->enabled());
    EXPECT_EQ(r.body->velocity(), glm::vec3(0.0f));
    EXPECT_TRUE(r.manager->ended());
    EXPECT_EQ(runSummary(r.w.engine)["state"], "game over");
}

TEST(RunWatch, SquashWatchFiresOnceASecondLater) {
    RunScene r;
    r.w.frames(1);
    auto* mesh = r.jelly->getComponent<MeshRenderer>();
    // 0.4 is under the 0.5 limit for a squashed jelly, yet the watch also waits for the mesh to be
    // hidden. Two seconds with it visible are longer than the delay, so a report begun too early
    // would have shown.
    r.jelly->transform().setLocalScale({1.0f, 0.4f, 1.0f});
    r.w.seconds(2.0f);
    EXPECT_EQ(r.count("death"), 0) << "a visible jelly is not reported";
    mesh->setEnabled(false);
    r.w.seconds(0.95f);
    EXPECT_EQ(r.count("death"), 0);
    r.w.seconds(0.1f);
    EXPECT_EQ(r.count("death"), 1);
    // Had every frame scheduled a report, more would arrive once the offer
    // is cleared: a revive, with the jelly shown again so that it schedules
    // no new one, but still flat, so that a stale one would be a death.
    MemoryPrefs prefs;
    prefs.setInt("Jellies", 10);
    r.w.engine.setPrefs(prefs);
    mesh->setEnabled(true);
    r.manager->Revive();
    ASSERT_EQ(r.count("revived"), 1);
    // Three seconds outlast the one-second delay, so a report scheduled on an earlier frame would
    // have come due by now.
    r.w.seconds(3.0f);
    EXPECT_EQ(r.count("death"), 1);
}

TEST(RunWatch, FallOutRecoveryBelowMinusFive) {
    RunScene r;
    r.w.frames(1);  // counting in: the player does not steer the body
    // Without gravity or speed the body stays where it is put. That lets the test hold it at
    // exactly -5, which is not yet a fall, before trying -5.1. Recovery lifts it to 1.25 and
    // leaves x and z alone.
    r.body->setUseGravity(false);
    r.body->setVelocity(glm::vec3(0.0f));
    r.body->setPosition({0.7f, -5.0f, 3.0f});
    r.w.frames(2);
    EXPECT_NEAR(r.jelly->transform().position().y, -5.0f, 1e-4f);
    r.body->setPosition({0.7f, -5.1f, 3.0f});
    r.w.frames(1);
    const glm::vec3 p = r.jelly->transform().position();
    EXPECT_NEAR(p.y, 1.25f, 1e-4f);
    EXPECT_NEAR(p.x, 0.7f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-4f);
}

TEST(RunWatch, VelocityDampingOnceTurnedOn) {
    RunScene r;
    r.w.frames(1, 0.02f);
    // Off the ground and weightless, so only the damping slows the body.
    r.body->setUseGravity(false);
    r.body->setPosition({0.0f, 3.0f, 0.0f});
    r.body->setVelocity({0.0f, 0.0f, 10.0f});
    r.w.frames(1, 0.02f);
    EXPECT_NEAR(r.body->velocity().z, 10.0f, 1e-3f) << "no damping until asked";
    r.manager->LerpVel();
    r.w.frames(1, 0.02f);  // one physics step
    // One step of 0.02 seconds at a rate of 2 takes 4 percent off the speed: 10 becomes 9.6.
    EXPECT_NEAR(r.body->velocity().z, 10.0f * (1.0f - 2.0f * 0.02f), 1e-3f);
}

TEST(RunClock, ClockCountsScaledTimeAndStartCountCountsDown) {
    RunScene r;
    auto* clock = r.object("GameManager").getComponent<Clock>();
    r.w.frames(1);
    EXPECT_EQ(text(r, "StartCounter"), "3");
    const char* expected[] = {"2", "1", ""};
    r.w.seconds(0.5f);
    for (const char* e : expected) {
        r.w.seconds(1.0f);
        EXPECT_EQ(text(r, "StartCounter"), e);
    }
    // One frame, the half second and three whole seconds have been played. The clock has counted
    // all of it, including the time the start counter was still showing.
    EXPECT_NEAR(clock->time, 3.5f + 1.0f / 60.0f, 0.02f);
    r.w.engine.time().setTimeScale(0.0f);
    const float frozen = clock->time;
    r.w.seconds(2.0f);
    EXPECT_EQ(clock->time, frozen);
}

TEST(RunSummary, ReadsTheLiveRun) {
    {
        testing::World empty;
        // Outside a run only the session's purchases are told.
        EXPECT_EQ(runSummary(empty.engine), (nlohmann::json{{"purchases", 0}}));
    }
    RunScene r;
    r.w.frames(1);
    auto s = runSummary(r.w.engine);
    EXPECT_EQ(s["state"], "counting in");
    EXPECT_EQ(s["obstaclesPlaced"], 6);
    // Goes past Go!, since the swipe needs the player enabled. Press, move and release are then
    // spread over separate frames; the 30 units to the left count as one lane change and no jump.
    r.w.seconds(3.5f);
    InputFeed& feed = r.w.engine.inputFeed();
    feed.mouseMove({500, 500});
    feed.mouseButton(0, true);
    r.w.frames(1);
    feed.mouseMove({470, 500});
    r.w.frames(1);
    feed.mouseButton(0, false);
    r.w.seconds(2.0f);
    s = runSummary(r.w.engine);
    EXPECT_EQ(s["state"], "running");
    EXPECT_EQ(s["laneChanges"], 1);
    EXPECT_EQ(s["jumps"], 0);
    EXPECT_GT(s["distance"].get<float>(), 5.0f);
    EXPECT_GT(s["forwardSpeed"].get<float>(), 600.0f);
    r.manager->GameOver2();
    EXPECT_EQ(runSummary(r.w.engine)["state"], "revive offer");
}

}  // namespace
}  // namespace wobble
