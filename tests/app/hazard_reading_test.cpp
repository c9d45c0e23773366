#include "app/autoplay/hazard_reading.h"
#include "app/autoplay/path_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"

namespace wobble {
namespace {

RoadView openRoad(int32_t lane) {
    RoadView view;
    view.jellyMin = {LanePlanner::kLaneX[lane] - 0.5f, 0.0f, -0.5f};
    view.jellyMax = {LanePlanner::kLaneX[lane] + 0.5f, 1.0f, 0.5f};
    view.speed = 12.0f;
    view.lane = lane;
    return view;
}

TEST(HazardReading, ACandySeenComingDownMarksWhereItLandsAndTheJellyKeepsAway) {
    Engine engine;
    SceneObject& candy = engine.scene().createObject("candy");
    candy.setTag("Candy");
    // Flying from the roadside towards the middle lane, 15 ahead.
    const glm::vec3 from(2.5f, 4.3f, 16.0f);
    const glm::vec3 to(0.0f, HazardReading::kLandingHeight, 15.0f);
    HazardReading reading;
    for (float f : {0.0f, 0.1f, 0.2f}) {
        candy.transform().setPosition(glm::mix(from, to, f));
        reading.watch(engine.scene(), 0.0f);
    }
    ASSERT_EQ(reading.knownSpots(), 1u);

    RoadView view = openRoad(1);
    reading.addTo(engine.scene(), glm::vec3(0.0f), view);
    ASSERT_EQ(view.obstacles.size(), 1u);
    const RoadObstacle& mark = view.obstacles[0];
    EXPECT_NEAR((mark.min.x + mark.max.x) * 0.5f, 0.0f, 1e-3f);
    EXPECT_NEAR((mark.min.z + mark.max.z) * 0.5f, 15.0f, 1e-3f);
    // Candies come down on it: no jump clears it.
    EXPECT_FALSE(mark.jumpable);
    EXPECT_GT(mark.max.y, 3.0f);
    // With both other lanes open it leaves the middle one.
    EXPECT_NE(LanePlanner().plan(view).lane, 1);
    // With the other lanes walled off beside the mark there is no way
    // through at all: no jump clears a mark candies come down on.
    RoadView walled = view;
    for (float x : {-1.5f, 1.5f}) {
        RoadObstacle wall;
        wall.min = {x - 0.7f, 0.0f, 14.0f};
        wall.max = {x + 0.7f, 3.0f, 16.0f};
        walled.obstacles.push_back(wall);
    }
    for (Move m : {Move::Stay, Move::Jump, Move::Left, Move::Right})
        EXPECT_FALSE(PathSearch().viable(walled, m)) << static_cast<int>(m);

    // Once passed, the spot is forgotten.
    reading.watch(engine.scene(), 18.0f);
    EXPECT_EQ(reading.knownSpots(), 0u);
}

TEST(HazardReading, ACandyRisingOrAtRestMarksNothing) {
    Engine engine;
    SceneObject& candy = engine.scene().createObject("candy");
    candy.setTag("Candy");
    HazardReading reading;
    for (float y : {1.0f, 1.5f, 2.0f}) {
        candy.transform().setPosition({0.0f, y, 10.0f});
        reading.watch(engine.scene(), 0.0f);
    }
    for (int i = 0; i < 3; ++i) reading.watch(engine.scene(), 0.0f);
    EXPECT_EQ(reading.knownSpots(), 0u);
}

TEST(HazardReading, ARollerIsMetWhereItWillBeAndANarrowOneOnlyWhereItReaches) {
    Engine engine;
    SceneObject& root = engine.scene().createObject("roller");
    RoadView view = openRoad(2);
    view.speed = 10.0f;
    RoadObstacle roller;
    roller.min = {0.55f, 0.0f, 14.5f};
    roller.max = {1.95f, 1.0f, 15.5f};
    RoadObstacle standing = roller;
    HazardReading::readRoller(root.transform(), view, standing);
    EXPECT_GT(standing.min.x, 0.58f);  // the middle lane's band, margin included
    EXPECT_LT(standing.max.x, 1.95f);
    EXPECT_FLOAT_EQ(standing.min.z, 14.5f - HazardReading::kLeadIn);  // not to be jumped
    view.obstacles.push_back(standing);
    EXPECT_EQ(LanePlanner().plan(view).lane, 1);

    // Rolling at 2 a second against a jelly at 10: met after 14 / 12 s.
    RoadObstacle rolling = roller;
    rolling.jumpable = true;
    auto* body = root.addComponent<RigidBody>();
    body->setUseGravity(false);
    body->setVelocity({0.0f, 0.0f, -2.0f});
    HazardReading::readRoller(root.transform(), view, rolling);
    EXPECT_NEAR(rolling.min.z, 14.5f - 2.0f * 14.0f / 12.0f, 1e-3f);
    EXPECT_NEAR(rolling.max.z - rolling.min.z, 1.0f, 1e-4f);
}

TEST(HazardReading, ACandyInFlightIsMetAlongTheLineItFliesOn) {
    // Level over the middle lane, coming down the road at 10 a second:
    // high, it passes over a jelly that stays on the road; at the jelly's
    // own height it meets it.
    struct Case {
        float height;
        bool stayClear;
    };
    for (const Case& c : {Case{2.5f, true}, Case{1.0f, false}}) {
        Engine engine;
        SceneObject& candy = engine.scene().createObject("candy");
        candy.setTag("Candy");
        candy.addComponent<SphereCollider>()->setRadius(0.25f);
        HazardReading reading;
        for (int frame = 0; frame < 3; ++frame) {
            const float t = static_cast<float>(frame) / 60.0f;
            candy.transform().setPosition({0.0f, c.height, 12.0f - 10.0f * t});
            reading.watch(engine.scene(), 0.0f, t);
        }
        EXPECT_EQ(reading.knownSpots(), 0u) << "it is not coming down";
        RoadView view = openRoad(1);
        reading.addTo(engine.scene(), glm::vec3(0.0f), view);
        ASSERT_EQ(view.obstacles.size(), 1u);
        const RoadObstacle& flight = view.obstacles[0];
        EXPECT_TRUE(flight.stuns);
        // Half a second on it is 5 nearer, at its own height.
        const size_t half = static_cast<size_t>(std::lround(0.5f / flight.trackStep));
        const glm::vec3 then = (flight.track[2 * half] + flight.track[2 * half + 1]) * 0.5f;
        EXPECT_NEAR(then.z, 12.0f - 10.0f * (2.0f / 60.0f) - 5.0f, 0.05f) << c.height;
        EXPECT_NEAR(then.y, c.height, 0.05f) << c.height;
        EXPECT_EQ(PathSearch().viable(view, Move::Stay), c.stayClear) << c.height;
    }
}

}  // namespace
}  // namespace wobble
