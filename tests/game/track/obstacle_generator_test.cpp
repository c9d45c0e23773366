/*
 * Drives the spawn-point obstacle generator through a small scene, frame by frame, and checks what
 * it lays against rules on slots, depths, spacing, lanes and gaps. A step moves the jelly and runs
 * one frame; hurdles come back through the placement event, grouped into batches, while rollers
 * and props are looked up in the scene. After the first step, the tests steer by the generator's
 * own zSpawn: half a unit beyond it brings a batch, a z short of it only lets time pass. Road
 * obstacles and special templates go in before the first step, since that step lays the start row.
 */
#include "game/track/obstacle_generator.h"

#include "game/game_module.h"
#include "game/hazards/props.h"
#include "game/player/player.h"
#include "game/track/two_lanes_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "tests/game/world.h"

namespace wobble {
namespace {

// A hurdle as the placement event reported it. Tests tell a piece lying across the road by its
// slot, since x only says which spawn point it was placed at.
struct Hurdle {
    int32_t slot;
    glm::vec3 position;
};

// The spawn-point generator with three points across the road, one
// template per slot, and a bare jelly object whose z drives the batches.
struct BatchRig {
    testing::World w;
    SceneObject* jelly = nullptr;
    SceneObject* genObject = nullptr;
    ObstacleGenerator* gen = nullptr;
    std::vector<SceneObject*> points;
    std::vector<std::vector<Hurdle>> batches;  // one per frame that placed any
    // Raised by step before the frame runs, so placements sharing a value belong to one batch.
    // lastFrame starts at -1 so that the first placement opens a batch.
    int frame = 0;
    int lastFrame = -1;

    explicit BatchRig(uint64_t seed = 9) {
        w.engine.random().setSeed(seed);
        w.plainTemplates({"H0", "H1", "H2", "H3", "H4", "H5", "Roll", "PropA", "PropB"});
        // The listener keeps the rig's address, so a rig must stay where it was built. Placements
        // that carry a kind, as side props do, are left out: batches hold hurdles only.
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& f) {
            if (type != "obstaclePlaced" || f["by"] != "ObstacleGenerator" || f.contains("kind")) return;
            if (lastFrame != frame) batches.emplace_back();
            lastFrame = frame;
            batches.back().push_back({f["slot"].get<int32_t>(),
                                      {f["position"][0].get<float>(), f["position"][1].get<float>(), f["position"][2].get<float>()}});
        });
        jelly = &w.scene().createObject("jelly");
        for (float x : {-1.5f, 0.0f, 1.5f}) {
            points.push_back(&w.scene().createObject("point"));
            points.back()->transform().setPosition({x, 0.0f, 30.0f});
        }
        // The generator is filled in while dormant and switched on last, so nothing that runs on
        // activation meets empty points or templates. The points go in from left to right, which
        // makes point 0 the one at x -1.5.
        genObject = &w.dormant("generator");
        gen = genObject->addComponent<ObstacleGenerator>();
        for (auto* p : points) gen->spawnPoints.push_back(p);
        for (const char* n : {"H0", "H1", "H2", "H3", "H4", "H5"}) gen->hurdles.push_back(w.tmpl(n));
        gen->roller = w.tmpl("Roll");
        gen->sideProps = {w.tmpl("PropA"), w.tmpl("PropB")};
        gen->player = jelly;
        genObject->setActive(true);
    }
    // The jelly moves before the frame runs, so the generator sees the new z in that same frame.
    void step(float jellyZ) {
        jelly->transform().setPosition({0, 0, jellyZ});
        ++frame;
        w.frames(1);
    }
    // A road generator that has laid obstacles at these spots, every one
    // it knows of.
    void roadObstaclesAt(const std::vector<glm::vec3>& spots) {
        SceneObject& road = w.scene().createObject("two lanes");
        auto* rows = road.addComponent<TwoLanesGenerator>();
        // Disabled, it lays no rows of its own; the spots below are all its list holds.
        rows->setEnabled(false);
        for (const glm::vec3& at : spots) {
            SceneObject& o = w.scene().createObject("row obstacle");
            o.transform().setPosition(at);
            rows->spawnedhurdles.push_back(&o);
        }
    }
    // Slots 3 to 5 hold a piece that centres itself across the road.
    void piecesAcrossTheRoadInTheLastSlots() {
        // The document names a game component by its type, so callers register the game components
        // first.
        const nlohmann::json doc = {{"Across", {{"name", "Across"}, {"components", {{{"type", "ReTransformHori"}}}}}}};
        ASSERT_TRUE(w.engine.templates().loadDocument(doc, "test", "/templates").empty());
        for (size_t slot = 3; slot < 6; ++slot) gen->hurdles[slot] = w.tmpl("Across");
    }
    // Looks among root objects only, which is where the generator's placements stand.
    std::vector<SceneObject*> named(const std::string& name) {
        std::vector<SceneObject*> out;
        for (SceneObject* o : w.scene().roots())
            if (o->name() == name) out.push_back(o);
        return out;
    }
};

