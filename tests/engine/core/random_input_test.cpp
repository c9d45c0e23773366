/*
 * Covers Random's draws and Input's per-frame view of device events. Events go into an InputFeed
 * as they happen, and latch takes them over with a time in seconds; queries then answer for that
 * frame until the next latch. Edges such as a press last one latch, while held state carries on
 * without new events.
 */
#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "engine/core/random.h"

namespace wobble {
namespace {

TEST(RandomTest, IntegerDrawExcludesUpperBoundAndFloatIncludesBoth) {
    Random r(42);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 5000; ++i) {
        const int v = r.range(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LT(v, 5);
        sawLow |= v == 2;
        sawHigh |= v == 4;
        const float f = r.range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    // Only 2, 3 and 4 can come up, so 5000 draws that miss either end would mean a wrong range,
    // not bad luck.
    EXPECT_TRUE(sawLow && sawHigh);
    // With an empty range the rule that excludes the upper bound gives way and the bound itself
    // comes back.
    EXPECT_EQ(r.range(3, 3), 3);
    EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
}

TEST(RandomTest, SameSeedSameSequence) {
    Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int x = a.range(0, 1000);
        EXPECT_EQ(x, b.range(0, 1000));
        differs |= x != c.range(0, 1000);
    }
    EXPECT_TRUE(differs);
}

TEST(InputTest, ButtonEdgesLastOneFrameAndQuickTapIsSeen) {
    InputFeed feed;
    Input in;
    feed.mouseMove({10, 20});
    feed.mouseButton(0, true);
    in.latch(feed, 0.0);
    EXPECT_TRUE(in.mouseButtonDown(0));
    EXPECT_TRUE(in.mouseButton(0));
    in.latch(feed, 0.016);
    EXPECT_FALSE(in.mouseButtonDown(0));
    EXPECT_TRUE(in.mouseButton(0));
    feed.mouseButton(0, false);
    in.latch(feed, 0.032);
    EXPECT_TRUE(in.mouseButtonUp(0));
    EXPECT_FALSE(in.mouseButton(0));
    // Down and up between two latches: both edges show in the same frame.
    feed.mouseButton(0, true);
    // Comparing button state between latches would find it up both times and lose this tap, so the
    // edges must come from the events.
    feed.mouseButton(0, false);
    in.latch(feed, 0.048);
    EXPECT_TRUE(in.mouseButtonDown(0));
    EXPECT_TRUE(in.mouseButtonUp(0));
    EXPECT_EQ(in.mousePosition(), glm::vec2(10, 20));
}

TEST(InputTest, KeysPressedThisFrameAndHeld) {
    InputFeed feed;
    Input in;
    feed.keyDown("escape");
    in.latch(feed, 0.0);
    EXPECT_TRUE(in.keyDown("escape"));
    EXPECT_TRUE(in.key("escape"));
    in.latch(feed, 0.1);
    EXPECT_FALSE(in.keyDown("escape"));
    EXPECT_TRUE(in.key("escape"));
    feed.keyUp("escape");
    in.latch(feed, 0.2);
    EXPECT_FALSE(in.key("escape"));
}

TEST(InputTest, TouchPhasesAndDoubleTapCount) {
    InputFeed feed;
    Input in;
    double t = 0.0;
    auto latch = [&] {
        in.latch(feed, t);
        t += 1.0 / 60.0;
    };
    feed.touchDown(1, {100, 100});
    latch();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(0).tapCount, 1);
    feed.touchMove(1, {110, 100});
    latch();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.touch(0).deltaPosition, glm::vec2(10, 0));
    latch();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Stationary);
    feed.touchUp(1, {110, 100});
    latch();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    latch();
    EXPECT_EQ(in.touchCount(), 0);
    // A new finger id, 5 frames after the first touch and about 3 units from where it lifted,
    // still counts as the second tap, so the id does not have to match.
    feed.touchDown(2, {112, 98});
    latch();
    EXPECT_EQ(in.touch(0).tapCount, 2);
    feed.touchUp(2, {112, 98});
    latch();
    // Too late for a third tap.
    t += 1.0;
    feed.touchDown(3, {112, 98});
    latch();
    EXPECT_EQ(in.touch(0).tapCount, 1);
}

}  // namespace
}  // namespace wobble
