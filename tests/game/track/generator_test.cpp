/*
 * Runs the road generator in a test world and checks what it lays down and when. The rig fills a
 * dormant generator with named plain templates; a test then sets spacing and start point,
 * activates it, and moves the jelly's z so that later frames place more obstacles. Results are
 * read back from the scene roots by template name and position, and from the generator's own
 * cursor, list and counters. The random seed is fixed before anything draws, so a run repeats
 * exactly.
 */
#include "game/track/generator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/game/world.h"

namespace wobble {
namespace {

// A copy of name and position, so a result stays readable whatever later happens to the scene
// object.
struct Spawned {
    std::string name;
    glm::vec3 position;
};

// A generator with one template per role, lanes at the road's centres and
// a bare jelly object whose z drives the placements.
struct GeneratorRig {
    testing::World w;
    SceneObject* jelly = nullptr;
    SceneObject* genObject = nullptr;
    Generator* gen = nullptr;

    explicit GeneratorRig(uint64_t seed = 1234) {
        w.engine.random().setSeed(seed);
        // Each template name encodes its role, since the name is what the tests use to tell
        // obstacles, coins and pickups apart.
        w.plainTemplates({"Obs0", "Obs1", "Obs2", "Obs3", "Obs4", "Obs5", "LeadA", "LeadB", "LaneCoins22",
                          "JumpCoins", "LaneCoins10", "PowerA", "PowerB"});
        jelly = &w.scene().createObject("jelly");
        // Kept dormant so that nothing is placed while the fields below are still being filled in.
        genObject = &w.dormant("generator");
        gen = genObject->addComponent<Generator>();
        for (int i = 0; i < 6; ++i) gen->hurdles.push_back(w.tmpl("Obs" + std::to_string(i)));
        gen->enableCoins = {w.tmpl("LeadA"), w.tmpl("LeadB")};
        // The order carries meaning: the tests expect entry 0 at spacing 22, entry 1 level with an
        // obstacle, and entry 2 at spacing 10.
        gen->coins = {w.tmpl("LaneCoins22"), w.tmpl("JumpCoins"), w.tmpl("LaneCoins10")};
        gen->PowerUps = {w.tmpl("PowerA"), w.tmpl("PowerB")};
        gen->modeObstacles = {w.tmpl("Obs0"), w.tmpl("Obs1")};
        gen->leftLane = {-1.5f, 0.5f, 0.0f};
        gen->middleLane = {0.0f, 0.5f, 0.0f};
        gen->rightLane = {1.5f, 0.5f, 0.0f};
        gen->player = jelly;
    }
    // Spacing and start must be written before activation, because the start sequence is laid
    // during setActive and no frame has to run for it.
    void enable(float spacing = 10.0f, float zStart = 0.0f) {
        gen->distanceBTWObstacles = spacing;
        gen->zSpawn = zStart;
        genObject->setActive(true);
    }

