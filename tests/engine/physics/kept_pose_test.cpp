#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_internal.h"

namespace wobble {
namespace {

// A chain root > middle > leaf, and the leaf's pose kept once.
class KeptPoseTest : public ::testing::Test {
protected:
    Engine engine;
    Transform& root = engine.scene().createObject("Root").transform();
    Transform& middle = engine.scene().createObject("Middle").transform();
    Transform& leaf = engine.scene().createObject("Leaf").transform();
    KeptPose kept;
    // Stands in for the kept pose: seen again only if nothing was worked out.
    const Pose marker{glm::vec3(-7.0f), glm::quat(1, 0, 0, 0), glm::vec3(3.0f)};

    void SetUp() override {
        root.setLocalPosition({1, 2, 3});
        middle.setParent(&root, false);
        middle.setLocalEulerAngles({0, 90, 0});
        leaf.setParent(&middle, false);
        leaf.setLocalPosition({0, 0, 2});
        ASSERT_EQ(kept.of(leaf), worldPose(leaf));
        kept.pose = marker;
    }
};

TEST_F(KeptPoseTest, AnUnmovedChainGivesTheKeptPoseWithoutWorkingItOut) {
    EXPECT_EQ(kept.of(leaf), marker);
    // The same values written again are no change either.
    leaf.setLocalPosition(leaf.localPosition());
    root.setLocalScale(root.localScale());
    EXPECT_EQ(kept.of(leaf), marker);
    EXPECT_TRUE(kept.holds(leaf));
}

TEST_F(KeptPoseTest, ARootIsKeptLikeAChild) {
    KeptPose rootKept;
    ASSERT_EQ(rootKept.of(root), worldPose(root));
    rootKept.pose = marker;
    EXPECT_EQ(rootKept.of(root), marker);
    root.setLocalPosition({4, 5, 6});
    EXPECT_FALSE(rootKept.holds(root));
    EXPECT_EQ(rootKept.of(root), worldPose(root));
}

TEST_F(KeptPoseTest, AnyChangeUpTheChainWorksThePoseOutAgain) {
    const std::function<void()> changes[] = {
        [&] { leaf.setLocalPosition({0, 1, 2}); },
        [&] { middle.setLocalPosition({5, 0, 0}); },
        [&] { root.setLocalScale(glm::vec3(2.0f)); },
        [&] { root.setRotation(Transform::fromEuler({0, 0, 30})); },
        [&] { middle.setParent(nullptr, false); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_FALSE(kept.holds(leaf));
        const Pose now = kept.of(leaf);
        EXPECT_NE(now, marker);
        EXPECT_EQ(now, worldPose(leaf));
        kept.pose = marker;
    }
}

// A transform that only turns keeps its world position and scale: only the
// rotation is worked out again, and the pose is still worldPose's to the bit,
// under a turned and scaled parent as under none.
TEST_F(KeptPoseTest, ATurnOfItsOwnGivesWorldPosesValuesBitForBit) {
    root.setLocalScale({1.5f, 0.75f, 2.0f});
    root.setLocalEulerAngles({10, 20, 30});
    for (Transform* t : {&leaf, &root}) {
        KeptPose spun;
        spun.of(*t);
        for (int i = 1; i <= 40; ++i) {
            t->setLocalEulerAngles({3.7f * i, 11.3f * i, -5.1f * i});
            const Pose now = spun.of(*t);
            const Pose expected = worldPose(*t);
            EXPECT_EQ(std::memcmp(&now.position, &expected.position, sizeof(glm::vec3)), 0) << i;
            EXPECT_EQ(std::memcmp(&now.rotation, &expected.rotation, sizeof(glm::quat)), 0) << i;
            EXPECT_EQ(std::memcmp(&now.scale, &expected.scale, sizeof(glm::vec3)), 0) << i;
        }
    }
}

TEST_F(KeptPoseTest, ATurnWithAnyOtherChangeWorksThePoseOutAgain) {
    const std::function<void()> changes[] = {
        [&] { leaf.setLocalPosition({0, 1, 2}); },
        [&] { leaf.setLocalScale(glm::vec3(2.0f)); },
        [&] { middle.setLocalPosition({5, 0, 0}); },
        [&] { leaf.setParent(&root, false); },
    };
    for (const auto& change : changes) {
        leaf.setLocalEulerAngles(leaf.localEulerAngles() + glm::vec3(0, 15, 0));
        change();
        const Pose now = kept.of(leaf);
        EXPECT_NE(now.position, marker.position);
        EXPECT_EQ(now, worldPose(leaf));
        kept.pose = marker;
    }
}

}  // namespace
}  // namespace wobble