// The hurdles land at z 30 because the row is laid before the points are moved; only then do they
// go to the jelly's z plus the spacing, 0 + 44. Twelve seeds vary which points and slots are
// drawn.
TEST(ObstacleGeneratorTest, StartRowUsesTheFirstTwoSlotsAtTheEditorPositions) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        BatchRig r(seed);
        r.step(0.0f);
        ASSERT_EQ(r.batches.size(), 1u);
        const auto& start = r.batches[0];
        ASSERT_EQ(start.size(), 2u);
        for (const auto& h : start) {
            EXPECT_LE(h.slot, 1);
            EXPECT_FLOAT_EQ(h.position.z, 30.0f);
        }
        EXPECT_NE(start[0].position.x, start[1].position.x);
        EXPECT_EQ(r.gen->spawnedHurdles.size(), 2u);
        // After the first frame the points ride one spacing ahead.
        for (auto* p : r.points) EXPECT_FLOAT_EQ(p->transform().position().z, 44.0f);
    }
}

TEST(ObstacleGeneratorTest, BatchSlotRules) {
    BatchRig r(3);
    r.step(0.0f);
    // The start row follows rules of its own, so it is dropped, and batch i of the loop is then
    // number i + 1. The next step raises the frame count, so the listener opens a new batch before
    // it touches the back of the emptied list.
    r.batches.clear();
    std::map<int32_t, int> bySlot;
    int staggered = 0;
    for (int i = 0; i < 4000; ++i) {
        const float jellyZ = r.gen->zSpawn + 0.5f;  // one batch every frame
        // Later batches are laid from points already moved up, so this is the depth-0 line. The
        // 4,000 frames last about 67 seconds, short of the three-minute narrowing, so the spacing
        // stays 44 and the deepest setback is 22.
        const float pointZ = jellyZ + r.gen->distanceBTWObstacles;
        r.step(jellyZ);
        ASSERT_EQ(r.batches.size(), static_cast<size_t>(i + 1));
        const auto& batch = r.batches.back();
        const int32_t s = batch.front().slot;
        ++bySlot[s];
        bool deep = false;
        for (const auto& h : batch) {
            ASSERT_EQ(h.slot, s);
            // A gap row sets an obstacle back by 0 or 7.5, a staggered batch
            // by 0 or between 10 and half the spacing.
            const float depth = h.position.z - pointZ;
            // Exact comparison works because 44, 7.5 and the half-unit step are multiples of a
            // half, which a float still holds exactly at the distances reached here, roughly
            // 176,000.
            EXPECT_TRUE(depth == 0.0f || depth == 7.5f || (depth >= 10.0f && depth <= 22.0f)) << depth;
            deep = deep || depth >= 10.0f;
        }
        // A lone piece may also be set back by 10 or more; leaving the loop here keeps it out of
        // the staggered count.
        if (s >= 3) {
            ASSERT_EQ(batch.size(), 1u) << "slot " << s;
            // At point 0, or at point 1 when point 0 is a gap row's free one.
            EXPECT_TRUE(batch[0].position.x == -1.5f || batch[0].position.x == 0.0f);
            continue;
        }
        const bool isStaggered = deep || batch.size() == 3;
        if (s == 2) {
            EXPECT_EQ(batch.size(), 2u) << "slot 2 always leaves its free point empty";
            EXPECT_FALSE(deep);
        }
        staggered += isStaggered;
    }
    // Half of the 4,000 batches force slot 5. If the other 2,000 fall evenly on six slots, each
    // gets about 333 and slot 5 about 2,333, so the floors of 200 and 1,900 leave room for chance.
    // A slot that was not drawn reads as 0 and fails.
    for (int32_t s = 0; s < 6; ++s) EXPECT_GT(bySlot[s], 200) << s;
    EXPECT_GT(bySlot[5], 1900) << "slot 5 is forced half the time";
    EXPECT_GT(staggered, 100);
}

