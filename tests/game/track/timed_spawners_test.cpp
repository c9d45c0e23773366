#include "game/track/timed_spawners.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/core/random.h"
#include "game/track/roller_room.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

struct Sent {
    double t;
    glm::vec3 position;
    glm::quat rotation;
};

// One spawner of each kind over plain templates, following a bare jelly
// that a test moves by hand; only the spawners draw from the generator.
struct SpawnerRig {
    testing::World w;
    SceneObject* jelly = nullptr;
    SceneObject* spawners = nullptr;
    RollerSpawner* rollers = nullptr;
    PieGenerator* pies = nullptr;

    explicit SpawnerRig(uint64_t seed, bool roller, bool pie) {
        w.engine.random().setSeed(seed);
        w.plainTemplates({"Roller", "Pie"});
        jelly = &w.scene().createObject("jelly");
        jelly->transform().setPosition({0.0f, 0.5f, 100.0f});
        spawners = &w.dormant("spawners");
        if (roller) {
            rollers = spawners->addComponent<RollerSpawner>();
            rollers->roller = w.tmpl("Roller");
            rollers->player = jelly;
            rollers->y = 0.3f;
        }
        if (pie) {
            pies = spawners->addComponent<PieGenerator>();
            pies->pie = w.tmpl("Pie");
            pies->player = jelly;
            pies->rotation = 0.4f;
        }
        spawners->setActive(true);
    }
    std::vector<Sent> sent(const std::string& name) {
        std::vector<Sent> out;
        for (SceneObject* o : w.scene().roots())
            if (o->name() == name) out.push_back({0.0, o->transform().position(), o->transform().rotation()});
        return out;
    }
};

TEST(RollerSpawner, SendsRollersOnIntervalsDrawnFromTheListInOrder) {
    for (uint64_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random expected(seed);
        SpawnerRig r(seed, true, false);
        std::vector<double> times;
        int seen = 0;
        for (int f = 0; f < 60 * 200; ++f) {
            r.w.frames(1);
            const int now = static_cast<int>(r.sent("Roller").size());
            if (now > seen) times.push_back(r.w.engine.time().time());
            seen = now;
        }
        ASSERT_GE(times.size(), 3u);
        // Each wait counts from the frame of the last roller, which may run
        // up to a frame past its moment.
        double last = 0.0;
        for (double t : times) {
            const double wait = RollerSpawner::kIntervals[expected.range(0, 5)];
            EXPECT_NEAR(t - last, wait, 1.0 / 60.0 + 1e-3);
            last = t;
        }
        for (const Sent& s : r.sent("Roller")) EXPECT_EQ(s.position, glm::vec3(1.25f, 0.3f, 160.0f));
    }
}

// A road-wide roller is jumped, so where the jelly meets it some lane must
// be free for the run-up and the landing; a roller that is due while every
// lane is taken there waits, and the next interval is drawn on time.
TEST(RollerSpawner, WaitsWhileEveryLaneIsTakenWhereTheJellyWouldMeetIt) {
    const uint64_t seed = 7;
    Random expected(seed);
    const float first = RollerSpawner::kIntervals[expected.range(0, 5)];
    const float second = RollerSpawner::kIntervals[expected.range(0, 5)];
    SpawnerRig r(seed, true, false);
    // The bare jelly stands still, so it would meet a roller sent 60 ahead
    // a third of the way there.
    const float meet = RollerRoom::meetingZ(100.0f, 0.0f, 160.0f);
    std::vector<SceneObject*> row;
    for (float x : {-1.5f, 0.0f, 1.5f}) {
        SceneObject& o = r.w.scene().createObject("hurdle");
        o.setTag("Grill");
        o.transform().setPosition({x, 0.0f, meet - 2.0f});
        row.push_back(&o);
    }
    EXPECT_FALSE(RollerRoom::leavesALane(r.w.scene(), 100.0f, 0.0f, meet));
    r.w.seconds(first + 1.0f);
    EXPECT_TRUE(r.sent("Roller").empty());
    // One lane opens: the roller goes at once.
    r.w.scene().destroy(*row[1]);
    r.w.frames(2);
    ASSERT_EQ(r.sent("Roller").size(), 1u);
    EXPECT_TRUE(RollerRoom::leavesALane(r.w.scene(), 100.0f, 0.0f, meet + 40.0f));
    // The interval after it was drawn when the first fell due, not when the
    // roller could go.
    r.w.seconds(second - 1.0f - 2.0f / 60.0f - 0.1f);
    EXPECT_EQ(r.sent("Roller").size(), 1u);
    r.w.seconds(0.2f);
    EXPECT_EQ(r.sent("Roller").size(), 2u);
}

