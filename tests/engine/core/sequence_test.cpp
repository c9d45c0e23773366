/*
 * Steps an engine by hand at 1/60 s per frame and checks when coroutine sequences and delayed
 * calls on a component go on, freeze or end. Runner's sequences add a line to its step list as
 * they pass their waits, so a test reads from that list how far one has come. The fixture gives
 * each test its own engine, object and Runner, and all waiting is counted in frames: 0.1 s is 6 of
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wobble {
namespace {

class Runner : public Component {
public:
    std::vector<std::string> steps;
    bool flag = false;

    Sequence timed() {
        steps.push_back("first");
        co_await waitSeconds(0.5f);
        steps.push_back("after 0.5");
        co_await nextFrame();
        steps.push_back("next frame");
        co_await waitUntil([this] { return flag; });
        steps.push_back("flag");
        co_await waitUnscaledSeconds(0.25f);
        steps.push_back("unscaled");
    }
    Sequence inner() {
        steps.push_back("inner start");
        co_await waitSeconds(0.1f);
        steps.push_back("inner end");
    }
    Sequence outer() {
        co_await inner();
        steps.push_back("outer end");
    }
    Sequence forever() {
        for (;;) {
            co_await waitSeconds(0.1f);
            steps.push_back("tick");
        }
    }
};

struct SequenceTest : ::testing::Test {
    Engine engine;
    SceneObject* obj = nullptr;
    Runner* r = nullptr;
    void SetUp() override {
        obj = &engine.scene().createObject("o");
        r = obj->addComponent<Runner>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0f / 60.0f);
    }
    size_t ticks() const { return static_cast<size_t>(std::count(r->steps.begin(), r->steps.end(), "tick")); }
};

TEST_F(SequenceTest, FirstStepRunsInsideStartAndWaitsKeepTheirKinds) {
    r->startSequence(r->timed());
    EXPECT_EQ(r->steps, (std::vector<std::string>{"first"}));
    // A wait of 0.5 s is 30 frames, so it must hold through 29 and end on the next one.
    frames(29);
    EXPECT_EQ(r->steps.size(), 1u);
    frames(1);
    EXPECT_EQ(r->steps.back(), "after 0.5");
    frames(1);
    EXPECT_EQ(r->steps.back(), "next frame");
    frames(5);
    EXPECT_EQ(r->steps.back(), "next frame");
    r->flag = true;
    frames(1);
    EXPECT_EQ(r->steps.back(), "flag");
    // Unscaled waits run on through the pause.
    engine.time().setTimeScale(0.0f);
    frames(15);
    EXPECT_EQ(r->steps.back(), "unscaled");
}

TEST_F(SequenceTest, NestedSequenceRunsToItsEndInsideTheOuter) {
    r->startSequence(r->outer());
    EXPECT_EQ(r->steps, (std::vector<std::string>{"inner start"}));
    // Six frames end the inner wait, and the outer sequence goes on in that same frame, so no
    // seventh is needed.
    frames(6);
    EXPECT_EQ(r->steps, (std::vector<std::string>{"inner start", "inner end", "outer end"}));
}

TEST_F(SequenceTest, SurvivesDisablingItsComponentButEndsWithItsObject) {
    r->startSequence(r->forever());
    r->setEnabled(false);
    // 30 frames hold five waits of 6 frames, all of them run while the component is disabled.
    frames(30);
    EXPECT_EQ(ticks(), 5u);
    obj->setActive(false);
    frames(30);
    obj->setActive(true);
    frames(30);
    EXPECT_EQ(ticks(), 5u);  // deactivation ended it for good
}

TEST_F(SequenceTest, DestroyingTheObjectEndsTheSequenceCleanly) {
    r->startSequence(r->forever());
    frames(6);
    engine.scene().destroy(*obj);
    // From here only the scene is asked; obj and r are not used once their object is destroyed.
    frames(60);
    EXPECT_EQ(engine.scene().objectCount(), 0u);
}

TEST_F(SequenceTest, PauseFreezesWaitsAndDelayedCalls) {
    int calls = 0;
    r->startSequence(r->forever());
    r->invoke([&] { ++calls; }, 0.5f);
    engine.time().setTimeScale(0.0f);
    frames(120);
    EXPECT_EQ(ticks(), 0u);
    EXPECT_EQ(calls, 0);
    engine.time().setTimeScale(1.0f);
    // Time starts to count only now: 30 frames bring the 0.5 s call once and five ticks, with
    // nothing made up for the 120 paused frames.
    frames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ticks(), 5u);
}

TEST_F(SequenceTest, DelayedCallOutlivesDisablingButNotDeactivation) {
    int calls = 0;
    r->invoke([&] { ++calls; }, 0.1f);
    r->setEnabled(false);
    frames(10);
    EXPECT_EQ(calls, 1);
    r->invoke([&] { ++calls; }, 0.1f);
    obj->setActive(false);
    // Switched back on with no frame in between, yet the pending call is gone.
    obj->setActive(true);
    frames(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(SequenceTest, RepeatingCallKeepsItsRateAndCancels) {
    int calls = 0;
    r->invokeRepeating([&] { ++calls; }, 0.5f, 0.5f);
    // Calls fall at 0.5, 1.0 and 1.5 s; the 91st frame is slack for rounding, far from the next at
    // 2.0 s.
    frames(91);  // 1.5 s and a bit
    EXPECT_EQ(calls, 3);
    r->cancelInvoke();
    frames(60);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace wobble
