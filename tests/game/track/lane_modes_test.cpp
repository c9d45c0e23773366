/*
 * Checks the one-lane and two-lane road generators together with the component that switches
 * between them on a timer. The rig builds both generators dormant and records their placement and
 * mode events as they arrive, while lead-in and row coins are looked up among the scene roots.
 * Tests activate what they need, drive the jelly's z, and compare the record with each generator's
 * cursor and next spawn point. The generators depend on each other: one that is switched on starts
 * beyond the spawn point where the other stopped.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/track/generator.h"
#include "game/track/lanes_maneger.h"
#include "game/track/two_lanes_generator.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// One obstaclePlaced event. The entry is the template's index in the two-lane obstacle list, or -1
// when the event carries none.
struct Placed {
    std::string name;
    std::string by;
    glm::vec3 position;
    int32_t entry = -1;
};

// Both road generators with plain templates, lanes at the road's centres,
// and a bare jelly object whose z drives the placements.
struct RoadRig {
    testing::World w;
    SceneObject* jelly = nullptr;
    SceneObject* oneObject = nullptr;
    SceneObject* twoObject = nullptr;
    Generator* one = nullptr;
    TwoLanesGenerator* two = nullptr;
    // Kept in order of arrival, so a test can note the size before a step and later pass it to
    // by() to see only what came after.
    std::vector<Placed> placed;
    std::vector<std::pair<float, std::string>> modes;  // clock time, mode

    explicit RoadRig(uint64_t seed = 77) {
        w.engine.random().setSeed(seed);
        w.plainTemplates({"Obs0", "Obs1", "Obs2", "Obs3", "Obs4", "Obs5", "Lead", "LaneCoins22", "JumpCoins",
                          "LaneCoins10", "Power", "Wall", "LowA", "LowB", "RowCoins", "TwoLead"});
        // Registered before either generator is activated, so the start sequences are recorded
        // too. The callback captures this, so the rig must stay at its address.
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& f) {
            if (type == "obstaclePlaced")
                placed.push_back({f["template"], f["by"],
                                  {f["position"][0].get<float>(), f["position"][1].get<float>(), f["position"][2].get<float>()},
                                  f.contains("entry") ? f["entry"].get<int32_t>() : -1});
            if (type == "laneMode") modes.emplace_back(w.engine.time().time(), f["mode"].get<std::string>());
        });
        jelly = &w.scene().createObject("jelly");
        // Far behind every trigger, so only start sequences place anything until a test moves the
        // jelly.
        jelly->transform().setPosition({0, 0, -1000});

        oneObject = &w.dormant("one lane");
        one = oneObject->addComponent<Generator>();
        for (const char* n : {"Obs0", "Obs1", "Obs2", "Obs3", "Obs4", "Obs5"}) one->hurdles.push_back(w.tmpl(n));
        one->enableCoins = {w.tmpl("Lead")};
        one->coins = {w.tmpl("LaneCoins22"), w.tmpl("JumpCoins"), w.tmpl("LaneCoins10")};
        one->PowerUps = {w.tmpl("Power")};
        one->modeObstacles = {w.tmpl("Obs0")};
        one->leftLane = {-1.5f, 0.0f, 0.0f};
        one->middleLane = {0.0f, 0.0f, 0.0f};
        one->rightLane = {1.5f, 0.0f, 0.0f};
        one->player = jelly;

        twoObject = &w.dormant("two lanes");
        two = twoObject->addComponent<TwoLanesGenerator>();
        // Entry 0 is the wall, which the row test treats as the one that cannot be jumped; the two
        // low ones can fill a whole row.
        two->obstacles = {w.tmpl("Wall"), w.tmpl("LowA"), w.tmpl("LowB")};
        two->lanes = {{-1.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}};
        two->enableCoins = {w.tmpl("TwoLead")};
        two->coins = w.tmpl("RowCoins");
        two->player = jelly;
    }
    std::vector<Placed> by(const std::string& who, size_t from = 0) const {
        std::vector<Placed> out;
        for (size_t i = from; i < placed.size(); ++i)
            if (placed[i].by == who) out.push_back(placed[i]);
        return out;
    }
    // Needed for coins, which are checked as scene objects and not through placement events.
    std::vector<SceneObject*> named(const std::string& name) {
        std::vector<SceneObject*> out;
        for (SceneObject* o : w.scene().roots())
            if (o->name() == name) out.push_back(o);
        return out;
    }
    static int laneOf(float x) { return x < -1.0f ? 0 : (x > 1.0f ? 2 : 1); }
};

TEST(LaneModesTest, GeneratorsHandTheRoadOverAcrossAFullCycle) {
    RoadRig r;
    // Must come before the object is activated, or the two-lane generator would lay its start rows
    // at once and both would share the road.
    r.two->setEnabled(false);
    r.twoObject->setActive(true);
    r.oneObject->setActive(true);
    SceneObject& manager = r.w.scene().createObject("lanes");
    auto* lanes = manager.addComponent<LanesManeger>();
    lanes->oneLanegenerator = r.one;
    lanes->twoLanesGenerator = r.two;
    // The jelly runs at the start speed, so both generators keep placing.
    auto run = [&](float seconds) {
        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < frames; ++i) {
            glm::vec3 p = r.jelly->transform().position();
            // Moves 10 units a second at 60 frames a second. The first step lifts the jelly from
            // -1000 to the start of the road, and later ones just add to its position.
            r.jelly->transform().setPosition({0, 0, std::max(p.z, 0.0f) + 10.0f / 60.0f});
            r.w.frames(1);
        }
    };
    // The first mode is announced before any frame has run.
    ASSERT_EQ(r.modes.size(), 1u);
    EXPECT_EQ(r.modes[0].second, "one");
    EXPECT_TRUE(r.one->enabled());
    EXPECT_FALSE(r.two->enabled());
    EXPECT_FLOAT_EQ(r.one->distanceBTWObstacles, 10.0f);

    run(14.9f);
    // Read just before the switch, since the position of the first two-lane row is worked out from
    // it.
    const float oneStopsAt = r.one->zSpawn;
    const size_t beforeTwo = r.placed.size();
    run(0.2f);  // the switch at 15 s
    ASSERT_EQ(r.modes.size(), 2u);
    EXPECT_EQ(r.modes[1].second, "two");
    EXPECT_FALSE(r.one->enabled());
    ASSERT_TRUE(r.two->enabled());
    // The two-lane road starts 30 units and one of its own spacings beyond
    // the lane generator's next spawn point, with its lead-in 10 beyond it.
    const auto firstRows = r.by("TwoLanesGenerator", beforeTwo);
    ASSERT_FALSE(firstRows.empty());
    // The start offset is one two-lane spacing of 20 plus 30, so a lane generator that stopped at
    // 200 would give a first row at 250 and a lead-in at 210.
    EXPECT_FLOAT_EQ(firstRows.front().position.z, oneStopsAt + 20.0f + 30.0f);
    bool leadAtHandOver = false;
    for (SceneObject* o : r.named("TwoLead")) leadAtHandOver |= o->transform().position().z == oneStopsAt + 10.0f;
    EXPECT_TRUE(leadAtHandOver);
    EXPECT_TRUE(r.by("Generator", beforeTwo).empty()) << "the lane generator is off during the stretch";

    // The runs so far add up to 14.9 + 0.2 + 15.0 s.
    run(15.0f);  // 30.1 s: the long spacing is written while the generator is off
    EXPECT_FLOAT_EQ(r.one->distanceBTWObstacles, 22.0f);
    EXPECT_FALSE(r.one->enabled());

    run(14.8f);  // 44.9 s
    const float twoStopsAt = r.two->zSpawn;
    const size_t beforeOne = r.placed.size();
    run(0.2f);  // the switch back at 45 s
    ASSERT_EQ(r.modes.size(), 3u);
    EXPECT_EQ(r.modes[2].second, "one");
    EXPECT_TRUE(r.one->enabled());
    EXPECT_FALSE(r.two->enabled());
    // The short spacing has to be back before the lane generator restarts, because its start
    // obstacles are laid with whatever spacing is set at that moment.
    EXPECT_FLOAT_EQ(r.one->distanceBTWObstacles, 10.0f);
    const auto firstObstacles = r.by("Generator", beforeOne);
    ASSERT_GE(firstObstacles.size(), 6u);
    EXPECT_FLOAT_EQ(firstObstacles.front().position.z, twoStopsAt + 10.0f + 30.0f);
    // The start obstacles follow at the short spacing, never the long one.
    EXPECT_FLOAT_EQ(firstObstacles[1].position.z - firstObstacles[0].position.z, 10.0f);
    EXPECT_TRUE(r.by("TwoLanesGenerator", beforeOne).empty());
    // Switches came at 0, 15 and 45 s.
    EXPECT_NEAR(r.modes[1].first, 15.0f, 0.05f);
    // The tolerance of 0.05 s equals three frames.
    EXPECT_NEAR(r.modes[2].first, 45.0f, 0.05f);
}

TEST(TwoLanesGeneratorTest, StartRowsShareTheirFreeLane) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        RoadRig r(seed);
        r.one->setEnabled(false);
        r.oneObject->setActive(true);
        // Set before the two-lane generator is activated, as that is when it reads the other's
        // spawn point: 100 + 20 + 30 puts the first row at 150.
        r.one->zSpawn = 100.0f;
        r.twoObject->setActive(true);
        const auto rows = r.by("TwoLanesGenerator");
        // Five start rows with two obstacles each.
        ASSERT_EQ(rows.size(), 10u);
        std::map<float, std::set<int>> lanesAt;
        for (const auto& p : rows) lanesAt[p.position.z].insert(RoadRig::laneOf(p.position.x));
        ASSERT_EQ(lanesAt.size(), 5u);
        // A set of lane sets: if all five rows block, say, lanes 0 and 2, the equal sets collapse
        // into one, so a size of 1 means the free lane never changes.
        std::set<std::set<int>> kinds;
        for (const auto& [z, l] : lanesAt) kinds.insert(l);
        EXPECT_EQ(kinds.size(), 1u) << "seed " << seed;
        EXPECT_FLOAT_EQ(lanesAt.begin()->first, 150.0f);
        EXPECT_FLOAT_EQ(r.two->zSpawn, 150.0f + 5 * 20.0f);
        EXPECT_EQ(r.two->index, 1);
    }
}

TEST(TwoLanesGeneratorTest, NoIterationsPlacesOnlyTheLeadIn) {
    RoadRig r;
    r.two->iterations = 0;
    r.twoObject->setActive(true);
    EXPECT_TRUE(r.by("TwoLanesGenerator").empty());
    EXPECT_EQ(r.named("TwoLead").size(), 1u);
    // The start offset of 20 + 30 is still applied, but with no rows there is nothing to advance
    // it further.
    EXPECT_FLOAT_EQ(r.two->zSpawn, 50.0f);
}

TEST(TwoLanesGeneratorTest, RowsAdvanceTheCursorByTwoAndFullRowsAvoidTheFirstEntry) {
    RoadRig r(5);
    r.twoObject->setActive(true);  // start rows at 50..130, zSpawn 150
    const size_t from = r.placed.size();
    // Strictly beyond the tracked entry by a spacing.
    const float tracked = r.two->spawnedhurdles[1]->transform().position().z;
    r.jelly->transform().setPosition({0, 0, tracked + 20.0f});
    r.w.frames(1);
    // Reaching exactly one spacing beyond the entry is not enough here, whereas the one-lane
    // generator places at equality.
    EXPECT_EQ(r.two->rowsPlaced(), 5);
    r.jelly->transform().setPosition({0, 0, tracked + 20.01f});
    r.w.frames(1);
    EXPECT_EQ(r.two->rowsPlaced(), 6);
    EXPECT_EQ(r.two->index, 3);

    for (int i = 0; i < 400; ++i) {
        const int32_t before = r.two->index;
        r.jelly->transform().setPosition({0, 0, r.two->zSpawn + 1000.0f});
        r.w.frames(1);
        // The step is 2 whether the new row has two or three obstacles, which is what makes the
        // lead checked at the end grow.
        ASSERT_EQ(r.two->index, before + 2);
    }
    EXPECT_EQ(r.two->rowsPlaced(), 406);

    std::map<float, std::vector<Placed>> rows;
    for (const auto& p : r.by("TwoLanesGenerator", from)) rows[p.position.z].push_back(p);
    // One row from the threshold check and 400 from the loop; the start rows lie before the mark.
    ASSERT_EQ(rows.size(), 401u);
    std::map<float, std::vector<int>> coinLanes;
    for (SceneObject* c : r.named("RowCoins")) coinLanes[c->transform().position().z].push_back(RoadRig::laneOf(c->transform().position().x));
    int full = 0, free = 0, freeWithCoins = 0;
    for (const auto& [z, row] : rows) {
        if (row.size() == 3) {
            ++full;
            for (const auto& p : row) EXPECT_NE(p.entry, 0) << "a full row must be jumpable";
            EXPECT_EQ(coinLanes[z].size(), 1u) << "a full row always carries coins level with it";
        } else {
            ASSERT_EQ(row.size(), 2u);
            ++free;
            // Relies on obstacles being recorded in placement order, so back() is the last one of
            // the row. Coins accompany a two-obstacle row only when that one is a wall in the
            // right lane.
            const bool wallOnRight = RoadRig::laneOf(row.back().position.x) == 2 && row.back().entry == 0;
            // Looking up a row without coins inserts an empty list, so its size reads as 0.
            EXPECT_EQ(coinLanes[z].size(), wallOnRight ? 1u : 0u);
            freeWithCoins += wallOnRight;
        }
    }
    EXPECT_GT(full, 150);
    EXPECT_GT(free, 150);
    EXPECT_GT(freeWithCoins, 0);
    // Every full row leaves the cursor one entry further behind the newest
    // row, so the lead of rows ahead of the jelly grows.
    EXPECT_EQ(static_cast<int32_t>(r.two->spawnedhurdles.size()) - r.two->index, 9 + full);
}

TEST(TwoLanesGeneratorTest, DestroyedEntriesArePassedOneAFrame) {
    RoadRig r;
    r.twoObject->setActive(true);
    // The cursor starts at entry 1, so these are the first two entries it has to get past.
    r.w.scene().destroy(*r.two->spawnedhurdles[1]);
    r.w.scene().destroy(*r.two->spawnedhurdles[2]);
    r.w.frames(1);
    // Far beyond every row, so distance never holds the cursor back and only the destroyed entries
    // do.
    r.jelly->transform().setPosition({0, 0, 5000.0f});
    r.w.frames(1);  // passes entry 1, stops at the destroyed entry 2
    EXPECT_EQ(r.two->index, 2);
    EXPECT_EQ(r.two->rowsPlaced(), 5);
    r.w.frames(1);  // passes entry 2 and places
    EXPECT_EQ(r.two->rowsPlaced(), 6);
    // Passing entry 2 brings the cursor to 3, and the row placed in the same frame adds its usual
    // 2.
    EXPECT_EQ(r.two->index, 5);
}

}  // namespace
}  // namespace wobble
