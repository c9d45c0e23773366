#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <string>

#include "tests/game/player/swipe_flags.h"
#include "app/autoplay/autoplay.h"
#include "game/player/swipe.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// The drags the autoplay feeds, read by the game's own swipe recogniser.
struct AutoplayDragTest : ::testing::Test {
    testing::World w;
    Swipe* swipe = nullptr;
    DragFeeder drag;

    void SetUp() override { swipe = w.scene().createObject("input").addComponent<Swipe>(); }

    std::string flags() const { return testing::swipeFlags(*swipe); }
    // Steps frames until the drag is over and a few more; returns every
    // flag seen, one letter per frame it was set.
    std::string run(int extraFrames = 3) {
        std::string seen;
        while (drag.busy()) {
            drag.step(w.engine.inputFeed());
            w.frames(1);
            seen += flags();
            if (w.engine.input().mouseButton(0))
                longest = std::max(longest, glm::distance(w.engine.input().mousePosition(), glm::vec2(270, 374)));
        }
        for (int i = 0; i < extraFrames; ++i) {
            w.frames(1);
            seen += flags();
        }
        return seen;
    }
    float longest = 0.0f;
};

TEST_F(AutoplayDragTest, EachDragGivesExactlyOneSwipeInItsDirection) {
    const struct {
        SwipeDirection dir;
        const char* expect;
    } cases[] = {
        {SwipeDirection::Left, "L"},
        {SwipeDirection::Right, "R"},
        {SwipeDirection::Up, "U"},
        {SwipeDirection::Down, "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        longest = 0.0f;
        drag.start(c.dir, {270, 374});
        EXPECT_EQ(run(), c.expect);
        EXPECT_FALSE(swipe->isDraging);
        EXPECT_FALSE(w.engine.input().mouseButton(0)) << "the drag must end with the button up";
        EXPECT_GE(longest, 200.0f) << "a finger-like drag, not a twitch";
    }
}

// Drags started back to back, as the autoplay does when it changes two lanes
// or jumps right after a lane change, neither merge nor repeat.
TEST_F(AutoplayDragTest, BackToBackDragsCountOneEach) {
    const SwipeDirection order[] = {SwipeDirection::Left, SwipeDirection::Left, SwipeDirection::Up,
                                    SwipeDirection::Right, SwipeDirection::Right};
    std::string seen;
    for (SwipeDirection d : order) {
        drag.start(d, {270, 374});
        seen += run(0);
    }
    seen += run(5);
    EXPECT_EQ(seen, "LLURR");
}

TEST_F(AutoplayDragTest, CancelReleasesAHeldButton) {
    drag.start(SwipeDirection::Left, {270, 374});
    drag.step(w.engine.inputFeed());
    w.frames(1);
    ASSERT_TRUE(w.engine.input().mouseButton(0));
    drag.cancel(w.engine.inputFeed());
    w.frames(1);
    EXPECT_FALSE(drag.busy());
    EXPECT_FALSE(w.engine.input().mouseButton(0));
    EXPECT_EQ(flags(), "");
}

// Hand-made roads: the planner's choices where a wrong one would cost the
// run.
RoadView road(int32_t lane, float speed = 10.0f) {
    RoadView v;
    const float x = LanePlanner::kLaneX[lane];
    v.jellyMin = {x - 0.5f, 0.0f, -0.5f};
    v.jellyMax = {x + 0.5f, 1.0f, 0.5f};
    v.speed = speed;
    v.lane = lane;
    return v;
}
RoadObstacle wall(int32_t lane, float z) {
    const float x = LanePlanner::kLaneX[lane];
    return {{x - 0.7f, 0.0f, z - 0.1f}, {x + 0.7f, 2.1f, z + 0.1f}, false};
}
RoadObstacle low(int32_t lane, float z) {
    const float x = LanePlanner::kLaneX[lane];
    return {{x - 0.65f, 0.0f, z - 0.08f}, {x + 0.65f, 0.72f, z + 0.08f}, true};
}

TEST(LanePlannerTest, SteersAroundWhatItCannotJump) {
    struct Case {
        const char* what;
        RoadView view;
        std::vector<int32_t> allowed;
    };
    std::vector<Case> cases;
    {
        RoadView v = road(1);
        v.obstacles = {wall(1, 8)};
        cases.push_back({"a wall ahead: either side", v, {0, 2}});
    }
    {
        RoadView v = road(1);
        v.obstacles = {wall(1, 8), wall(0, 12)};
        cases.push_back({"the free side", v, {2}});
    }
    {
        RoadView v = road(0);
        v.obstacles = {wall(0, 12), wall(1, 2.5f)};
        cases.push_back({"no cutting through a lane blocked right beside", v, {0}});
    }
    {
        RoadView v = road(2, 12.0f);
        v.obstacles = {low(2, 8), low(2, 14), wall(1, 30)};
        cases.push_back({"two low ones too close to jump both", v, {0, 1}});
    }
    {
        RoadView v = road(1);
        v.pickups = {{{1.5f, 0.6f, 6.0f}, 1.0f}, {{1.5f, 0.6f, 8.0f}, 1.0f}, {{1.5f, 0.6f, 10.0f}, 1.0f}};
        cases.push_back({"a free road: go for the coins", v, {2}});
    }
    {
        RoadView v = road(1);
        v.obstacles = {low(1, 9), wall(0, 9), wall(2, 9)};
        cases.push_back({"a low one is jumped, not dodged into a wall", v, {1}});
    }
    for (const Case& c : cases) {
        const RoadDecision d = LanePlanner().plan(c.view);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), d.lane), c.allowed.end())
            << c.what << ": chose lane " << d.lane;
    }
}

TEST(LanePlannerTest, JumpsAtTheLastComfortableMoment) {
    const float v = 10.0f;
    int firstJumpAt = -1;
    // Walk the jelly up to a low obstacle at z = 10 with walls either side.
    for (int step = 0; step <= 100; ++step) {
        const float z = static_cast<float>(step) * 0.1f;
        RoadView view = road(1, v);
        view.jellyMin.z += z;
        view.jellyMax.z += z;
        view.obstacles = {low(1, 10), wall(0, 10), wall(2, 10)};
        if (LanePlanner().plan(view).jump) {
            firstJumpAt = step;
            break;
        }
    }
    ASSERT_GE(firstJumpAt, 0) << "never jumped";
    const float gap = 10.0f - 0.08f - (static_cast<float>(firstJumpAt) * 0.1f + 0.5f);
    // Early enough for the underside to be over 0.72 when the front arrives,
    // late enough for it to stay over until the back has passed.
    const JumpArc arc = LanePlanner().freshJump(road(1, v), 0.0f);
    const auto clear = arc.above(0.72f);
    ASSERT_TRUE(clear);
    EXPECT_GE(gap / v, clear->first);
    EXPECT_LE((gap + 0.16f + 1.0f) / v, clear->second);
    // And not from far off: a jump long before would come down on it.
    EXPECT_LE(gap / v, clear->first + 0.2f);

    // In the air there is no jump to start.
    RoadView flying = road(1, v);
    flying.jellyMin.y += 1.0f;
    flying.jellyMax.y += 1.0f;
    flying.verticalSpeed = 3.0f;
    flying.obstacles = {low(1, 1.5f)};
    EXPECT_FALSE(LanePlanner().plan(flying).jump);
}

}  // namespace
}  // namespace wobble
