/*
 * Breaks an object into physical pieces and checks the pieces, the hidden original and the way
 * back to a whole object. The fixture builds a floating box with a RigidBody and a Fracture in a
 * real PhysicsWorld. Tests then break it either by calling fracture() directly or by driving it
 * into a tagged wall. The pieces hang under a separate root object, which the helpers look up by
 * name, and destroyed objects leave the scene only when a frame runs.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <memory>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/effects.h"
#include "engine/present/present_module.h"
#include "engine/present/render.h"

namespace wobble {
namespace {

struct FractureTest : ::testing::Test {
    Engine engine;
    std::unique_ptr<PhysicsWorld> world;
    SceneObject* jelly = nullptr;
    RigidBody* body = nullptr;
    Fracture* fracture = nullptr;
    const glm::vec3 start{0.0f, 1.0f, 5.0f};

    void SetUp() override {
        registerPhysicsComponents();
        registerPresentComponents();
        world = std::make_unique<PhysicsWorld>(engine);
        engine.setPhysics(world.get());
        jelly = &engine.scene().createObject("Jelly");
        jelly->setTag("Player");
        jelly->transform().setPosition(start);
        body = jelly->addComponent<RigidBody>();
        // Without gravity the body stays at start until a test moves it, and its flight towards
        // the wall is straight.
        body->setUseGravity(false);
        jelly->addComponent<BoxCollider>();
        fracture = jelly->addComponent<Fracture>();
        fracture->pieces = 8;
        fracture->breakTags = {"Cutter", "Grill"};
    }
    // Members are destroyed in reverse order, so the world would go before the engine. Clearing
    // the scene first lets the bodies and colliders go while their world still exists, and the
    // engine then drops its raw pointer to it.
    void TearDown() override {
        engine.scene().clear();
        engine.setPhysics(nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0f / 60.0f);
    }
    int rootsNamed(const std::string& name) {
        int n = 0;
        // Counts duplicates, which findByName cannot show, and skips objects already marked for
        // destruction but not yet removed.
        for (SceneObject* r : engine.scene().roots())
            if (r->name() == name && !r->destroyRequested()) ++n;
        return n;
    }
    std::vector<SceneObject*> pieces() {
        std::vector<SceneObject*> out;
        // The root is called Player_root although the object itself is named Jelly. Without a root
        // the list is empty.
        if (SceneObject* root = engine.scene().findByName("Player_root"))
            for (Transform* t : root->transform().children()) out.push_back(&t->object());
        return out;
    }
};

TEST_F(FractureTest, BreakingHidesTheObjectAndFlingsBoxPiecesOutward) {
    frames(1);
    fracture->fracture();
    EXPECT_FALSE(jelly->activeSelf());
    EXPECT_TRUE(fracture->broken());
    SceneObject* root = engine.scene().findByName("Player_root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->transform().position(), start);
    auto parts = pieces();
    ASSERT_EQ(parts.size(), 8u);
    std::vector<glm::vec3> before;
    for (SceneObject* p : parts) {
        auto* mesh = p->getComponent<MeshRenderer>();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->mesh, "box");
        EXPECT_EQ(mesh->color, fracture->pieceColor);
        EXPECT_NE(p->getComponent<RigidBody>(), nullptr);
        EXPECT_NE(p->getComponent<BoxCollider>(), nullptr);
        EXPECT_LT(glm::distance(p->transform().position(), start), 1.0f) << "pieces start inside the object";
        before.push_back(p->transform().position());
    }
    frames(30);
    for (size_t i = 0; i < parts.size(); ++i) {
        const float away = glm::distance(parts[i]->transform().position(), start);
        // Pieces start at different distances from the centre, so each is measured against its own
        // start. In half a second it must gain more than 0.3.
        const float was = glm::distance(before[i], start);
        EXPECT_GT(away, was + 0.3f) << "piece " << i << " did not fly out";
    }
    // A second break while already broken must do nothing, so there is still one root.
    fracture->fracture();
    EXPECT_EQ(rootsNamed("Player_root"), 1) << "a broken object breaks once";
}

TEST_F(FractureTest, GravityFlagReachesPiecesMadeBeforeAndAfterIt) {
    // Set while no pieces exist, so the flag has to be remembered and applied when they are made.
    // The later call must reach bodies that are already flying.
    fracture->setGravity(false);
    fracture->fracture();
    for (SceneObject* p : pieces()) EXPECT_FALSE(p->getComponent<RigidBody>()->useGravity());
    fracture->setGravity(true);
    for (SceneObject* p : pieces()) EXPECT_TRUE(p->getComponent<RigidBody>()->useGravity());
    frames(60);
    for (SceneObject* p : pieces()) EXPECT_LT(p->getComponent<RigidBody>()->velocity().y, 0.0f);
}

TEST_F(FractureTest, ResetRemovesThePiecesAndBringsTheObjectBackWhole) {
    fracture->fracture();
    frames(5);
    fracture->reset();
    EXPECT_TRUE(jelly->activeInHierarchy());
    EXPECT_FALSE(fracture->broken());
    EXPECT_EQ(engine.scene().findByName("Player_root"), nullptr) << "gone from view at once";
    // The name lookup is empty straight after reset(), but the reference to the root is checked
    // only after a frame has finished the destruction.
    frames(1);
    EXPECT_FALSE(fracture->piecesRoot());
    EXPECT_EQ(rootsNamed("Player_root"), 0);
    // Whole again, it can break again.
    fracture->fracture();
    EXPECT_EQ(pieces().size(), 8u);
}

TEST_F(FractureTest, ResetAfterTheGameDestroyedThePiecesByName) {
    fracture->fracture();
    // The root is removed behind the component's back, so reset() finds nothing to destroy and
    // must still show the object. The second reset() acts on an object that is already whole.
    engine.scene().destroy(*engine.scene().findByName("Player_root"));
    frames(1);
    fracture->reset();
    EXPECT_TRUE(jelly->activeInHierarchy());
    fracture->reset();
    EXPECT_TRUE(jelly->activeInHierarchy());
}

struct ContactCase {
    const char* tag;
    bool trigger;
    bool breaks;
};

// FractureTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class FractureContacts : public FractureTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(FractureContacts, OnlyListedTagsBreakIt) {
    SceneObject& wall = engine.scene().createObject("Wall");
    wall.setTag(GetParam().tag);
    wall.transform().setPosition(start + glm::vec3(0.0f, 0.0f, 3.0f));
    wall.addComponent<BoxCollider>()->setTrigger(GetParam().trigger);
    frames(1);
    // At 10 units a second, 30 frames cover 5 units, enough to reach a wall centred 3 units ahead.
    body->setVelocity({0.0f, 0.0f, 10.0f});
    frames(30);
    EXPECT_EQ(fracture->broken(), GetParam().breaks);
    EXPECT_EQ(jelly->activeSelf(), !GetParam().breaks);
    EXPECT_EQ(rootsNamed("Player_root"), GetParam().breaks ? 1 : 0);
}

// One listed tag comes as a trigger and the other as a solid collider, so both kinds of contact
// must break the object. The unlisted tags repeat both kinds and must leave it whole.
INSTANTIATE_TEST_SUITE_P(Tags, FractureContacts,
                         ::testing::Values(ContactCase{"Cutter", true, true}, ContactCase{"Grill", false, true},
                                           ContactCase{"Coin", true, false}, ContactCase{"Untagged", false, false}), CaseNumber());

}  // namespace
}  // namespace wobble
