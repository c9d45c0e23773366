#include <gtest/gtest.h>

#include "engine/core/input.h"

namespace wobble {
namespace {

// A burst of fingers in one frame (a phone can deliver them) is latched in
// time linear in its events (bench/frame_bench BM_FrameWithTouches); here,
// that each finger keeps its own phases through the burst.
TEST(InputBurstTest, EveryFingerOfABurstBeginsMovesEndsAndIsForgotten) {
    constexpr int kFingers = 3000;
    InputFeed feed;
    Input input;
    for (int i = 0; i < kFingers; ++i) feed.touchDown(i, {float(i), 10.0f});
    input.latch(feed, 0.0);
    ASSERT_EQ(input.touchCount(), kFingers);
    for (const Touch& t : input.touches()) EXPECT_EQ(t.phase, TouchPhase::Began);

    for (int i = 0; i < kFingers; i += 2) feed.touchMove(i, {float(i), 20.0f});
    input.latch(feed, 1.0);
    ASSERT_EQ(input.touchCount(), kFingers);
    for (const Touch& t : input.touches()) {
        const bool moved = t.fingerId % 2 == 0;
        EXPECT_EQ(t.phase, moved ? TouchPhase::Moved : TouchPhase::Stationary) << t.fingerId;
        EXPECT_EQ(t.position.y, moved ? 20.0f : 10.0f) << t.fingerId;
    }

    for (int i = 0; i < kFingers; i += 3) feed.touchUp(i, {float(i), 30.0f}, i % 2 == 1);
    input.latch(feed, 2.0);
    int ended = 0;
    for (const Touch& t : input.touches()) {
        if (t.fingerId % 3 != 0) {
            EXPECT_EQ(t.phase, TouchPhase::Stationary) << t.fingerId;
            continue;
        }
        ++ended;
        EXPECT_EQ(t.phase, t.fingerId % 2 == 1 ? TouchPhase::Canceled : TouchPhase::Ended) << t.fingerId;
    }
    EXPECT_EQ(ended, kFingers / 3);

    // The ended ones are gone; the rest still answer to their finger ids.
    feed.touchMove(1, {1.0f, 50.0f});
    input.latch(feed, 3.0);
    ASSERT_EQ(input.touchCount(), kFingers - kFingers / 3);
    for (const Touch& t : input.touches()) {
        EXPECT_NE(t.fingerId % 3, 0);
        EXPECT_EQ(t.phase, t.fingerId == 1 ? TouchPhase::Moved : TouchPhase::Stationary) << t.fingerId;
    }
}

// A finger id that goes down twice before it is lifted moves and lifts both.
TEST(InputBurstTest, AFingerDownTwiceMovesAndLiftsBoth) {
    InputFeed feed;
    Input input;
    feed.touchDown(7, {1, 1});
    feed.touchDown(8, {5, 5});
    feed.touchDown(7, {2, 2});
    input.latch(feed, 0.0);
    ASSERT_EQ(input.touchCount(), 3);
    feed.touchMove(7, {3, 3});
    feed.touchUp(8, {5, 5});
    input.latch(feed, 1.0);
    ASSERT_EQ(input.touchCount(), 3);
    EXPECT_EQ(input.touch(0).position, glm::vec2(3, 3));
    EXPECT_EQ(input.touch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(input.touch(2).position, glm::vec2(3, 3));
    feed.touchUp(7, {4, 4});
    input.latch(feed, 2.0);
    ASSERT_EQ(input.touchCount(), 2);
    for (const Touch& t : input.touches()) EXPECT_EQ(t.phase, TouchPhase::Ended);
    input.latch(feed, 3.0);
    EXPECT_EQ(input.touchCount(), 0);
}

}  // namespace
}  // namespace wobble
