#include "game/track/tile_manager.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <map>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

struct Placed {
    std::string set;
    std::string name;
    float z;
};

// A manager with three small sets whose lengths differ from each other and
// from numberOfTiles, and a bare jelly object whose z drives the layings.
struct TileRig {
    testing::World w;
    SceneObject* jelly = nullptr;
    SceneObject* managerObject = nullptr;
    TileManager* manager = nullptr;
    std::vector<Placed> placed;

    const std::map<std::string, std::vector<std::string>> sets{
        {"road", {"R0", "R1", "R2"}}, {"lollipops", {"L0", "L1"}}, {"houses", {"H0", "H1", "H2", "H3"}}};

    explicit TileRig(uint64_t seed, glm::vec3 jellyAt = {0, 0, -1000}) {
        w.engine.random().setSeed(seed);
        w.plainTemplates({"R0", "R1", "R2", "L0", "L1", "H0", "H1", "H2", "H3"});
        jelly = &w.scene().createObject("jelly");
        jelly->transform().setPosition(jellyAt);
        managerObject = &w.dormant("tiles");
        manager = managerObject->addComponent<TileManager>();
        for (const auto& n : sets.at("road")) manager->tileTemplates.push_back(w.tmpl(n));
        for (const auto& n : sets.at("lollipops")) manager->lollipops.push_back(w.tmpl(n));
        for (const auto& n : sets.at("houses")) manager->houses.push_back(w.tmpl(n));
        manager->playerTransform = jelly;
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& f) {
            if (type == "tilePlaced") placed.push_back({f["set"], f["template"], f["z"]});
        });
    }
    void start() {
        managerObject->setActive(true);
        w.frames(1);
    }
};

TEST(TileManagerTest, StartLaysTheDrawnSetFromEntryZeroAt20Then30Apart) {
    // Over seeds every set is drawn at the start. The plain road always
    // fills numberOfTiles (5, not its 3 entries), the others their own
    // length; entry 0 comes first and the rest are drawn, so some starts
    // are out of array order.
    std::map<std::string, int> startsOf;
    int outOfOrder = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        TileRig r(seed);
        r.start();
        ASSERT_FALSE(r.placed.empty());
        const std::string set = r.placed.front().set;
        const auto& names = r.sets.at(set);
        ++startsOf[set];
        const size_t expected = set == "road" ? 5u : names.size();
        ASSERT_EQ(r.placed.size(), expected) << "seed " << seed << " set " << set;
        EXPECT_EQ(r.manager->activeTiles.size(), expected);
        EXPECT_EQ(r.placed.front().name, names.front());
        bool inOrder = true;
        for (size_t i = 0; i < r.placed.size(); ++i) {
            EXPECT_EQ(r.placed[i].set, set);
            EXPECT_FLOAT_EQ(r.placed[i].z, 20.0f + 30.0f * static_cast<float>(i));
            const SceneObject* tile = r.manager->activeTiles[i].get();
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->name(), r.placed[i].name);
            EXPECT_EQ(tile->transform().position(), glm::vec3(0.0f, 0.0f, r.placed[i].z));
            inOrder = inOrder && (i >= names.size() || r.placed[i].name == names[i]);
        }
        outOfOrder += !inOrder;
        EXPECT_FLOAT_EQ(r.manager->zSpawn, 20.0f + 30.0f * static_cast<float>(expected));
    }
    EXPECT_EQ(startsOf.size(), 3u);
    EXPECT_GT(outOfOrder, 0);
}

