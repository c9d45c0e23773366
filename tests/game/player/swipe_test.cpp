/*
 * Feeds mouse and touch movements to a Swipe component and checks which direction flags a frame
 * shows. A test queues input on feed, runs a frame so that the component reads it, and compares
 * the letters from seen() with the expected ones. Frames run only when a test asks for them, so a
 * flag can be tied to one movement.
 */
#include "tests/game/player/swipe_flags.h"
#include "game/player/swipe.h"

#include <gtest/gtest.h>

#include "tests/game/world.h"

namespace wobble {
namespace {

struct SwipeTest : ::testing::Test {
    testing::World w;
    Swipe* swipe = nullptr;
    // Refers into w and so has to be declared after it.
    InputFeed& feed = w.engine.inputFeed();

    void SetUp() override { swipe = w.scene().createObject("input").addComponent<Swipe>(); }

    std::string seen() const { return testing::swipeFlags(*swipe); }
    void mouseTo(glm::vec2 p) {
        feed.mouseMove(p);
        w.frames(1);
    }
};

TEST_F(SwipeTest, DeadZoneAndDirectionOfAMouseDrag) {
    struct Case {
        glm::vec2 drag;
        const char* expect;
    };
    const Case cases[] = {
        {{6, 2}, ""},       // length 6.3: inside the dead zone
        {{6, 3}, "R"},      // length 6.7
        {{-5, 5}, "U"},     // equal parts are vertical
        {{10, -10}, "D"},
        {{-7, 1}, "L"},
        {{0, 6.5f}, ""},    // exactly on the edge is still inside
        {{1, -7}, "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "drag " << c.drag.x << "," << c.drag.y);
        const glm::vec2 start(200, 300);
        feed.mouseMove(start);
        feed.mouseButton(0, true);
        w.frames(1);
        EXPECT_TRUE(swipe->tap);
        EXPECT_EQ(seen(), "");
        mouseTo(start + c.drag);
        EXPECT_EQ(seen(), c.expect);
        // Ends this drag; without the release the next case would not begin with a fresh press.
        feed.mouseButton(0, false);
        w.frames(1);
        EXPECT_EQ(seen(), "");
        EXPECT_FALSE(swipe->isDraging);
    }
}

TEST_F(SwipeTest, OneSwipePerPressAndTheFlagLastsOneFrame) {
    feed.mouseMove({500, 500});
    feed.mouseButton(0, true);
    w.frames(1);
    mouseTo({496, 500});
    EXPECT_EQ(seen(), "");
    // Distance counts from the press: 500 to 490 is 10, while this last move of 6 alone would stay
    // in the dead zone.
    mouseTo({490, 500});  // passes 6.5 here
    EXPECT_EQ(seen(), "L");
    EXPECT_FALSE(swipe->isDraging);
    w.frames(1);
    EXPECT_EQ(seen(), "");
    // Dragging on without lifting gives nothing more.
    for (float x = 480; x > 300; x -= 20) {
        mouseTo({x, 500});
        EXPECT_EQ(seen(), "");
    }
    feed.mouseButton(0, false);
    w.frames(1);
    feed.mouseButton(0, true);
    w.frames(1);
    // The loop left the pointer at x 320, so this drag is (-20, 20), and equal parts count as
    // vertical.
    mouseTo({300, 520});
    EXPECT_EQ(seen(), "U");
}

TEST_F(SwipeTest, OnlyTheFirstTouchIsFollowed) {
    feed.touchDown(1, {100, 100});
    feed.touchDown(2, {400, 400});
    w.frames(1);
    EXPECT_EQ(swipe->startTouch, glm::vec2(100, 100));
    // The second finger races off; the first one stays put.
    feed.touchMove(2, {300, 400});
    w.frames(1);
    EXPECT_EQ(seen(), "");
    // Ten down by the first finger is enough, even with the second still held.
    feed.touchMove(1, {100, 90});
    w.frames(1);
    EXPECT_EQ(seen(), "D");
}

TEST_F(SwipeTest, TouchLiftedInTheFrameItCrossesGivesNoSwipe) {
    feed.touchDown(1, {100, 100});
    w.frames(1);
    // 30 to the right would be a swipe, but the lift in the same frame resets the drag, delta
    // included.
    feed.touchUp(1, {130, 100});
    w.frames(1);
    EXPECT_EQ(seen(), "");
    EXPECT_FALSE(swipe->isDraging);
    EXPECT_EQ(swipe->SwipeDelta(), glm::vec2(0.0f));
}

TEST_F(SwipeTest, TouchDragSwipesWhileHeld) {
    feed.touchDown(1, {100, 100});
    w.frames(1);
    feed.touchMove(1, {108, 101});
    w.frames(1);
    EXPECT_EQ(seen(), "R");
    feed.touchMove(1, {150, 101});
    w.frames(1);
    EXPECT_EQ(seen(), "");
}

}  // namespace
}  // namespace wobble
