/*
 * Checks how the physics world connects to the rest of the engine: which objects it holds, when it
 * runs within a frame, how shapes are shared, and what happens to components before and after a
 * world exists. The second half feeds it data. Scene files and material files are written to a
 * temporary folder or read from the data folder, then loaded, and the tests look either at the
 * resulting components and assets or at the error texts. A load that fails must leave neither
 * objects nor materials behind.
 */
#include "tests/test_temp.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/physics/physics_module.h"
#include "engine/scene/scene_manager.h"
#include "tests/engine/physics/physics_fixture.h"

namespace wobble::testing {
namespace {

namespace fs = std::filesystem;

using WorldTest = PhysicsTest;

TEST_F(WorldTest, InactiveObjectsAreNotInTheWorld) {
    ground();
    std::vector<SceneObject*> behind;
    for (int i = 0; i < 20; ++i) {
        SceneObject& o = box("Passed", {0.0f, 0.5f, -5.0f - i});
        o.addComponent<BoxCollider>()->setTrigger(true);
        behind.push_back(&o);
    }
    // One ground plus 20 objects with two colliders each, a solid one and a trigger: 1 + 20 * 2 =
    // 41. The counts here are read without a step in between, so joining and leaving must take
    // effect at once.
    EXPECT_EQ(world->collisionObjectCount(), 41u);
    for (SceneObject* o : behind) o->setActive(false);
    EXPECT_EQ(world->collisionObjectCount(), 1u);
    behind.front()->setActive(true);
    // The ground and both colliders of the one object that came back.
    EXPECT_EQ(world->collisionObjectCount(), 3u);
}

TEST_F(WorldTest, EngineFrameRunsOnPhysicsBeforeEachStep) {
    // A body pushed up in every onPhysics exactly cancels gravity only if
    // the push comes before the step.
    struct Hover : Component {
        RigidBody* rb = nullptr;
        void onPhysics() override { rb->addForce({0.0f, 9.81f, 0.0f}, ForceMode::Acceleration); }
    };
    SceneObject& b = box("Drone", {0.0f, 2.0f, 0.0f});
    RigidBody& rb = body(b);
    // The pointer has to be set before the first frame, since onPhysics uses it without a check.
    b.addComponent<Hover>()->rb = &rb;
    for (int i = 0; i < 60; ++i) engine.frame(1.0f / 60.0f);
    // A single step without the push would leave a downward speed that nothing takes away, and the
    // drift over one second would be far above this tolerance.
    EXPECT_NEAR(b.transform().position().y, 2.0f, 1e-3f);

    engine.time().setTimeScale(0.0f);
    b.transform().setPosition({0.0f, 5.0f, 0.0f});
    // With the push gone, any step that still ran would let gravity pull the body below 5.
    rb.getComponent<Hover>()->setEnabled(false);
    for (int i = 0; i < 30; ++i) engine.frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(b.transform().position().y, 5.0f) << "the pause freezes physics";
}

// Colliders of one shape and size share a Bullet shape, scale included;
// anything that changes the shape (size, scale, trigger or solid) gives
// another; with sharing off each has its own.
TEST_F(WorldTest, CollidersAlikeShareOneShape) {
    for (int i = 0; i < 4; ++i) {
        box("Crate", {3.0f * i, 0.0f, 0.0f});
        object("Coin", {3.0f * i, 0.0f, 5.0f}).addComponent<SphereCollider>()->setRadius(0.3f);
    }
    // Four crates share one box and four coins share one sphere.
    EXPECT_EQ(world->shapeCount(), 2u);
    SceneObject& big = box("Big", {0.0f, 0.0f, 9.0f});
    big.transform().setLocalScale(glm::vec3(2.0f));
    SceneObject& trigger = box("Zone", {0.0f, 0.0f, 12.0f});
    // The zone has the crates' size, so being a trigger is all that sets it apart. It adds the
    // fourth shape after crate, coin and the scaled box.
    trigger.getComponent<BoxCollider>()->setTrigger(true);
    SceneObject& sized = box("Sized", {0.0f, 0.0f, 15.0f}, glm::vec3(2.0f));
    EXPECT_EQ(world->shapeCount(), 4u) << "the scaled box and the box of size 2 are alike";
    sized.getComponent<BoxCollider>()->setSize(glm::vec3(1.0f));
    // Steps once so that the resize has taken effect before the count. The total stays at 4
    // because the scaled box still uses the shape of size 2.
    world->step(kStep);
    EXPECT_EQ(world->shapeCount(), 4u) << "resized to a plain crate, it takes the crates' shape";

    world->setShapeSharing(false);
    // Same radius as the coins, so with sharing on the count would have stayed at 4. The shapes
    // already shared stay shared.
    object("Last", {0.0f, 0.0f, 20.0f}).addComponent<SphereCollider>()->setRadius(0.3f);
    EXPECT_EQ(world->shapeCount(), 5u) << "a new collider gets its own shape";
}

// Uses no fixture, because the fixture creates a world at once and this test needs an engine
// without one.
TEST(WorldLifetime, ComponentsWithoutAWorldHaveNoPhysicsAndJoinOneLater) {
    Engine engine;
    SceneObject& o = engine.scene().createObject("Early");
    o.transform().setPosition({0.0f, 3.0f, 0.0f});
    o.addComponent<BoxCollider>();
    auto* rb = o.addComponent<RigidBody>();
    rb->setVelocity({1.0f, 0.0f, 0.0f});
    rb->addForce({5.0f, 0.0f, 0.0f});
    EXPECT_EQ(rb->position(), glm::vec3(0.0f, 3.0f, 0.0f));
    for (int i = 0; i < 10; ++i) engine.frame(0.02f);
    // Neither gravity, the velocity nor the force may move the object while nothing simulates it.
    EXPECT_EQ(o.transform().position(), glm::vec3(0.0f, 3.0f, 0.0f));

    {
        // The constructor registers the world with the engine and the destructor removes it again.
        // The inner block ends its life while the engine and the components are still there.
        PhysicsWorld world(engine);
        EXPECT_EQ(engine.physics(), &world);
        EXPECT_EQ(engine.services().get<PhysicsWorld>(), &world);
        // One second of frames: a fall of about 4.9 takes the object from y = 3 to below zero.
        for (int i = 0; i < 50; ++i) engine.frame(0.02f);
        EXPECT_LT(o.transform().position().y, 0.0f) << "it joined the new world and fell";
        EXPECT_GT(o.transform().position().x, 0.5f) << "with the velocity it was given before";
    }
    EXPECT_EQ(engine.physics(), nullptr);
    EXPECT_EQ(engine.services().get<PhysicsWorld>(), nullptr);
    // The world is gone; the components outlive it quietly.
    o.setActive(false);
    // Switching the object off and on makes its components leave and join with no world to talk
    // to. No expectation follows; it is enough that this and the next frame run through.
    o.setActive(true);
    engine.frame(0.02f);
}

// Loads a scene from text: a fixed ground and one object named Jelly whose components the test
// supplies as JSON.
class SceneDataTest : public PhysicsTest {
protected:
    void SetUp() override {
        // The scene file names components by type, so the types must be registered before a load.
        registerPhysicsComponents();
        auto jelly = std::make_shared<PhysicsMaterial>();
        jelly->name = "Jelly";
        jelly->dynamicFriction = 0.25f;
        // Colliders refer to materials by asset name, so the material has to exist before the
        // scene that mentions it.
        engine.assets().add<PhysicsMaterial>("Jelly", jelly);
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("wobble_physics_scene_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    bool load(const std::string& components, std::vector<std::string>& errors) {
        const fs::path file = dir / "scene.json";
        // The argument is pasted between the brackets of the second object's component list, so it
        // must be comma-separated JSON objects without brackets around them. The stream is a
        // temporary that closes at the end of this statement, so the file is complete before it is
        // loaded.
        std::ofstream(file) << R"({"name": "Test", "objects": [
            {"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
             "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}]},
            {"name": "Jelly", "tag": "Player", "position": [0, 0.5, 0], "scale": 1,
             "components": [)" << components
                            << R"(]}]})";
        return engine.sceneManager().loadSceneFile(file, &errors);
    }

    fs::path dir;
};

TEST_F(SceneDataTest, BodyAndColliderFieldsLoad) {
    std::vector<std::string> errors;
    ASSERT_TRUE(load(R"({"type": "RigidBody", "fields": {"mass": 3, "drag": 0.5, "angularDrag": 200,
                         "useGravity": false, "isKinematic": false, "continuous": true,
                         "constraints": "FreezePositionY|FreezeRotation", "velocity": [0, 0, 4]}},
                     {"type": "BoxCollider", "fields": {"isTrigger": false, "material": "Jelly",
                         "center": [0, 0.25, 0], "size": [0.5, 0.5, 0.5]}},
                     {"type": "SphereCollider", "enabled": false, "fields": {"radius": 0.2, "isTrigger": true}})",
                     errors))
        << (errors.empty() ? "" : errors.front());
    SceneObject* jelly = engine.scene().findByName("Jelly");
    ASSERT_NE(jelly, nullptr);
    auto* rb = jelly->getComponent<RigidBody>();
    auto* box = jelly->getComponent<BoxCollider>();
    // Stops the test here if either is missing, since both pointers are used below.
    ASSERT_TRUE(rb && box);
    EXPECT_FLOAT_EQ(rb->mass(), 3.0f);
    EXPECT_FLOAT_EQ(rb->drag(), 0.5f);
    EXPECT_FLOAT_EQ(rb->angularDrag(), 200.0f);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_EQ(rb->constraints(), FreezePositionY | FreezeRotation);
    // Compares pointers: the collider must hold the registered material itself, not a copy, or
    // later changes to the asset would not reach it.
    EXPECT_EQ(box->material(), engine.assets().find<PhysicsMaterial>("Jelly"));
    EXPECT_EQ(box->center(), glm::vec3(0.0f, 0.25f, 0.0f));
    EXPECT_EQ(box->size(), glm::vec3(0.5f));
    EXPECT_FALSE(jelly->getComponent<SphereCollider>()->enabled());

