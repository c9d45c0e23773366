/*
 * Checks how a rigid body moves: constraints, gravity, kinematic motion, teleports, drag, force
 * modes, friction, fast motion and the shapes it rests on. Most tests drop or push an object, step
 * the world a known time and compare the result with a value worked out by hand, within a
 * tolerance that covers stepping and contact error. Tests that compare several runs build a fresh
 * engine and world for each run instead of using the fixture's, so nothing carries over between
 * them. In those, the engine is declared before the world, so the world is destroyed first.
 */
#include "tests/test_temp.h"
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "tests/engine/physics/physics_fixture.h"

namespace wobble::testing {
namespace {

using RigidBodyTest = PhysicsTest;

// One row of the table: the flags to set, and which position axes and whether the rotation must
// then stay put.
struct Freeze {
    int32_t flags;
    glm::bvec3 positionHeld;
    bool rotationHeld;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Freeze& f, std::ostream* os) { *os << "flags " << f.flags; }

class FrozenAxes : public PhysicsTest, public ::testing::WithParamInterface<Freeze> {};

TEST_P(FrozenAxes, HoldWhatIsFrozenUnderGravityAndVelocity) {
    SceneObject& b = box("Piece", {1.0f, 5.0f, 2.0f});
    RigidBody& rb = body(b);
    rb.setVelocity({3.0f, 4.0f, 5.0f});
    rb.setAngularVelocity({1.0f, 2.0f, 3.0f});
    // Set after the velocities on purpose: a held axis must also lose the speed it already has,
    // which the zero velocity expected below confirms.
    rb.setConstraints(GetParam().flags);
    const glm::vec3 start = b.transform().position();
    const glm::quat startRotation = b.transform().rotation();

    steps(50);
    // Pushes all three axes halfway through, so the hold is tried against a sudden impulse as well
    // as against gravity.
    rb.addForce({100.0f, 100.0f, 100.0f}, ForceMode::Impulse);
    steps(10);

    const glm::vec3 p = b.transform().position();
    for (int axis = 0; axis < 3; ++axis) {
        if (GetParam().positionHeld[axis]) {
            EXPECT_FLOAT_EQ(p[axis], start[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(rb.velocity()[axis], 0.0f) << "axis " << axis;
        } else {
            EXPECT_GT(std::fabs(p[axis] - start[axis]), 0.5f) << "axis " << axis;
        }
    }
    // For unit quaternions the dot product is the cosine of half the angle between them, and fabs
    // is needed because q and -q are the same rotation. The limit 0.99 below therefore asks for a
    // turn of more than about 16 degrees.
    const float turn = std::fabs(glm::dot(b.transform().rotation(), startRotation));
    if (GetParam().rotationHeld) {
        EXPECT_NEAR(turn, 1.0f, 1e-6f);
    } else {
        EXPECT_LT(turn, 0.99f);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, FrozenAxes,
                         ::testing::Values(Freeze{FreezeAll, {true, true, true}, true},
                                           Freeze{FreezePositionY, {false, true, false}, false},
                                           Freeze{FreezePosition | FreezeRotation, {true, true, true}, true},
                                           Freeze{FreezeRotation, {false, false, false}, true}), CaseNumber());

TEST_F(RigidBodyTest, GravityOffKeepsItsHeightAndOnAgainItFalls) {
    SceneObject& b = box("Floater", {0.0f, 4.0f, 0.0f});
    RigidBody& rb = body(b);
    rb.setUseGravity(false);
    steps(100);
    // Two seconds without gravity. Nothing lies below this box, so the fall that follows is not
    // cut short.
    EXPECT_FLOAT_EQ(b.transform().position().y, 4.0f);

    rb.setUseGravity(true);
    // The formula gives 4 - 4.905 = -0.905. Updating velocity before position falls 0.5 * 9.81 *
    // 1.02 = 5.00 in 50 steps, about 0.1 further, which the tolerance of 0.15 allows.
    steps(50);
    // One second of free fall: about g / 2.
    EXPECT_NEAR(b.transform().position().y, 4.0f - 0.5f * 9.81f, 0.15f);
    EXPECT_EQ(world->gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
}

TEST_F(RigidBodyTest, KinematicFollowsItsTransformUntilReleased) {
    ground();
    SceneObject& piece = box("Slice", {0.0f, 3.0f, 0.0f});
    RigidBody& rb = body(piece);
    rb.setKinematic(true);
    steps(30);
    EXPECT_FLOAT_EQ(piece.transform().position().y, 3.0f) << "no gravity on a kinematic body";

    // One unit within a single step of 0.02 s is a speed of 50.
    piece.transform().setPosition({0.0f, 3.0f, 1.0f});
    steps(1);
    EXPECT_NEAR(rb.velocity().z, 1.0f / kStep, 1.0f) << "its velocity comes from its motion";

    // Released straight after that jump. The z check below would fail if the body kept its derived
    // speed of 50, since it would slide far from z = 1.
    rb.setKinematic(false);
    steps(100);
    EXPECT_NEAR(piece.transform().position().y, 0.5f, 0.03f) << "physics took it over";
    EXPECT_NEAR(piece.transform().position().z, 1.0f, 0.05f);
}

TEST_F(RigidBodyTest, PositionSetDirectlySticksAndTheVelocityCarriesOn) {
    SceneObject& b = box("Jelly", {0.0f, 1.0f, 0.0f});
    RigidBody& rb = body(b);
    rb.setUseGravity(false);
    rb.setVelocity({0.0f, 0.0f, 10.0f});
    steps(5);

    rb.setPosition({-1.5f, 2.0f, 3.0f});
    // Read before any step: the Transform has to show the new place at once.
    EXPECT_EQ(b.transform().position(), glm::vec3(-1.5f, 2.0f, 3.0f));
    steps(1);
    EXPECT_NEAR(rb.position().x, -1.5f, 1e-5f);
    EXPECT_NEAR(rb.position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(rb.position().z, 3.0f + 10.0f * kStep, 1e-4f);
    // The second step matters because a stale position kept from before the move could reappear
    // later than the first one. At speed 10 each step adds 0.2, so z goes 3.2, then 3.4.
    steps(1);
    EXPECT_NEAR(rb.position().z, 3.0f + 20.0f * kStep, 1e-4f) << "no snap back";

    // Moving the Transform itself teleports the body just the same.
    b.transform().setPosition({1.5f, 2.0f, 0.0f});
    steps(1);
    EXPECT_NEAR(b.transform().position().x, 1.5f, 1e-5f);
    EXPECT_NEAR(b.transform().position().z, 10.0f * kStep, 1e-4f);
}

TEST_F(RigidBodyTest, DragSlowsTheSameAtAnyStepLength) {
    // Compares with the exact decay 10 * e^-1 = 3.68. Scaling by (1 - drag * dt) each step would
    // give 10 * 0.98^50 = 3.64 at the longest step, outside the tolerance of 0.01.
    for (float dt : {0.02f, 0.01f, 0.005f}) {
        Engine e;
        PhysicsWorld w(e);
        SceneObject& o = e.scene().createObject("Puck");
        o.addComponent<SphereCollider>();
        auto* rb = o.addComponent<RigidBody>();
        rb->setUseGravity(false);
        rb->setDrag(1.0f);
        rb->setVelocity({10.0f, 0.0f, 0.0f});
        // Rounded, since 1.0f / dt may land just under a whole number and a plain cast would then
        // drop a step. The counts are 50, 100 and 200.
        const int n = static_cast<int>(std::lround(1.0f / dt));
        for (int i = 0; i < n; ++i) w.step(dt);
        EXPECT_NEAR(rb->velocity().x, 10.0f * std::exp(-1.0f), 0.01f) << "step " << dt;
    }
}

// One row of the table: the mode, how many times the push is repeated, and the speed along x it
// must lead to.
struct Push {
    ForceMode mode;
    int steps;
    float expectedSpeed;  // after the steps, for a push of 4 on a mass of 2
};

void PrintTo(const Push& p, std::ostream* os) { *os << "mode " << static_cast<int>(p.mode); }

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<Push> {};

TEST_P(ForceModes, ChangeTheVelocityAsTheirModeSays) {
    SceneObject& b = box("Cart", {0.0f, 5.0f, 0.0f});
    RigidBody& rb = body(b);
    rb.setUseGravity(false);
    rb.setMass(2.0f);
    steps(1);
    for (int i = 0; i < GetParam().steps; ++i) {
        // Applied before the step and repeated in each round, because a continuous force does not
        // last beyond one step. Over one second a Force of 4 on mass 2 gives 4 / 2 * 1 = 2, while
        // an Acceleration of 4 ignores the mass and gives 4.
        rb.addForce({4.0f, 0.0f, 0.0f}, GetParam().mode);
        steps(1);
    }
    EXPECT_NEAR(rb.velocity().x, GetParam().expectedSpeed, 1e-3f);
}

// A force acts for one step and is applied again each step: 50 steps make
// one second. Impulses and velocity changes act at once.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModes,
                         ::testing::Values(Push{ForceMode::Force, 50, 4.0f / 2.0f},
                                           Push{ForceMode::Acceleration, 50, 4.0f},
                                           Push{ForceMode::Impulse, 1, 4.0f / 2.0f},
                                           Push{ForceMode::VelocityChange, 1, 4.0f}), CaseNumber());

TEST_F(RigidBodyTest, RoughMaterialStopsASlideSoonerThanASlipperyOne) {
    // Returns how far the box slides along z in three seconds from a start speed of 8. Only the
    // box's friction varies; the floor keeps a default material.
    auto slideDistance = [](float friction, bool roughenMidway) {
        Engine e;
        PhysicsWorld w(e);
        auto floorMaterial = std::make_shared<PhysicsMaterial>();
        auto jellyMaterial = std::make_shared<PhysicsMaterial>();
        jellyMaterial->staticFriction = jellyMaterial->dynamicFriction = friction;
        SceneObject& g = e.scene().createObject("Ground");
        g.transform().setPosition({0.0f, -0.5f, 0.0f});
        auto* gb = g.addComponent<BoxCollider>();
        gb->setSize({10.0f, 1.0f, 100.0f});
        gb->setMaterial(floorMaterial);
        SceneObject& j = e.scene().createObject("Jelly");
        j.transform().setPosition({0.0f, 0.5f, -40.0f});
        j.addComponent<BoxCollider>()->setMaterial(jellyMaterial);
        auto* rb = j.addComponent<RigidBody>();
        // Lets the box settle on the floor before the slide starts.
        for (int i = 0; i < 10; ++i) w.step(0.02f);
        rb->setVelocity({0.0f, 0.0f, 8.0f});
        for (int i = 0; i < 150; ++i) {
            // Changes the material through the shared pointer after 0.2 s, with no call to the
            // collider. By then the box has covered about 1.6 units, well under the limit of half
            // the slippery distance.
            if (roughenMidway && i == 10) jellyMaterial->dynamicFriction = 2.0f;
            w.step(0.02f);
        }
        // The start was z = -40. Without friction the box covers 8 * 3 = 24 and ends at -16, still
        // on the floor, which reaches from -50 to 50.
        return j.transform().position().z + 40.0f;
    };
    const float slippery = slideDistance(0.0f, false);
    const float rough = slideDistance(2.0f, false);
    EXPECT_NEAR(slippery, 8.0f * 150 * 0.02f, 0.1f) << "no friction: it keeps its speed";
    EXPECT_LT(rough, 0.5f * slippery);
    EXPECT_LT(slideDistance(0.0f, true), 0.5f * slippery) << "a material changed at run time acts at once";
}

TEST_F(RigidBodyTest, FastBodyDoesNotPassThroughAThinWall) {
    // A small ball at the jelly's top speed moves further per step than the
    // wall and ball are thick together.
    auto passes = [](bool continuous, float startZ) {
        Engine e;
        PhysicsWorld w(e);
        SceneObject& wall = e.scene().createObject("Wall");
        wall.transform().setPosition({0.0f, 0.0f, 5.0f});
        wall.addComponent<BoxCollider>()->setSize({4.0f, 4.0f, 0.2f});
        SceneObject& ball = e.scene().createObject("Ball");
        ball.transform().setPosition({0.0f, 0.0f, startZ});
        ball.addComponent<SphereCollider>()->setRadius(0.05f);
        auto* rb = ball.addComponent<RigidBody>();
        rb->setUseGravity(false);
        rb->setContinuousDetection(continuous);
        rb->setVelocity({0.0f, 0.0f, 17.0f});
        for (int i = 0; i < 40; ++i) w.step(0.02f);
        return ball.transform().position().z > 5.0f;
    };
    int tunnelled = 0;
    for (int k = 0; k < 10; ++k) {
        // Ten starts 0.034 apart spread over one step length of 0.34. Ball and wall overlap for
        // centres from 4.85 to 5.15; from start 0.068 the unhindered steps land at 4.828 and
        // 5.168, on either side of that range.
        const float start = 0.034f * static_cast<float>(k);
        EXPECT_FALSE(passes(true, start)) << "start " << start;
        tunnelled += passes(false, start) ? 1 : 0;
    }
    EXPECT_GT(tunnelled, 0) << "without continuous detection some starts tunnel, so the case is real";
}

TEST_F(RigidBodyTest, TransformScaleScalesTheShape) {
    ground();
    SceneObject& big = box("Big", {-3.0f, 3.0f, 0.0f});
    big.transform().setLocalScale(glm::vec3(2.0f));
    body(big);
    SceneObject& ball = object("Ball", {3.0f, 3.0f, 0.0f});
    ball.addComponent<SphereCollider>()->setRadius(0.5f);
    // Uneven on purpose: the radius must become 0.5 * 3 = 1.5, not 0.5.
    ball.transform().setLocalScale({1.0f, 3.0f, 1.0f});
    body(ball).setConstraints(FreezeRotation);
    steps(100);
    EXPECT_NEAR(big.transform().position().y, 1.0f, 0.03f);
    EXPECT_NEAR(ball.transform().position().y, 1.5f, 0.03f) << "a sphere grows with its largest axis";

    // By now the box has come to rest at y = 1. To reach 0.5 it needs the smaller shape and must
    // also move again, so a body left asleep would fail here.
    big.transform().setLocalScale(glm::vec3(1.0f));
    steps(100);
    EXPECT_NEAR(big.transform().position().y, 0.5f, 0.03f) << "a rescale at run time rebuilds the shape";
}

TEST_F(RigidBodyTest, CapsuleLiesAlongItsDirection) {
    ground();
    SceneObject& roller = object("Roller", {0.0f, 2.0f, 0.0f});
    auto* capsule = roller.addComponent<CapsuleCollider>();
    capsule->setRadius(0.3f);
    capsule->setHeight(3.0f);
    // 0 lays the capsule along x, so it rests on its side at the height of its radius.
    capsule->setDirection(0);
    body(roller).setConstraints(FreezeRotation);
    steps(100);
    EXPECT_NEAR(roller.transform().position().y, 0.3f, 0.03f);
    RaycastHit hit;
    // At x = 1.3 the ray meets the rounded end, which starts at 1.5 - 0.3 = 1.2. The surface there
    // is 0.3 + sqrt(0.09 - 0.01) = 0.58 high, so the 0.6 below needs its tolerance. An upright
    // capsule would leave the ray to hit the ground.
    ASSERT_TRUE(world->raycast({1.3f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, hit));
    EXPECT_EQ(hit.object, &roller) << "the capsule reaches 1.5 along x";
    EXPECT_NEAR(hit.point.y, 0.6f, 0.05f);
}

TEST_F(RigidBodyTest, MeshColliderUsesTheHullOfItsObjectsMesh) {
    // Capture has to be on before the steps that produce the warning looked for below.
    engine.log().setCapture(true);
    ground();
    SceneObject& jelly = object("Jelly", {0.0f, 2.0f, 0.0f});
    jelly.addComponent<MeshCollider>();
    RigidBody& rb = body(jelly);
    // Free fall over 0.8 s is about 3.1 units, which takes it from y = 2 well below the ground's
    // top.
    steps(40);
    EXPECT_LT(rb.position().y, 0.0f) << "without a mesh it has no shape and falls through";
    EXPECT_TRUE(engine.log().contains("has no shape"));

    rb.setPosition({0.0f, 2.0f, 0.0f});
    // Setting the position keeps the velocity, so the speed gained in the fall is cleared by hand.
    rb.setVelocity(glm::vec3(0.0f));
    // The half size is assigned after the component is attached. A hull fixed at that moment from
    // the default 0.5 would rest at 0.5, not at 0.25.
    jelly.addComponent<BoxMesh>()->half = {0.3f, 0.25f, 0.3f};
    steps(100);
    EXPECT_NEAR(rb.position().y, 0.25f, 0.03f) << "the mesh that came later gave it its hull";
}

// A render mesh of a ball: far more points than its hull keeps.
class BallMesh : public Component, public MeshSource {
public:
    std::vector<glm::vec3> meshVertices() const override {
        std::vector<glm::vec3> v;
        // Eleven rings of 16 points from pole to pole make 176 vertices. Each pole ring collapses
        // to practically one point, so the hull is also given duplicates.
        for (int ring = 0; ring <= 10; ++ring)
            for (int k = 0; k < 16; ++k) {
                const float a = 3.14159265f * ring / 10.0f, b = 6.2831853f * k / 16.0f;
                v.push_back(0.4f * glm::vec3(std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)));
            }
        return v;
    }
};

TEST_F(RigidBodyTest, DenseMeshKeepsItsSizeAsAHull) {
    ground();
    SceneObject& ball = object("Ball", {0.0f, 1.0f, 0.0f});
    ball.addComponent<BallMesh>();
    ball.addComponent<MeshCollider>();
    // A hull of a ball has flat facets; without the freeze it could roll, and the ray below relies
    // on it staying at x = 0.
    body(ball).setConstraints(FreezeRotation);
    steps(100);
    EXPECT_NEAR(ball.transform().position().y, 0.4f, 0.03f);
    RaycastHit hit;
    ASSERT_TRUE(world->raycast({-3.0f, 0.4f, 0.0f}, {1.0f, 0.0f, 0.0f}, 5.0f, hit));
    EXPECT_NEAR(hit.point.x, -0.4f, 0.03f);
}

TEST_F(RigidBodyTest, SameInputsGiveTheSameRun) {
    auto run = [] {
        Engine e;
        PhysicsWorld w(e);
        SceneObject& g = e.scene().createObject("Ground");
        g.transform().setPosition({0.0f, -0.5f, 0.0f});
        g.addComponent<BoxCollider>()->setSize({20.0f, 1.0f, 20.0f});
        // Keeps the pieces in creation order, so both runs list their state the same way.
        std::vector<SceneObject*> pile;
        for (int i = 0; i < 12; ++i) {
            SceneObject& o = e.scene().createObject("Piece");
            o.transform().setPosition({0.1f * i, 1.0f + 1.1f * i, 0.05f * i});
            // Different tilts and spins make the pieces collide unevenly, so a small difference in
            // contact order would grow into a visible one.
            o.transform().setEulerAngles({7.0f * i, 11.0f * i, 0.0f});
            o.addComponent<BoxCollider>();
            o.addComponent<RigidBody>()->setAngularVelocity({0.3f * i, 0.0f, 0.1f});
            pile.push_back(&o);
        }
        for (int i = 0; i < 200; ++i) w.step(0.02f);
        std::vector<float> state;
        for (SceneObject* o : pile) {
            const glm::vec3 p = o->transform().position();
            const glm::quat q = o->transform().rotation();
            state.insert(state.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return state;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    // Must hold before memcmp, which reads first.size() floats from both: 12 pieces of 7 values,
    // 84 in all.
    ASSERT_EQ(first.size(), second.size());
    // Compares bits instead of values, so even 0.0 against -0.0 counts as a difference.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace wobble::testing