TEST(ObstacleGeneratorTest, SpacingNarrowsAtThreeAndFiveMinutes) {
    BatchRig r;
    r.step(0.0f);
    struct Case {
        float at;
        float spacing;
    };
    // The step above has already run one frame. The cases must stay in rising order, as time only
    // runs forward, and each lies 0.1 s, or six frames, from its threshold to absorb rounding in
    // the sum.
    float elapsed = 1.0f / 60.0f;
    for (const Case c : {Case{179.9f, 44.0f}, Case{180.1f, 26.5f}, Case{299.9f, 26.5f}, Case{300.1f, 21.75f},
                         Case{400.0f, 21.75f}}) {
        while (elapsed < c.at) {
            r.step(-100.0f);  // the jelly stays put: no batches, only time
            elapsed += 1.0f / 60.0f;
        }
        EXPECT_FLOAT_EQ(r.gen->distanceBTWObstacles, c.spacing) << c.at;
        for (auto* p : r.points) EXPECT_FLOAT_EQ(p->transform().position().z, -100.0f + c.spacing);
    }
    // Batches then come at the narrower spacing.
    const size_t before = r.batches.size();
    // With the spacing at 21.75, a step 21 further on is still short of the next batch and one
    // 21.8 further on is past it; at the opening spacing of 44 neither would bring one.
    float z = r.gen->zSpawn + 0.5f;
    r.step(z);
    ASSERT_EQ(r.batches.size(), before + 1);
    r.step(z + 21.0f);
    EXPECT_EQ(r.batches.size(), before + 1);
    r.step(z + 21.8f);
    EXPECT_EQ(r.batches.size(), before + 2);
}

TEST(ObstacleGeneratorTest, RollersAndSideProps) {
    BatchRig r(21);
    r.step(0.0f);
    std::set<float> batchAt;
    const int batches = 2000;
    for (int i = 0; i < batches; ++i) {
        const float z = r.gen->zSpawn + 0.5f;
        // The start row's z of 0 is not recorded, so a roller sent with the start row would fail
        // the lookup below.
        batchAt.insert(z);
        r.step(z);
    }
    const auto rollers = r.named("Roll");
    for (SceneObject* roller : rollers) {
        const glm::vec3 at = roller->transform().position();
        EXPECT_EQ(glm::vec2(at.x, at.y), glm::vec2(1.25f, -0.1f));
        // Looks the float up exactly: taking off 60 must give back the very z the jelly had at
        // that batch.
        EXPECT_TRUE(batchAt.count(at.z - 60.0f)) << "60 ahead of the jelly at its batch";
    }
    // Between 200 and 400 rollers are accepted for 2,000 batches, a tenth to a fifth of them.
    EXPECT_GT(rollers.size(), batches / 10u);
    EXPECT_LT(rollers.size(), batches / 5u);
    int left = 0, right = 0;
    for (const char* n : {"PropA", "PropB"})
        for (SceneObject* p : r.named(n)) {
            const glm::vec3 at = p->transform().position();
            EXPECT_FLOAT_EQ(at.y, 1.7f);
            EXPECT_EQ(std::fabs(at.x), 3.0f);
            (at.x < 0 ? left : right) += 1;
        }
    EXPECT_GT(left, batches / 20);
    EXPECT_GT(right, batches / 20);
    EXPECT_LT(left + right, batches / 4);
}