    // Returns the roots other than the rig's own two objects, in root order, which the start
    // sequence test relies on as placement order. The minZ bound is inclusive.
    std::vector<Spawned> spawned(float minZ = -1e9f) {
        std::vector<Spawned> out;
        for (SceneObject* o : w.scene().roots())
            if (o != jelly && o != genObject && o->transform().position().z >= minZ)
                out.push_back({o->name(), o->transform().position()});
        return out;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    static bool isObstacle(const std::string& n) { return n.rfind("Obs", 0) == 0; }
    // The lane centres are -1.5, 0 and 1.5, so cutting at -1 and 1 gives lanes 0, 1 and 2 with
    // room for rounding.
    static int laneOf(float x) { return x < -1.0f ? 0 : (x > 1.0f ? 2 : 1); }

    // Runs the frame step with the jelly always far enough ahead that every
    // frame places one obstacle.
    void placeMany(int n) {
        for (int i = 0; i < n; ++i) {
            // Recomputed on each pass because every placement moves zSpawn on by one spacing.
            jelly->transform().setPosition({0, 0, gen->zSpawn + 1000.0f});
            w.frames(1);
        }
    }
};

// Googletest builds a new fixture for each test, so each one starts with its own world, the
// default seed and a generator not yet enabled.
struct GeneratorTest : ::testing::Test, GeneratorRig {};

// With start 25 and spacing 10 the lead-in coins land at 35, the six obstacles at 65 to 115, and
// the next spawn point is 125.
TEST_F(GeneratorTest, StartSequenceLaysOneObstaclePerSlotInOrder) {
    enable(10.0f, 25.0f);
    const auto all = spawned();
    std::vector<Spawned> obstacles, leads;
    // Whatever is not an obstacle goes into leads, lane coins and pickups included, which is why
    // only a minimum size is checked and only the front entry is taken as the lead-in.
    for (const auto& s : all) (isObstacle(s.name) ? obstacles : leads).push_back(s);
    ASSERT_EQ(obstacles.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(obstacles[static_cast<size_t>(i)].name, "Obs" + std::to_string(i));
        EXPECT_FLOAT_EQ(obstacles[static_cast<size_t>(i)].position.z, 25.0f + 10.0f + 30.0f + 10.0f * i);
        EXPECT_FLOAT_EQ(obstacles[static_cast<size_t>(i)].position.y, 0.5f);
    }
    ASSERT_GE(leads.size(), 1u);
    const auto& lead = leads.front();
    EXPECT_TRUE(lead.name == "LeadA" || lead.name == "LeadB");
    EXPECT_EQ(lead.position, glm::vec3(0.0f, 1.0f, 35.0f));
    EXPECT_FLOAT_EQ(gen->zSpawn, 25.0f + 40.0f + 60.0f);
    EXPECT_EQ(gen->spawnedhurdles.size(), 6u);
    EXPECT_EQ(gen->obstaclesPlaced(), 6);
}

TEST(GeneratorStartTest, LaneCoinsFollowTheObstacleLane) {
    // Over many seeds: an obstacle in lane 0 always has lane coins half a
    // spacing beyond it; the other lanes get them only when the drawn slot
    // was 5. Coins of lanes 0 and 1 go to lane 0 or 2, those of lane 2 to
    // lane 0 or 1.
    int withoutCoins = 0, withCoinsOffLeft = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        GeneratorRig r(seed);
        r.enable(10.0f);
        const auto all = r.spawned();
        for (const auto& o : all) {
            if (!GeneratorRig::isObstacle(o.name)) continue;
            std::vector<int> coinLanes;
            for (const auto& c : all)
                if (c.name == "LaneCoins10" && c.position.z == o.position.z + 5.0f)
                    coinLanes.push_back(GeneratorRig::laneOf(c.position.x));
            // Comparing z exactly works here because the positions are small multiples of 5, which
            // a float holds without rounding.
            ASSERT_LE(coinLanes.size(), 1u);
            const int lane = GeneratorRig::laneOf(o.position.x);
            if (lane == 0) {
                ASSERT_EQ(coinLanes.size(), 1u) << "seed " << seed;
            } else if (coinLanes.empty()) {
                ++withoutCoins;
                // Skips the lane check below, which would otherwise index an empty list.
                continue;
            } else {
                ++withCoinsOffLeft;
            }
            EXPECT_NE(coinLanes[0], lane == 2 ? 2 : 1) << "seed " << seed;
        }
    }
    // Both counts must be above zero, or the rule for lanes 1 and 2 would have passed without one
    // of its two cases ever being seen.
    EXPECT_GT(withoutCoins, 0);
    EXPECT_GT(withCoinsOffLeft, 0);
}

TEST_F(GeneratorTest, PlacesOnlyOnceTheJellyHasPassedTheTrackedObstacleBySpacing) {
    enable(10.0f);  // start obstacles at 40..90, zSpawn 100
    // The tracked obstacle stands at 40, so the trigger is at 50: 49.9 places nothing over three
    // frames, and exactly 50 places one.
    jelly->transform().setPosition({0, 0, 49.9f});
    w.frames(3);
    EXPECT_EQ(gen->obstaclesPlaced(), 6);
    jelly->transform().setPosition({0, 0, 50.0f});
    w.frames(1);
    EXPECT_EQ(gen->obstaclesPlaced(), 7);
    EXPECT_FLOAT_EQ(gen->zSpawn, 110.0f);
    EXPECT_EQ(gen->index, 1);
    // Far ahead: still one placement per frame.
    jelly->transform().setPosition({0, 0, 500.0f});
    w.frames(3);
    EXPECT_EQ(gen->obstaclesPlaced(), 10);
    const auto late = spawned(100.0f);
    std::set<float> zs;
    for (const auto& s : late)
        if (isObstacle(s.name)) zs.insert(s.position.z);
    EXPECT_EQ(zs, (std::set<float>{100, 110, 120, 130}));
}

TEST_F(GeneratorTest, RunningCoinRulesBySlot) {
    enable(10.0f);
    // This is 100, and the last coins of the start sequence can lie no further than 95 (obstacle
    // at 90 plus half a spacing), so filtering from here cleanly drops the start sequence.
    const float firstZ = gen->zSpawn;
    // 600 frames are 10 s of clock, short of the 20 s at which the single-kind mode begins, so all
    // six slots stay in the draw.
    placeMany(600);
    const auto all = spawned(firstZ);
    // Holds pointers into all, which must not change while the map is in use.
    std::map<float, const Spawned*> obstacleAt;
    for (const auto& s : all)
        if (isObstacle(s.name)) obstacleAt[s.position.z] = &s;
    ASSERT_EQ(obstacleAt.size(), 600u);

    std::map<std::string, int> jumpBySlot, laneBySlot;
    int powerUps = 0, rolls = 0;
    for (const auto& s : all) {
        if (s.name == "JumpCoins") {
            // The check has to come before the lookup: operator[] on a missing z would insert a
            // null pointer, and the next line dereferences it.
            ASSERT_TRUE(obstacleAt.count(s.position.z));
            const Spawned& o = *obstacleAt[s.position.z];
            ++jumpBySlot[o.name];
            EXPECT_EQ(laneOf(s.position.x), laneOf(o.position.x)) << "jump coins sit in the obstacle's lane";
            ++rolls;
        } else if (s.name == "LaneCoins10") {
            ASSERT_TRUE(obstacleAt.count(s.position.z - 5.0f));
            ++laneBySlot[obstacleAt[s.position.z - 5.0f]->name];
            ++rolls;
        } else if (s.name == "PowerA" || s.name == "PowerB") {
            ++powerUps;
            // A pickup belongs to one of two formations: raised to 2.75 level with an obstacle, or
            // at lane height 0.5 half a spacing beyond one.
            const bool overJump = obstacleAt.count(s.position.z) && s.position.y == 2.75f;
            const bool besideLane = obstacleAt.count(s.position.z - 5.0f) && s.position.y == 0.5f;
            EXPECT_TRUE(overJump || besideLane);
            if (besideLane) {
                EXPECT_NE(obstacleAt[s.position.z - 5.0f]->name, "Obs4");
            }
        } else {
            EXPECT_TRUE(isObstacle(s.name)) << s.name;
        }
    }
    EXPECT_EQ(jumpBySlot["Obs4"] + laneBySlot["Obs4"], 0);
    EXPECT_EQ(jumpBySlot["Obs5"], 0);
    int slot5 = 0;
    for (const auto& [z, o] : obstacleAt) slot5 += o->name == "Obs5";
    EXPECT_EQ(laneBySlot["Obs5"], slot5) << "slot 5 always has lane coins";
    for (const char* n : {"Obs0", "Obs1", "Obs2", "Obs3"}) {
        EXPECT_GT(jumpBySlot[n], 0) << n;
        EXPECT_GT(laneBySlot[n], 0) << n;
    }
    // One roll and one log line per coin formation, the start sequence's
    // included; about 1 in 7 rolls gives a pickup.
    int allFormations = 0;
    for (const auto& s : spawned()) allFormations += s.name == "LaneCoins10" || s.name == "JumpCoins";
    EXPECT_EQ(w.logCount("Generating PowerUps"), allFormations);
    // The bounds lie at half and nearly twice the expected rate of 1 in 7, wide enough for random
    // spread.
    EXPECT_GT(powerUps, rolls / 14);
    EXPECT_LT(powerUps, rolls / 4);
}

TEST_F(GeneratorTest, SpacingOtherThanTenOrTwentyTwoGivesNoLaneCoins) {
    enable(20.0f);
    const float firstZ = gen->zSpawn;
    placeMany(200);
    int jump = 0, lane = 0;
    for (const auto& s : spawned()) {
        jump += s.name == "JumpCoins";
        lane += s.name == "LaneCoins10" || s.name == "LaneCoins22";
    }
    EXPECT_EQ(lane, 0);
    EXPECT_GT(jump, 0);
    // Only the jump coins roll for a power-up.
    EXPECT_EQ(w.logCount("Generating PowerUps"), jump);
    // Without lane coins the only formation left is the jump coins, so a pickup can stand only at
    // their raised height.
    for (const auto& s : spawned(firstZ))
        if (s.name == "PowerA" || s.name == "PowerB") {
            EXPECT_FLOAT_EQ(s.position.y, 2.75f);
        }
}

TEST_F(GeneratorTest, SpacingTwentyTwoUsesTheLongCoinLine) {
    enable(22.0f);
    placeMany(100);
    int longLine = 0, shortLine = 0;
    for (const auto& s : spawned()) {
        longLine += s.name == "LaneCoins22";
        shortLine += s.name == "LaneCoins10";
    }
    EXPECT_GT(longLine, 0);
    EXPECT_EQ(shortLine, 0);
}

TEST_F(GeneratorTest, SingleKindModeDrawsOneSlotAndMixedModeReturns) {
    enable(10.0f);
    // Holding the jelly behind the trigger lets the mode clock run without placing anything.
    jelly->transform().setPosition({0, 0, -100});
    w.seconds(20.0f);
    EXPECT_EQ(gen->mode, 1);
    // Taken after the switch, so obstacles laid in the mixed mode are not counted among the kinds.
    float from = gen->zSpawn;
    placeMany(60);
    std::set<std::string> kinds;
    for (const auto& s : spawned(from))
        if (isObstacle(s.name)) kinds.insert(s.name);
    ASSERT_EQ(kinds.size(), 1u);
    // Bounded by the length of modeObstacles (2), not of hurdles.
    EXPECT_TRUE(kinds.count("Obs0") || kinds.count("Obs1"));

    jelly->transform().setPosition({0, 0, -100});
    // The 60 placements above already used 60 frames, one second of the single-kind minute, so 59
    // more seconds complete it.
    w.seconds(60.0f - 1.0f);
    EXPECT_EQ(gen->mode, 0);
    from = gen->zSpawn;
    placeMany(60);
    kinds.clear();
    for (const auto& s : spawned(from))
        if (isObstacle(s.name)) kinds.insert(s.name);
    EXPECT_GT(kinds.size(), 3u);
}

TEST_F(GeneratorTest, ModeCycleIsTwentySecondsMixedThenSixtySingleKind) {
    enable(10.0f);
    jelly->transform().setPosition({0, 0, -100});  // nothing is placed; only the clock runs
    int frame = 0;
    // Takes absolute clock time, so calls must go forward. It turns the time into a rounded frame
    // number and runs only the difference: from 19.9 s (frame 1194) to 20.1 s (frame 1206) is 12
    // frames.
    auto modeAt = [&](float seconds) {
        const int target = static_cast<int>(seconds * 60.0f + 0.5f);
        w.frames(target - frame);
        frame = target;
        return gen->mode;
    };
    EXPECT_EQ(modeAt(19.9f), 0);
    EXPECT_EQ(modeAt(20.1f), 1);
    EXPECT_EQ(modeAt(79.9f), 1) << "single kind lasts 60 s";
    EXPECT_EQ(modeAt(80.1f), 0);
    EXPECT_EQ(modeAt(99.9f), 0) << "mixed lasts 20 s again";
    EXPECT_EQ(modeAt(100.1f), 1);
    EXPECT_EQ(modeAt(159.9f), 1);
    EXPECT_EQ(modeAt(160.1f), 0);
}

TEST_F(GeneratorTest, DestroyedEntriesArePassedOver) {
    enable(10.0f);  // start obstacles at 40, 50, 60...
    // With the first obstacle in place a jelly at 55 would trigger a
    // placement; with the first two destroyed it does not.
    w.scene().destroy(*gen->spawnedhurdles[0]);
    w.scene().destroy(*gen->spawnedhurdles[1]);
    w.frames(1);
    jelly->transform().setPosition({0, 0, 55.0f});
    w.frames(1);
    // Now the tracked obstacle is the one at 60: the jelly must reach 70.
    EXPECT_EQ(gen->obstaclesPlaced(), 6);
    // The cursor has stepped over the two destroyed entries, which keep their places in the list.
    EXPECT_EQ(gen->index, 2);
    jelly->transform().setPosition({0, 0, 70.0f});
    w.frames(1);
    EXPECT_EQ(gen->obstaclesPlaced(), 7);

    // With every tracked obstacle gone nothing more is placed.
    for (auto& r : gen->spawnedhurdles)
        if (r) w.scene().destroy(*r);
    // Lets the destruction take effect before the jelly moves far ahead.
    w.frames(1);
    jelly->transform().setPosition({0, 0, 10000.0f});
    w.frames(5);
    EXPECT_EQ(gen->obstaclesPlaced(), 7);
}

TEST_F(GeneratorTest, LetsGoOfEntriesBehindItsCursor) {
    enable(10.0f);
    placeMany(100);
    // The running total is separate from the list, so dropping old entries does not lower it: 6
    // from the start and 100 since.
    EXPECT_EQ(gen->obstaclesPlaced(), 106);
    // The tracked entry and those ahead of it, and at most a batch behind.
    EXPECT_LE(gen->spawnedhurdles.size(), static_cast<size_t>(Generator::kForgetBehind + 6));
    EXPECT_LT(gen->index, Generator::kForgetBehind);
    // Dropping entries from the front must shift index by the same amount, or it would point at a
    // different obstacle. The distance proves it did not slip: tracked 40 and zSpawn 100 at the
    // start, and each placement moves both by 10.
    const float tracked = gen->spawnedhurdles[static_cast<size_t>(gen->index)]->transform().position().z;
    EXPECT_FLOAT_EQ(tracked, gen->zSpawn - 60.0f);
}

// Unlike a destroyed obstacle, an inactive one is still a live entry with a position, so the one
// at 40 goes on setting the trigger at 50.
TEST_F(GeneratorTest, DeactivatedObstaclesStillCount) {
    enable(10.0f);
    gen->spawnedhurdles[0]->setActive(false);
    jelly->transform().setPosition({0, 0, 50.0f});
    w.frames(1);
    EXPECT_EQ(gen->obstaclesPlaced(), 7);
}

TEST_F(GeneratorTest, ReEnablingEmptiesTheListAndStartsAgain) {
    enable(10.0f);
    placeMany(3);
    gen->setEnabled(false);
    // Disabling leaves zSpawn where it was, here 130 after three placements, so the restart
    // continues along the road with its first obstacle at 170 instead of going back to the
    // beginning.
    const float stopped = gen->zSpawn;
    gen->setEnabled(true);
    EXPECT_EQ(gen->spawnedhurdles.size(), 6u);
    EXPECT_EQ(gen->index, 0);
    EXPECT_FLOAT_EQ(gen->spawnedhurdles[0]->transform().position().z, stopped + 40.0f);
    EXPECT_EQ(gen->mode, 0);
}

}  // namespace
}  // namespace wobble
