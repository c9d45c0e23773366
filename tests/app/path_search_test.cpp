#include "app/autoplay/path_search.h"

#include <gtest/gtest.h>

#include <glm/common.hpp>

namespace wobble {
namespace {

// A jelly on the road at top speed, in a lane, and what lies ahead of it.
RoadView runningAt(int32_t lane, float speed, std::vector<RoadObstacle> obstacles) {
    RoadView v;
    const float x = LanePlanner::kLaneX[lane];
    v.jellyMin = {x - 0.5f, 0.0f, -0.5f};
    v.jellyMax = {x + 0.5f, 1.0f, 0.5f};
    v.speed = speed;
    v.lane = lane;
    v.obstacles = std::move(obstacles);
    return v;
}
RoadObstacle block(int32_t lane, float z, float top, bool jumpable, float depth = 0.3f) {
    const float x = LanePlanner::kLaneX[lane];
    return {{x - 0.7f, 0.0f, z - depth * 0.5f}, {x + 0.7f, top, z + depth * 0.5f}, jumpable};
}

TEST(PathSearchTest, LeavesALaneOnlyOnceTheHazardBesideItHasPassed) {
    // Tall walls in the left and middle lanes 14 ahead; the right lane is
    // free there but a tall roller stands in it 5 ahead. From the middle the
    // way through is to stay until the roller has passed, then move right.
    const std::vector<RoadObstacle> road = {block(0, 14.0f, 2.1f, false), block(1, 14.0f, 2.1f, false),
                                            block(2, 5.0f, 1.7f, false, 1.2f)};
    const RoadView view = runningAt(1, 16.5f, road);
    const PathSearch search;
    EXPECT_TRUE(search.viable(view, Move::Stay));
    EXPECT_FALSE(search.viable(view, Move::Right)) << "straight into the roller";
    // A planner that wants the free lane at once is held back.
    RoadDecision wantsRight;
    wantsRight.lane = 2;
    bool wayThrough = false;
    EXPECT_EQ(chooseMove(view, wantsRight, search, wayThrough), Move::Stay);
    EXPECT_TRUE(wayThrough);
}

TEST(PathSearchTest, JumpsOnlyWhenItMustAndNotTooLate) {
    // Low bars across the road: waiting is fine while there is time, and
    // the last moment to jump comes before the bars arrive.
    struct Case {
        float ahead;
        bool stayViable;
        bool jumpViable;
    };
    for (const Case c : {Case{12.0f, true, true}, Case{4.0f, false, true}, Case{0.6f, false, false}}) {
        const RoadView view =
            runningAt(1, 16.5f, {block(0, c.ahead, 0.45f, true), block(1, c.ahead, 0.45f, true), block(2, c.ahead, 0.45f, true)});
        const PathSearch search;
        EXPECT_EQ(search.viable(view, Move::Stay), c.stayViable) << c.ahead;
        EXPECT_EQ(search.viable(view, Move::Jump), c.jumpViable) << c.ahead;
    }
}

TEST(PathSearchTest, InTheAirItJumpsAgainOrDropsOnlyWhenTheGameLetsIt) {
    // A low bar across the whole road, met just as the jelly comes down
    // from high up. Let down by the booster (no jump of its own since it
    // last stood on the road) it may jump again in the air; in the air of
    // its own jump it may not, but a fast drop lands it in time to jump the
    // bar from the road.
    struct Case {
        const char* what;
        bool canJump;
        bool jump, drop;
    };
    for (const Case c : {Case{"let down by the booster", true, true, false},
                         Case{"in the air of its own jump", false, false, true}}) {
        RoadView view = runningAt(1, 12.0f, {block(0, 9.8f, 0.45f, true), block(1, 9.8f, 0.45f, true),
                                             block(2, 9.8f, 0.45f, true)});
        view.jellyMin.y = 5.4f;
        view.jellyMax.y = 6.4f;
        view.verticalSpeed = -0.5f;
        view.canJump = c.canJump;
        view.sinceJump = c.canJump ? 1.0f : 0.8f;
        const PathSearch search;
        EXPECT_EQ(search.viable(view, Move::Jump), c.jump) << c.what;
        EXPECT_EQ(search.viable(view, Move::Drop), c.drop) << c.what;
    }
}

TEST(PathSearchTest, ASwingIsPassedWhereItWillBeNotWhereItIsNow) {
    // Walls 6 ahead in the outer lanes leave the middle one, where a mace
    // hangs now, as tall as the way through. Seen swinging right at full
    // speed through the middle of its span, it has swung out to the right
    // end by the time the jelly gets there; standing still, it stays.
    RoadObstacle mace;
    mace.min = {-0.6f, 0.1f, 5.6f};
    mace.max = {0.6f, 3.0f, 6.4f};
    mace.spanMinX = -3.6f;
    mace.spanMaxX = 3.6f;
    mace.swingHeight = 2.9f;
    for (const auto& [speed, viable] : {std::pair{8.0f, true}, std::pair{0.0f, false}}) {
        mace.velocityX = speed;
        mace.peakSpeedX = speed;
        const RoadView view = runningAt(1, 12.0f, {block(0, 6.0f, 3.0f, false, 0.8f), block(2, 6.0f, 3.0f, false, 0.8f), mace});
        EXPECT_EQ(PathSearch().viable(view, Move::Stay), viable) << speed;
    }
}

TEST(PathSearchTest, WhatStandsBesideTheLaneNowCanStillCloseIt) {
    // Walls 6 ahead in the outer lanes leave only the middle one, and
    // nothing is in it yet. But a mace at the right end of its span swings
    // back through it just as the jelly comes by, and a candy by the right
    // wall may drift into it (its ball grows the further ahead it is
    // foreseen). Held still, neither is in the way.
    RoadObstacle mace;
    mace.min = {2.32f, 0.1f, 5.6f};
    mace.max = {3.52f, 3.0f, 6.4f};
    mace.spanMinX = -3.6f;
    mace.spanMaxX = 3.6f;
    mace.swingHeight = 2.9f;
    RoadObstacle candy;
    candy.stuns = true;
    candy.trackRadius = 0.8f;
    for (int i = 0; i < 90; ++i) {
        candy.track.push_back({0.7f, 0.2f, 5.2f});
        candy.track.push_back({2.3f, 1.8f, 6.8f});
    }
    candy.min = candy.track[0];
    candy.max = candy.track[1];
    struct Case {
        const char* what;
        RoadObstacle o;
        bool moving;
    };
    for (const Case& c : {Case{"mace", mace, true}, Case{"mace", mace, false}, Case{"candy", candy, true},
                          Case{"candy", candy, false}}) {
        RoadObstacle o = c.o;
        if (c.moving && o.track.empty()) o.velocityX = o.peakSpeedX = -8.0f;
        if (c.moving && !o.track.empty()) o.trackGrowth = 1.5f;
        const RoadView view = runningAt(1, 12.0f, {block(0, 6.0f, 3.0f, false, 0.8f), block(2, 6.0f, 3.0f, false, 0.8f), o});
        EXPECT_EQ(PathSearch().viable(view, Move::Stay), !c.moving) << c.what << (c.moving ? " moving" : " still");
    }
}

// A post as tall as the jelly can jump, carried by an animation across the
// middle lane 10 ahead at 8 units a second along x: it is over the lane's
// middle `overMiddleAt` seconds from now.
RoadObstacle sweepingPost(float overMiddleAt) {
    RoadObstacle o;
    o.trackStep = 0.02f;
    o.min = glm::vec3(1e30f);
    o.max = glm::vec3(-1e30f);
    for (int i = 0; i < 90; ++i) {
        const float x = 8.0f * (static_cast<float>(i) * o.trackStep - overMiddleAt);
        const glm::vec3 lo(x - 0.45f, 0.0f, 9.55f);
        const glm::vec3 hi(x + 0.45f, 3.0f, 10.45f);
        o.track.push_back(lo);
        o.track.push_back(hi);
        o.min = glm::min(o.min, lo);
        o.max = glm::max(o.max, hi);
    }
    return o;
}

TEST(PathSearchTest, WhatAnAnimationCarriesIsMetWhereItWillBeWhenTheJellyGetsThere) {
    // Long walls close the outer lanes, so the middle lane is the only way.
    // At 12.5 a second the jelly's middle reaches z 10 in 0.8 s: the post
    // is in the way only if it crosses the lane then, wherever it is now.
    struct Case {
        float overMiddleAt;
        bool clear;
    };
    for (const Case& c : {Case{0.8f, false}, Case{0.7f, false}, Case{0.4f, true}, Case{1.2f, true}}) {
        const RoadView view = runningAt(
            1, 12.5f, {block(0, 11.0f, 3.0f, false, 18.0f), block(2, 11.0f, 3.0f, false, 18.0f), sweepingPost(c.overMiddleAt)});
        EXPECT_EQ(PathSearch().viable(view, Move::Stay), c.clear) << c.overMiddleAt;
    }
}

TEST(PathSearchTest, BoxedInItTakesASplashOrAStunButNotASecondBlow) {
    // From z 5 on the middle lane holds only something that splashes or
    // stuns; a wall closes the right lane at 8 and the left one at 14. Only
    // a move left at once stays clear for long.
    auto boxedIn = [](RoadObstacle middle, bool stunned) {
        RoadView view = runningAt(1, 12.0f, {block(2, 8.0f, 2.1f, false), block(0, 14.15f, 2.1f, false), middle});
        view.stunned = stunned;
        return view;
    };
    RoadObstacle pie = block(1, 14.0f, 4.0f, false, 18.0f);
    pie.splashes = true;
    RoadObstacle candy = pie;
    candy.splashes = false;
    candy.stuns = true;
    struct Case {
        const char* what;
        RoadObstacle middle;
        bool stunned;
        Move expected;
    };
    const Case cases[] = {
        {"a pie splashes whatever the stun", pie, true, Move::Stay},
        {"a first blow only stuns", candy, false, Move::Stay},
        // A second blow knocks it out: the left lane, walled later, is the
        // longest way.
        {"a second blow", candy, true, Move::Left},
    };
    for (const Case& c : cases) {
        const RoadView view = boxedIn(c.middle, c.stunned);
        for (Move m : {Move::Stay, Move::Left, Move::Right, Move::Jump})
            EXPECT_FALSE(PathSearch().viable(view, m)) << c.what << ", move " << static_cast<int>(m);
        // Taking a blow is no way through: the road must be looked at again
        // at once.
        bool wayThrough = true;
        EXPECT_EQ(chooseMove(view, RoadDecision{}, PathSearch(), wayThrough), c.expected) << c.what;
        EXPECT_FALSE(wayThrough) << c.what;
    }
}

}  // namespace
}  // namespace wobble