TEST(ObstacleGeneratorTest, HurdlesKeepClearOfRoadObstaclesInTheirLane) {
    BatchRig r(4);
    // A road generator's obstacles down the middle lane, every 8 units.
    std::vector<glm::vec3> middle;
    // 2,000 obstacles reach z 15,992, while 300 batches about 44 apart cover some 13,200, so the
    // lane stays occupied for the whole test. With one every 8 units, no z is more than 4 from the
    // nearest.
    for (int i = 0; i < 2000; ++i) middle.push_back({0.0f, 0.0f, 8.0f * static_cast<float>(i)});
    r.roadObstaclesAt(middle);
    r.step(0.0f);
    for (int i = 0; i < 300; ++i) r.step(r.gen->zSpawn + 0.5f);
    int sideHurdles = 0;
    // The start row is checked too: at z 30 it is 2 units from the obstacle at 32.
    for (const auto& batch : r.batches)
        for (const auto& h : batch) {
            EXPECT_NE(h.position.x, 0.0f) << "a hurdle at z " << h.position.z << " crowds the middle lane";
            ++sideHurdles;
        }
    EXPECT_GT(sideHurdles, 100) << "the outer lanes still get their hurdles";
    EXPECT_FALSE(r.named("Roll").empty()) << "a roller in the right lane is not held back by the middle lane";
}


TEST(ObstacleGeneratorTest, PiecesAcrossTheRoadKeepClearOfRoadObstaclesInEveryLane) {
    BatchRig r(5);
    registerGameComponents();
    r.piecesAcrossTheRoadInTheLastSlots();
    // A road generator's obstacles down the left lane only, every 8 units.
    std::vector<glm::vec3> left;
    for (int i = 0; i < 2000; ++i) left.push_back({-1.5f, 0.0f, 8.0f * static_cast<float>(i)});
    r.roadObstaclesAt(left);
    r.step(0.0f);
    for (int i = 0; i < 300; ++i) r.step(r.gen->zSpawn + 0.5f);
    int laneHurdles = 0;
    for (const auto& batch : r.batches)
        for (const auto& h : batch) {
            // Every spot of the road lies within 4 units of a left-lane
            // obstacle, so nothing across the road may stand anywhere.
            EXPECT_LT(h.slot, 3) << "a piece across the road at z " << h.position.z << " beside a left-lane obstacle";
            if (h.slot < 3 && h.position.x != -1.5f) ++laneHurdles;
        }
    // The floor is lower than in the middle-lane test because slots 3 to 5, with slot 5 alone
    // forced half the time, must come to nothing here.
    EXPECT_GT(laneHurdles, 20) << "hurdles in the free lanes are still placed";
}

TEST(ObstacleGeneratorTest, PiecesAcrossTheRoadKeepAJumpsGapFromAFullRow) {
    BatchRig r(8);
    registerGameComponents();
    // The jelly's speed setting: 10 units a second, so the gap is 15.
    auto* speed = r.jelly->addComponent<Player>();
    // Only the speed value is wanted; left enabled, the component could move the jelly that step
    // places by hand.
    speed->setEnabled(false);
    speed->forwardSpeed = 500.0f;
    const float gap = 500.0f * 0.02f * ObstacleGenerator::kAcrossGapSeconds;
    r.piecesAcrossTheRoadInTheLastSlots();
    // A road generator's rows across all three lanes every 40 units.
    std::vector<glm::vec3> rows;
    for (int i = 0; i < 400; ++i)
        for (float x : {-1.5f, 0.0f, 1.5f}) rows.push_back({x, 0.0f, 40.0f * static_cast<float>(i)});
    r.roadObstaclesAt(rows);
    r.step(0.0f);
    for (int i = 0; i < 300; ++i) r.step(r.gen->zSpawn + 0.5f);
    int across = 0;
    for (const auto& batch : r.batches)
        for (const auto& h : batch) {
            if (h.slot < 3) continue;
            ++across;
            // Distance to the nearest row, at a multiple of 40. A piece at z 130 rounds to the row
            // at 120 and is 10 away, which fails; one at 140 is 20 away and passes. A gap of 15 on
            // both sides leaves only 10 of each 40 units open to such pieces.
            const float fromRow = std::fabs(h.position.z - 40.0f * std::round(h.position.z / 40.0f));
            EXPECT_GE(fromRow, gap) << "a piece across the road at z " << h.position.z << " right after a full row";
        }
    EXPECT_GT(across, 10) << "pieces across the road still stand between rows";
}