TEST(TileManagerTest, PlayLaysWholeSetsInArrayOrderOnlyWhenTheRoadAheadIsShort) {
    for (uint64_t seed : {3u, 8u, 21u}) {
        TileRig r(seed, {0, 0, 0});
        r.start();
        // Walk the jelly forward and watch every frame: a laying only starts
        // when less than 150 - 10 of road remains ahead, and at the end of a
        // frame the road ahead is never short.
        std::vector<size_t> layingStarts;
        for (int frame = 0; frame < 600; ++frame) {
            const float before = r.manager->zSpawn;
            const size_t count = r.placed.size();
            r.jelly->transform().setPosition({0, 0, static_cast<float>(frame) * 2.0f});
            r.w.frames(1);
            const float z = r.jelly->transform().position().z;
            if (r.placed.size() > count) {
                EXPECT_GT(z - 10.0f, before - 150.0f) << "seed " << seed << " frame " << frame;
                layingStarts.push_back(count);
            }
            EXPECT_LE(z - 10.0f, r.manager->zSpawn - 150.0f) << "seed " << seed << " frame " << frame;
        }
        ASSERT_GT(layingStarts.size(), 10u);
        // After the start, the placements are whole sets one after another,
        // each in array order, and the chain never skips or repeats a z.
        size_t i = r.placed.front().set == "road" ? 5u : r.sets.at(r.placed.front().set).size();
        while (i < r.placed.size()) {
            const auto& names = r.sets.at(r.placed[i].set);
            ASSERT_LE(i + names.size(), r.placed.size());
            for (size_t k = 0; k < names.size(); ++k) {
                EXPECT_EQ(r.placed[i + k].set, r.placed[i].set);
                EXPECT_EQ(r.placed[i + k].name, names[k]) << "seed " << seed << " at " << i + k;
            }
            i += names.size();
        }
        for (size_t k = 0; k < r.placed.size(); ++k)
            EXPECT_FLOAT_EQ(r.placed[k].z, 20.0f + 30.0f * static_cast<float>(k));
    }
}

TEST(TileManagerTest, RotatedManagerLaysAlongItsForwardButComparesTheJellysZ) {
    TileRig r(5, {5000, 0, 0});
    const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    r.managerObject->transform().setRotation(turned);
    r.start();
    r.w.frames(10);
    // Far ahead along the chain, but not along z: once the road ahead of
    // z 0 is long enough, nothing more is laid.
    const float settled = r.manager->zSpawn;
    r.w.frames(10);
    EXPECT_FLOAT_EQ(r.manager->zSpawn, settled);
    EXPECT_LE(settled, 140.0f + 150.0f);
    const size_t atStart = r.placed.size();
    ASSERT_EQ(r.manager->activeTiles.size(), atStart);
    for (size_t i = 0; i < atStart; ++i) {
        const Transform& t = r.manager->activeTiles[i]->transform();
        const glm::vec3 expected = glm::normalize(turned * glm::vec3(0, 0, 1)) * (20.0f + 30.0f * static_cast<float>(i));
        EXPECT_NEAR(glm::distance(t.position(), expected), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::abs(glm::dot(t.rotation(), turned)), 1.0f, 1e-5f);
    }
    // Along z the same distance does make the road short.
    r.jelly->transform().setPosition({0, 0, r.manager->zSpawn});
    r.w.frames(1);
    EXPECT_GT(r.placed.size(), atStart);
    EXPECT_NEAR(r.manager->activeTiles.back()->transform().position().z, 0.0f, 1e-3f);
}

TEST(TileManagerTest, DeleteTileRemovesTheOldestAndIgnoresAnEmptyList) {
    TileRig r(2);
    r.manager->DeleteTile();  // nothing placed yet
    r.start();
    const Ref<SceneObject> oldest = r.manager->activeTiles.front();
    const size_t count = r.manager->activeTiles.size();
    r.manager->DeleteTile();
    r.w.frames(1);
    EXPECT_FALSE(oldest);
    EXPECT_EQ(r.manager->activeTiles.size(), count - 1);
}

TEST(EnableGroundTest, OnlyTheJellySwapsTheGrounds) {
    struct Case {
        std::string tag;
        bool swaps;
    };
    for (const Case& c : {Case{"Player", true}, Case{"Coin", false}, Case{"Ground", false}, Case{"", false}}) {
        testing::World w;
        SceneObject& from = w.scene().createObject("from");
        SceneObject& to = w.scene().createObject("to");
        to.setActive(false);
        SceneObject& trigger = w.scene().createObject("trigger");
        auto* enable = trigger.addComponent<EnableGround>();
        enable->ground = &from;
        enable->ground1 = &to;
        SceneObject& visitor = w.scene().createObject("visitor");
        visitor.setTag(c.tag);
        enable->onTriggerBegin(visitor);
        EXPECT_EQ(from.activeSelf(), !c.swaps) << c.tag;
        EXPECT_EQ(to.activeSelf(), c.swaps) << c.tag;
    }
}

}  // namespace
}  // namespace wobble