    steps(50);
    // One second at 4 units per second, decaying at the rate 0.5.
    EXPECT_NEAR(jelly->transform().position().z, 4.0f * (1.0f - std::exp(-0.5f)) / 0.5f, 0.05f)
        << "the loaded velocity and drag act";
    // Gravity is off and y is frozen. The offset centre also puts the box's underside at 0.5 +
    // 0.25 - 0.25 = 0.5, clear of the ground, so no friction disturbs the distance checked above.
    EXPECT_FLOAT_EQ(jelly->transform().position().y, 0.5f);
}

// One row of the table: the components to load and a piece of text the first error must contain,
// either the path to the field or the offending name.
struct BadField {
    const char* components;
    const char* mentions;
};

void PrintTo(const BadField& b, std::ostream* os) { *os << b.mentions; }

class SceneDataErrors : public SceneDataTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(SceneDataErrors, NameTheFieldAndLoadNothing) {
    std::vector<std::string> errors;
    EXPECT_FALSE(load(GetParam().components, errors));
    // Must hold before errors.front() is read.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(GetParam().mentions), std::string::npos) << errors.front();
    EXPECT_EQ(engine.scene().findByName("Jelly"), nullptr);
    // The ground is valid and comes first in the file, yet it must not stay either: one bad field
    // rejects the whole scene.
    EXPECT_EQ(world->collisionObjectCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SceneDataErrors,
    ::testing::Values(BadField{R"({"type": "RigidBody", "fields": {"mass": "heavy"}})", "/fields/mass"},
                      BadField{R"({"type": "RigidBody", "fields": {"weight": 2}})", "unknown field 'weight'"},
                      BadField{R"({"type": "RigidBody", "fields": {"constraints": "FreezeUp"}})", "FreezeUp"},
                      BadField{R"({"type": "BoxCollider", "fields": {"material": "Ice"}})", "unknown asset 'Ice'"},
                      BadField{R"({"type": "BoxCollider", "fields": {"size": [1, 1]}})", "/fields/size"},
                      BadField{R"({"type": "CapsuleCollider", "fields": {"direction": "x"}})", "/fields/direction"}), CaseNumber());

TEST(PhysicsAssets, MaterialsLoadFromTheDataFolder) {
    Engine engine;
    const auto errors = loadPhysicsAssets(engine, WOBBLE_DATA_DIR);
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto slippery = engine.assets().find<PhysicsMaterial>("Slippery");
    auto rough = engine.assets().find<PhysicsMaterial>("Rough");
    auto jelly = engine.assets().find<PhysicsMaterial>("Jelly");
    ASSERT_TRUE(slippery && rough && jelly);
    EXPECT_EQ(slippery->dynamicFriction, 0.0f);
    EXPECT_EQ(rough->dynamicFriction, 2.0f);
    EXPECT_EQ(jelly->name, "Jelly");

    // Loading again keeps the shared objects that colliders hold.
    jelly->dynamicFriction = 2.0f;
    EXPECT_TRUE(loadPhysicsAssets(engine, WOBBLE_DATA_DIR).empty());
    // The same object as before, so colliders that hold it see the reloaded values. The friction
    // changed to 2 above must be back at the file's 0.6, which shows that the reload wrote into
    // it.
    EXPECT_EQ(engine.assets().find<PhysicsMaterial>("Jelly"), jelly);
    EXPECT_FLOAT_EQ(jelly->dynamicFriction, 0.6f);
}

TEST(PhysicsAssets, BadMaterialFileReportsAndAddsNothing) {
    const fs::path dir = fs::temp_directory_path() / ("wobble_physics_assets_" + std::to_string(::getpid()));
    fs::create_directories(dir / "physics");
    // One valid material next to one with two faults, a wrong type and an unknown key. Both faults
    // must be reported from a single load, and the valid material must be held back too.
    std::ofstream(dir / "physics" / "materials.json")
        << R"({"materials": {"Good": {"dynamicFriction": 1}, "Bad": {"dynamicFriction": "lots", "grip": 1}}})";
    Engine engine;
    const auto errors = loadPhysicsAssets(engine, dir);
    // Removed before the checks, so a failed assertion leaves no folder behind. It also sets up
    // the last check, which loads again with the file gone.
    fs::remove_all(dir);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("/materials/Bad/dynamicFriction"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("unknown key 'grip'"), std::string::npos) << errors[1];
    EXPECT_EQ(engine.assets().find<PhysicsMaterial>("Good"), nullptr);
    EXPECT_FALSE(loadPhysicsAssets(engine, dir).empty()) << "a missing file is an error too";
}

}  // namespace
}  // namespace wobble::testing