TEST(ObstacleGeneratorTest, ARoadsidePieceReachingIntoAnOuterLaneLeavesALaneOpen) {
    // The road generators' tall obstacles every 8 units in the lanes given;
    // the hurdles and the roadside piece carry obstacle tags as in a run.
    struct Case {
        const char* what;
        std::vector<float> roadLanes;
        bool piecesPlaced;
    };
    // A roadside piece draws its side when it starts, after it was placed, so both sides must
    // leave a lane open. With left and middle taken, drawing the right would close the road, so
    // none may be placed; with only the left taken, the middle or the right stays free.
    const std::vector<Case> cases = {
        {"left and middle lanes taken everywhere", {-1.5f, 0.0f}, false},
        {"left lane taken everywhere", {-1.5f}, true},
        {"open road", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchRig r(6);
        registerGameComponents();
        nlohmann::json doc = {{"Roadside", {{"name", "Roadside"}, {"tag", "Lollipop"}, {"components", {{{"type", "Positioner"}}}}}}};
        const std::array<const char*, 6> slots = {"Tall 0", "Tall 1", "Tall 2", "Tall 3", "Tall 4", "Tall 5"};
        for (const char* n : slots) doc[n] = {{"name", n}, {"tag", "Grill"}};
        ASSERT_TRUE(r.w.engine.templates().loadDocument(doc, "test", "/templates").empty());
        for (size_t slot = 0; slot < 6; ++slot) r.gen->hurdles[slot] = r.w.tmpl(slots[slot]);
        r.gen->sideProps = {r.w.tmpl("Roadside"), r.w.tmpl("PropA")};
        for (float x : c.roadLanes)
            for (int i = 0; i < 6000; ++i) {
                SceneObject& o = r.w.scene().createObject("road obstacle");
                // No road generator lists these obstacles, so their tag is what marks them as part
                // of the road. 6,000 of them reach z 47,992, beyond the 44,000 or so that 1,000
                // batches cover.
                o.setTag("Grill");
                o.transform().setPosition({x, 0.0f, 8.0f * static_cast<float>(i)});
            }
        r.step(0.0f);
        for (int i = 0; i < 1000; ++i) r.step(r.gen->zSpawn + 0.5f);
        r.step(r.gen->zSpawn - 1.0f);  // the last pieces start

        const auto pieces = r.w.scene().findComponents<Positioner>();
        EXPECT_EQ(!pieces.empty(), c.piecesPlaced);
        EXPECT_FALSE(r.named("PropA").empty()) << "plain props stand beside any road";
        // Holds the road obstacles and the generator's own hurdles alike, as both carry this tag;
        // the name tells them apart below.
        const auto tall = r.w.scene().findAllWithTag("Grill");
        int hurdlesBeside = 0;
        for (const Positioner* piece : pieces) {
            const float z = piece->transform().position().z;
            std::array<bool, 3> taken{false, false, false};
            // The piece itself takes an outer lane: side 1 is the left, index 0, and the other
            // side is the right, index 2.
            taken[piece->side() == 1 ? 0 : 2] = true;
            for (const SceneObject* o : tall) {
                const glm::vec3 p = o->transform().position();
                if (std::fabs(p.z - z) > ObstacleGenerator::kCrowdingDistance) continue;
                for (size_t l = 0; l < 3; ++l)
                    if (std::fabs(p.x - (static_cast<float>(l) - 1.0f) * 1.5f) < 1.0f) taken[l] = true;
                if (o->name() != "road obstacle") ++hurdlesBeside;
            }
            EXPECT_FALSE(taken[0] && taken[1] && taken[2]) << "no lane open beside the roadside piece at z " << z;
        }
        if (c.piecesPlaced) {
            EXPECT_GT(hurdlesBeside, 0) << "hurdles still stand beside a roadside piece where a lane stays open";
        }
    }
}

}  // namespace
}  // namespace wobble