TEST(RollerRoom, AnotherRollerMetInTheSameStretchTakesEveryLane) {
    testing::World w;
    SceneObject& other = w.scene().createObject("roller");
    other.setTag("Roller");
    const float speed = 11.0f;
    const float meet = RollerRoom::meetingZ(0.0f, speed, 60.0f);
    // Met 6 further on: too close for two jumps.
    other.transform().setPosition({0.0f, 0.0f, 60.0f + 6.0f * (speed + 2.0f) / speed});
    EXPECT_FALSE(RollerRoom::leavesALane(w.scene(), 0.0f, speed, meet));
    other.transform().setPosition({0.0f, 0.0f, 60.0f + 40.0f * (speed + 2.0f) / speed});
    EXPECT_TRUE(RollerRoom::leavesALane(w.scene(), 0.0f, speed, meet));
    // A hurdle about to be placed counts as placed.
    const glm::vec3 spot(0.0f, 0.0f, meet);
    EXPECT_TRUE(RollerRoom::leavesALane(w.scene(), 0.0f, speed, meet, &spot));
}

TEST(RollerSpawner, HoldingRSendsOneEveryFrameAndRestartsTheInterval) {
    SpawnerRig r(3, true, false);
    r.w.frames(10);
    ASSERT_TRUE(r.sent("Roller").empty());
    r.w.engine.inputFeed().keyDown("r");
    r.w.frames(4);
    r.w.engine.inputFeed().keyUp("r");
    r.w.frames(1);
    EXPECT_EQ(r.sent("Roller").size(), 4u);
    // The interval drawn in the last held frame runs in full from there.
    const float left = r.rollers->time;
    EXPECT_NEAR(left, r.rollers->minimumtimeBTWSpawns - 1.0f / 60.0f, 1e-4f);
}

TEST(TimedSpawners, AFrameLongerThanWhatIsLeftSendsOneAndDoesNotCarryTheSurplus) {
    SpawnerRig r(5, true, true);
    r.w.frames(1);
    r.rollers->time = 0.001f;
    r.pies->timer = 0.001f;
    r.w.frames(1);
    EXPECT_EQ(r.sent("Roller").size(), 1u);
    EXPECT_EQ(r.sent("Pie").size(), 1u);
    EXPECT_FLOAT_EQ(r.pies->timer, 20.0f);
    EXPECT_FLOAT_EQ(r.rollers->time, r.rollers->minimumtimeBTWSpawns);
}

TEST(PieGenerator, ThrowsAPieIntoOneOfTheThreeLanesEveryTwentySeconds) {
    std::vector<int> lanes(3, 0);
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SpawnerRig r(seed, false, true);
        r.w.seconds(19.9f);
        ASSERT_TRUE(r.sent("Pie").empty());
        EXPECT_EQ(r.w.logCount("A pie is coming!"), 0);
        for (int i = 1; i <= 5; ++i) {
            r.jelly->transform().setPosition({0.7f, 0.5f, 100.0f * static_cast<float>(i)});
            r.w.seconds(i == 1 ? 0.2f : 20.0f);
            const auto pies = r.sent("Pie");
            ASSERT_EQ(pies.size(), static_cast<size_t>(i));
            const Sent& newest = pies.back();
            int lane = -1;
            for (int k = 0; k < 3; ++k)
                if (newest.position.x == -1.5f + 1.5f * static_cast<float>(k)) lane = k;
            ASSERT_GE(lane, 0) << "x " << newest.position.x;
            ++lanes[static_cast<size_t>(lane)];
            EXPECT_EQ(newest.position.y, 1.2f);
            EXPECT_EQ(newest.position.z, 100.0f * static_cast<float>(i) + 22.0f);
            EXPECT_EQ(r.pies->spawnPosition, newest.position);
            const glm::quat tilt = glm::angleAxis(0.4f, glm::vec3(1.0f, 0.0f, 0.0f));
            EXPECT_NEAR(glm::dot(newest.rotation, tilt), 1.0f, 1e-5f);
            EXPECT_EQ(r.w.logCount("A pie is coming!"), i);
        }
    }
    for (int n : lanes) EXPECT_GT(n, 0);
}

TEST(TimedSpawners, APauseFreezesBothCountdowns) {
    SpawnerRig r(9, true, true);
    r.w.seconds(5.0f);
    const float rollerLeft = r.rollers->time;
    const float pieLeft = r.pies->timer;
    r.w.engine.time().setTimeScale(0.0f);
    r.w.seconds(100.0f);
    EXPECT_EQ(r.rollers->time, rollerLeft);
    EXPECT_EQ(r.pies->timer, pieLeft);
    EXPECT_TRUE(r.sent("Roller").empty());
    EXPECT_TRUE(r.sent("Pie").empty());
}

}  // namespace
}  // namespace wobble
