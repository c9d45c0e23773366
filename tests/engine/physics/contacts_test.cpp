#include "tests/test_temp.h"
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace wobble::testing {
namespace {

using ContactsTest = PhysicsTest;

TEST_F(ContactsTest, DroppedBodyLandsAndBothSidesHearOneBegin) {
    SceneObject& g = ground();
    auto* groundLog = g.addComponent<ContactLog>();
    SceneObject& b = box("Crate", {0.0f, 3.0f, 0.0f});
    RigidBody& rb = body(b);
    auto* log = b.addComponent<ContactLog>();

    steps(150);

    EXPECT_NEAR(rb.position().y, 0.5f, 0.03f);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f) << "the Transform follows the body";
    ASSERT_EQ(log->collisionBegins, 1);
    EXPECT_EQ(log->others.front(), &g);
    EXPECT_EQ(log->lastCollision.otherTag, "Ground");
    EXPECT_NEAR(log->lastCollision.point.y, 0.0f, 0.1f) << "one step's fall may sink in before the contact";
    // Falling 2.5 m: the ground comes up at about sqrt(2 g h) relative to it.
    EXPECT_NEAR(log->lastCollision.relativeVelocity.y, std::sqrt(2.0f * 9.81f * 2.5f), 0.6f);
    ASSERT_EQ(groundLog->collisionBegins, 1);
    EXPECT_EQ(groundLog->others.front(), &b);
    EXPECT_LT(groundLog->lastCollision.relativeVelocity.y, -6.0f);
    EXPECT_EQ(log->triggerBegins + log->triggerStays, 0) << "solid pairs are not triggers";
}

enum class Shape { Box, Sphere, Capsule, Hull };

struct Run {
    Shape shape;
    float groundLength;
};

void PrintTo(const Run& r, std::ostream* os) {
    const char* names[] = {"box", "sphere", "capsule", "hull"};
    *os << names[static_cast<int>(r.shape)] << " on " << r.groundLength;
}

class RunAlongGround : public PhysicsTest, public ::testing::WithParamInterface<Run> {};

// The jelly runs forward at its top speed, moved sideways by position and
// forward by velocity every step, as the game drives it. Any flicker of the
// contact would show as a second begin.
TEST_P(RunAlongGround, TwentySecondsGiveOneCollisionBegin) {
    ground({20.0f, 1.0f, GetParam().groundLength});
    SceneObject& jelly = object("Jelly", {0.0f, 0.45f, 0.0f}, "Player");
    switch (GetParam().shape) {
        case Shape::Box: jelly.addComponent<BoxCollider>()->setSize(glm::vec3(0.8f)); break;
        case Shape::Sphere: jelly.addComponent<SphereCollider>()->setRadius(0.4f); break;
        case Shape::Capsule: {
            auto* c = jelly.addComponent<CapsuleCollider>();
            c->setRadius(0.3f);
            c->setHeight(0.8f);
            break;
        }
        case Shape::Hull:
            jelly.addComponent<BoxMesh>()->half = glm::vec3(0.4f);
            jelly.addComponent<MeshCollider>();
            break;
    }
    RigidBody& rb = body(jelly);
    rb.setAngularDrag(200.0f);
    auto* log = jelly.addComponent<ContactLog>();

    int step = 0;
    const float lanes[] = {0.0f, -1.5f, 0.0f, 1.5f};
    steps(1000, [&] {
        const float laneX = lanes[(step++ / 60) % 4];
        glm::vec3 p = jelly.transform().position();
        p.x += (laneX - p.x) * 0.14f;
        jelly.transform().setPosition(p);
        const glm::vec3 v = rb.velocity();
        rb.setVelocity({v.x, v.y, 16.5f});
        rb.setRotation(glm::slerp(rb.rotation(), glm::quat(1, 0, 0, 0), 0.2f));
    });

    EXPECT_GT(jelly.transform().position().z, 300.0f);
    EXPECT_LT(jelly.transform().position().y, 0.7f) << "it stayed on the ground";
    EXPECT_EQ(log->collisionBegins, 1);
}

// Bullet's general convex test loses a resting contact on a box many
// hundreds of units long; boxes, spheres and hulls use exact tests and the
// capsule runs on a ground of road-tile length.
INSTANTIATE_TEST_SUITE_P(Shapes, RunAlongGround,
                         ::testing::Values(Run{Shape::Box, 1600.0f}, Run{Shape::Sphere, 1600.0f},
                                           Run{Shape::Hull, 1600.0f}, Run{Shape::Capsule, 400.0f}), CaseNumber());

TEST_F(ContactsTest, LeavingAndLandingAgainBeginsAgain) {
    ground();
    SceneObject& b = box("Jumper", {0.0f, 0.5f, 0.0f});
    RigidBody& rb = body(b);
    auto* log = b.addComponent<ContactLog>();
    steps(20);
    ASSERT_EQ(log->collisionBegins, 1);

    rb.setVelocity({0.0f, 6.0f, 0.0f});
    steps(100);
    EXPECT_EQ(log->collisionBegins, 2);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.03f);
}

// Resting and sliding contacts lose their points for a step now and then;
// a gap of one step is the same contact, a gap of four steps (0.08 s, past
// the 0.05 s release) is a new one.
TEST_F(ContactsTest, AContactLostForOneStepIsKeptAndOneLostForFourStepsBeginsAgain) {
    ground();
    SceneObject& b = box("Crate", {0.0f, 0.5f, 0.0f});
    RigidBody& rb = body(b);
    auto* log = b.addComponent<ContactLog>();
    steps(50);
    ASSERT_EQ(log->collisionBegins, 1);
    const glm::vec3 rest = rb.position();

    // Held 2 m up for n steps, then put back where it rested.
    auto liftFor = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rb.setPosition(rest + glm::vec3(0.0f, 2.0f, 0.0f));
            rb.setVelocity(glm::vec3(0.0f));
            world->step(kStep);
        }
        rb.setPosition(rest);
        rb.setVelocity(glm::vec3(0.0f));
        steps(20);
        EXPECT_NEAR(rb.position().y, 0.5f, 0.03f) << "back on the ground";
    };

    liftFor(1);
    EXPECT_EQ(log->collisionBegins, 1) << "a one-step gap is not a new contact";
    liftFor(4);
    EXPECT_EQ(log->collisionBegins, 2) << "a four-step gap is a new contact";
    liftFor(1);
    EXPECT_EQ(log->collisionBegins, 2);
    liftFor(10);
    EXPECT_EQ(log->collisionBegins, 3);
}

// Overlap of a sphere of radius r at z with the trigger box spanning
// [lo, hi] in z, by more than the margin (1), clearly apart (-1) or too
// close to call (0).
int overlapState(float z, float r, float lo, float hi, float margin) {
    if (z + r > lo + margin && z - r < hi - margin) return 1;
    if (z + r < lo - margin || z - r > hi + margin) return -1;
    return 0;
}

TEST_F(ContactsTest, TriggerGivesOneBeginAndAStayForEveryStepOfOverlap) {
    SceneObject& zone = object("Pickup", {0.0f, 0.0f, 5.0f}, "Coin");
    auto* zoneBox = zone.addComponent<BoxCollider>();
    zoneBox->setSize({2.0f, 2.0f, 2.0f});
    zoneBox->setTrigger(true);
    auto* zoneLog = zone.addComponent<ContactLog>();

    SceneObject& ball = object("Ball", {0.0f, 0.0f, 0.0f}, "Player");
    ball.addComponent<SphereCollider>()->setRadius(0.5f);
    RigidBody& rb = body(ball);
    rb.setUseGravity(false);
    rb.setVelocity({0.0f, 0.0f, 3.0f});
    auto* log = ball.addComponent<ContactLog>();

    int overlapping = 0;
    for (int i = 0; i < 200; ++i) {
        const float z = rb.position().z;  // contacts are found at the pose the step starts from
        const int staysBefore = log->triggerStays;
        world->step(kStep);
        const int state = overlapState(z, 0.5f, 4.0f, 6.0f, 0.03f);
        const bool stayed = log->triggerStays > staysBefore;
        if (state == 1) {
            EXPECT_TRUE(stayed) << "step " << i << " at z " << z;
            ++overlapping;
        }
        if (state == -1) {
            EXPECT_FALSE(stayed) << "step " << i << " at z " << z;
        }
    }
    EXPECT_GT(overlapping, 40);
    EXPECT_EQ(log->triggerBegins, 1);
    EXPECT_EQ(zoneLog->triggerBegins, 1);
    EXPECT_EQ(zoneLog->triggerStays, log->triggerStays);
    EXPECT_EQ(log->collisionBegins, 0) << "a trigger has no collision";
    EXPECT_NEAR(rb.velocity().z, 3.0f, 1e-4f) << "a trigger does not push";

    rb.setVelocity({0.0f, 0.0f, -3.0f});
    steps(200);
    EXPECT_EQ(log->triggerBegins, 2) << "re-entering begins again";
}

TEST_F(ContactsTest, StaticTriggerMovedOntoStaticColliderReportsBothSides) {
    SceneObject& wall = box("Wall", {0.0f, 0.0f, 10.0f});
    auto* wallLog = wall.addComponent<ContactLog>();
    SceneObject& sweeper = object("Sweeper", {0.0f, 0.0f, 0.0f});
    sweeper.addComponent<BoxCollider>()->setTrigger(true);
    auto* log = sweeper.addComponent<ContactLog>();
    // Its own solid part overlaps it and must not count.
    SceneObject& part = box("Part", {0.0f, 0.0f, 0.0f});
    part.transform().setParent(&sweeper.transform());

    steps(5);
    EXPECT_EQ(log->total(), 0);

    sweeper.transform().setPosition({0.0f, 0.0f, 10.0f});
    steps(1);
    EXPECT_EQ(log->triggerBegins, 1);
    EXPECT_EQ(wallLog->triggerBegins, 1);
    ASSERT_FALSE(log->others.empty());
    EXPECT_EQ(log->others.front(), &wall);

    // Standing still, the overlap lasts: one stay per step.
    const int stays = log->triggerStays;
    steps(10);
    EXPECT_EQ(log->triggerStays, stays + 10);

    sweeper.transform().setPosition({0.0f, 0.0f, 20.0f});
    steps(10);
    const int after = log->triggerStays;
    steps(5);
    EXPECT_EQ(log->triggerStays, after);
    EXPECT_EQ(log->triggerBegins, 1);
}

// A trigger on a child object, several links below its root, with no body:
// whatever moves it (a change anywhere up its chain, or a new parent with
// the same local values) brings it onto a wall it then reports, on the very
// next step; a change that leaves it where it was reports nothing.
struct ChainMove {
    const char* name;
    int depth;  // links from the root to the trigger's object
    std::function<void(std::vector<SceneObject*>& chain, SceneObject& elsewhere)> move;
    bool reaches;
};

class ChildTriggerMoves : public PhysicsTest, public ::testing::WithParamInterface<ChainMove> {};

TEST_P(ChildTriggerMoves, ItIsFoundWhereItIsNow) {
    const ChainMove& c = GetParam();
    box("Wall", {0.0f, 0.0f, 10.0f});
    std::vector<SceneObject*> chain{&object("Root", {0.0f, 0.0f, 0.0f})};
    for (int i = 1; i <= c.depth; ++i) {
        SceneObject& link = object("Link", glm::vec3(0.0f));
        link.transform().setParent(&chain.back()->transform(), false);
        chain.push_back(&link);
    }
    chain.back()->addComponent<SphereCollider>()->setTrigger(true);
    auto* log = chain.back()->addComponent<ContactLog>();
    SceneObject& elsewhere = object("Elsewhere", {0.0f, 0.0f, 10.0f});
    steps(3);
    ASSERT_EQ(log->total(), 0);
    c.move(chain, elsewhere);
    steps(1);
    EXPECT_EQ(log->triggerBegins, c.reaches ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ChildTriggerMoves,
    ::testing::Values(
        ChainMove{"RootMoves", 1, [](auto& chain, auto&) { chain[0]->transform().setPosition({0, 0, 10}); }, true},
        ChainMove{"OwnLocalPosition", 1,
                  [](auto& chain, auto&) { chain[1]->transform().setLocalPosition({0, 0, 10}); }, true},
        ChainMove{"MiddleLinkMoves", 3,
                  [](auto& chain, auto&) { chain[2]->transform().setLocalPosition({0, 0, 10}); }, true},
        ChainMove{"ParentTurns", 2,
                  [](auto& chain, auto&) {
                      chain[2]->transform().setLocalPosition({0, 0, 10});
                      chain[1]->transform().setLocalEulerAngles({0, 90, 0});
                      chain[0]->transform().setLocalEulerAngles({0, -90, 0});
                  },
                  true},
        ChainMove{"ParentScales", 2,
                  [](auto& chain, auto&) {
                      chain[2]->transform().setLocalPosition({0, 0, 1});
                      chain[1]->transform().setLocalScale(glm::vec3(10.0f));
                  },
                  true},
        // Nothing else moves: the sphere grows until it meets the wall.
        ChainMove{"GrandparentScales", 2,
                  [](auto& chain, auto&) { chain[0]->transform().setLocalScale(glm::vec3(20.0f)); }, true},
        ChainMove{"NewParentSameLocalValues", 2,
                  [](auto& chain, auto& elsewhere) { chain[2]->transform().setParent(&elsewhere.transform(), false); },
                  true},
        ChainMove{"RootGetsAParent", 2,
                  [](auto& chain, auto& elsewhere) { chain[0]->transform().setParent(&elsewhere.transform(), false); },
                  true},
        ChainMove{"DeeperThanKeptRootMoves", 6,
                  [](auto& chain, auto&) { chain[0]->transform().setPosition({0, 0, 10}); }, true},
        ChainMove{"SameValuesWrittenAgain", 3,
                  [](auto& chain, auto&) {
                      for (SceneObject* o : chain) o->transform().setLocalPosition(o->transform().localPosition());
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The road's ground: every pickup and hazard trigger lies on it, and none
// of them is tested against it, while bodies still land on it.
TEST_F(ContactsTest, AGroundThatIgnoresTriggersIsMetByBodiesOnly) {
    SceneObject& g = ground();
    auto* groundBox = g.getComponent<BoxCollider>();
    groundBox->setIgnoresTriggers(true);
    auto* groundLog = g.addComponent<ContactLog>();
    SceneObject& coin = object("Coin", {0.0f, 0.0f, 5.0f}, "Coin");
    auto* coinBox = coin.addComponent<BoxCollider>();
    coinBox->setTrigger(true);
    auto* coinLog = coin.addComponent<ContactLog>();
    SceneObject& blade = object("Blade", {0.0f, 0.0f, 8.0f}, "Cutter");
    blade.addComponent<BoxCollider>()->setTrigger(true);
    body(blade).setKinematic(true);
    auto* bladeLog = blade.addComponent<ContactLog>();
    SceneObject& crate = box("Crate", {0.0f, 2.0f, 0.0f});
    body(crate);

    steps(100);
    EXPECT_EQ(coinLog->total(), 0) << "the coin overlaps the ground and is never told";
    EXPECT_EQ(bladeLog->total(), 0);
    EXPECT_EQ(groundLog->triggerBegins + groundLog->triggerStays, 0);
    EXPECT_EQ(groundLog->collisionBegins, 1) << "the crate landed";
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);

    // Triggers still meet each other, and the ground once it stops ignoring them.
    coin.transform().setPosition({0.0f, 0.0f, 8.0f});
    steps(1);
    EXPECT_EQ(coinLog->triggerBegins, 1);
    EXPECT_EQ(bladeLog->triggerBegins, 1);
    groundBox->setIgnoresTriggers(false);
    steps(1);
    EXPECT_EQ(coinLog->triggerBegins, 2);
    EXPECT_EQ(groundLog->triggerBegins, 2) << "the coin and the blade";
}

// The road's ground moves under the jelly at every step, far past the length
// of its own box; bodies meet it where it is now and never where it was.
TEST_F(ContactsTest, AGroundThatFollowsTheRunnerIsMetWhereItIsNow) {
    SceneObject& g = object("Ground", {0.0f, -0.5f, 0.0f}, "Ground");
    auto* groundBox = g.addComponent<BoxCollider>();
    groundBox->setSize({16.0f, 1.0f, 40.0f});
    groundBox->setIgnoresTriggers(true);
    auto* groundLog = g.addComponent<ContactLog>();
    SceneObject& runner = box("Runner", {0.0f, 0.5f, 0.0f}, glm::vec3(0.8f));
    RigidBody& rb = body(runner);
    rb.setConstraints(FreezeRotation);

    int step = 0;
    auto follow = [&] {
        // Forward by velocity, across the lanes by position, the ground
        // beneath it as the game moves it.
        glm::vec3 p = runner.transform().position();
        p.x = 3.0f * std::sin(0.05f * static_cast<float>(step++));
        runner.transform().setPosition(p);
        const glm::vec3 v = rb.velocity();
        rb.setVelocity({0.0f, v.y, 16.5f});
        g.transform().setPosition({p.x, -0.5f, p.z});
    };
    steps(300, follow);
    const glm::vec3 at = runner.transform().position();
    EXPECT_GT(at.z, 90.0f);
    EXPECT_NEAR(at.y, 0.4f, 0.05f) << "it ran on the ground all the way";
    EXPECT_EQ(groundLog->collisionBegins, 1);

    // Dropped just ahead of the runner, inside the ground's box: it lands.
    // Dropped past either end of the box, behind where the ground stood
    // some steps ago or just beyond its front: it falls past.
    SceneObject& ahead = box("Ahead", {at.x, 1.5f, at.z + 12.0f}, glm::vec3(0.5f));
    body(ahead).setConstraints(FreezeRotation);
    SceneObject& behind = box("Behind", {at.x, 1.5f, at.z - 22.0f}, glm::vec3(0.5f));
    body(behind).setConstraints(FreezeRotation);
    auto* behindLog = behind.addComponent<ContactLog>();
    SceneObject& beyond = box("Beyond", {at.x, 1.5f, at.z + 22.0f}, glm::vec3(0.5f));
    body(beyond).setConstraints(FreezeRotation);
    auto* beyondLog = beyond.addComponent<ContactLog>();
    steps(50, [&] {
        follow();
        rb.setVelocity({0.0f, rb.velocity().y, 0.0f});
    });
    EXPECT_NEAR(ahead.transform().position().y, 0.25f, 0.05f);
    EXPECT_LT(behind.transform().position().y, -2.0f);
    EXPECT_EQ(behindLog->collisionBegins, 0);
    EXPECT_LT(beyond.transform().position().y, -2.0f);
    EXPECT_EQ(beyondLog->collisionBegins, 0);
    EXPECT_EQ(groundLog->collisionBegins, 2) << "the runner, then the box ahead";
}

TEST_F(ContactsTest, DisabledComponentHearsNothingWhileItsSiblingDoes) {
    ground();
    SceneObject& b = box("Crate", {0.0f, 1.0f, 0.0f});
    body(b);
    auto* deaf = b.addComponent<ContactLog>();
    deaf->setEnabled(false);
    auto* hearing = b.addComponent<ContactLog>();
    steps(60);
    EXPECT_EQ(hearing->collisionBegins, 1);
    EXPECT_EQ(deaf->total(), 0);
}

TEST_F(ContactsTest, DisabledColliderTakesNoPartAtAll) {
    SceneObject& g = ground();
    auto* groundLog = g.addComponent<ContactLog>();
    SceneObject& b = box("Ghost", {0.0f, 1.0f, 0.0f});
    b.getComponent<BoxCollider>()->setEnabled(false);
    RigidBody& rb = body(b);
    steps(60);
    EXPECT_LT(rb.position().y, -1.0f) << "it fell through the ground";
    EXPECT_EQ(groundLog->total(), 0);
}

TEST_F(ContactsTest, DeactivatingTheOtherSideFromAHandlerEndsTheContactAtOnce) {
    SceneObject& zone = object("Hazard", {0.0f, 0.0f, 0.0f}, "Hammer");
    auto* zoneBox = zone.addComponent<BoxCollider>();
    zoneBox->setTrigger(true);
    auto* zoneLog = zone.addComponent<ContactLog>();
    SceneObject& jelly = object("Jelly", {0.0f, 0.0f, 0.0f}, "Player");
    jelly.addComponent<SphereCollider>()->setRadius(0.3f);
    body(jelly).setUseGravity(false);
    auto* first = jelly.addComponent<ContactLog>();
    first->onBegin = [&](SceneObject& other) { other.setActive(false); };
    auto* second = jelly.addComponent<ContactLog>();
    const size_t inWorld = world->collisionObjectCount();

    steps(10);

    EXPECT_EQ(first->triggerBegins, 1);
    EXPECT_EQ(first->triggerStays, 0) << "the stay of the entry step comes after the hazard left";
    EXPECT_EQ(second->total(), 0) << "later components are not told about an object that is gone";
    EXPECT_EQ(zoneLog->triggerBegins, 1) << "the hazard heard the entry before the jelly acted";
    EXPECT_EQ(zoneLog->triggerStays, 0);
    EXPECT_EQ(world->collisionObjectCount(), inWorld - 1);

    zone.setActive(true);
    steps(3);
    EXPECT_EQ(first->triggerBegins, 2) << "back in the world, the overlap is a new entry";
}

TEST_F(ContactsTest, DeactivatingOrDestroyingItselfFromAHandlerIsSafe) {
    ground();
    SceneObject& a = box("A", {-2.0f, 0.6f, 0.0f});
    body(a);
    a.addComponent<ContactLog>()->onBegin = [&](SceneObject&) { a.setActive(false); };
    SceneObject& b = box("B", {2.0f, 0.6f, 0.0f});
    body(b);
    b.addComponent<ContactLog>()->onBegin = [&](SceneObject&) { engine.scene().destroy(b); };

    for (int i = 0; i < 30; ++i) engine.frame(kStep);

    EXPECT_FALSE(a.activeInHierarchy());
    EXPECT_EQ(engine.scene().findByName("B"), nullptr);
    EXPECT_EQ(world->collisionObjectCount(), 1u) << "only the ground is left";
}

TEST_F(ContactsTest, ChildColliderIsTheOtherAndBothItsObjectAndTheBodyHear) {
    ground();
    SceneObject& root = object("Cart", {0.0f, 2.0f, 0.0f});
    RigidBody& rb = body(root);
    auto* rootLog = root.addComponent<ContactLog>();
    SceneObject& wheel = object("Wheel", {0.0f, 1.5f, 0.0f});
    wheel.transform().setParent(&root.transform());
    wheel.addComponent<SphereCollider>()->setRadius(0.5f);
    auto* wheelLog = wheel.addComponent<ContactLog>();

    SceneObject& probe = box("Probe", {0.0f, 0.5f, 3.0f});
    auto* probeLog = probe.addComponent<ContactLog>();

    steps(100);
    EXPECT_NEAR(rb.position().y, 1.0f, 0.05f) << "the child's sphere carries the body";
    EXPECT_NEAR(wheel.transform().position().y, 0.5f, 0.05f);
    EXPECT_EQ(rootLog->collisionBegins, 1);
    EXPECT_EQ(wheelLog->collisionBegins, 1);

    rb.setVelocity({0.0f, 0.0f, 4.0f});
    steps(50);
    ASSERT_EQ(probeLog->collisionBegins, 1);
    EXPECT_EQ(probeLog->others.front(), &wheel);
}

TEST_F(ContactsTest, RigidBodyAddedAtRunTimeTakesOverItsColliders) {
    ground();
    SceneObject& crate = box("Crate", {0.0f, 3.0f, 0.0f});
    steps(10);
    EXPECT_FLOAT_EQ(crate.transform().position().y, 3.0f) << "a collider alone is static";

    RigidBody* rb = crate.addComponent<RigidBody>();
    steps(100);
    EXPECT_NEAR(rb->position().y, 0.5f, 0.03f);
    EXPECT_EQ(world->collisionObjectCount(), 2u) << "the body replaced the static collider";
}


// A hull body passing a trigger, straight through or just beside it: the
// steps on which the trigger reports it are the same whether trigger pairs
// take the overlap-only test or the solid pairs' test.
struct TriggerPass {
    const char* name;
    int shape;      // 0 box, 1 capsule along x, 2 sphere
    float gap;      // from the hull's side to the trigger's, across the path
    bool touches;
};

class TriggerPasses : public ::testing::TestWithParam<TriggerPass> {};

std::vector<int> staySteps(const TriggerPass& pass, bool overlapOnly) {
    Engine engine;
    PhysicsWorld world(engine);
    world.setTriggerOverlapTests(overlapOnly);
    // Every shape reaches 0.5 across the path (x) from its centre.
    SceneObject& zone = engine.scene().createObject("Zone");
    zone.transform().setPosition({1.0f + pass.gap, 0.0f, 4.0f});
    switch (pass.shape) {
        case 0: zone.addComponent<BoxCollider>()->setTrigger(true); break;
        case 1: {
            auto* capsule = zone.addComponent<CapsuleCollider>();
            capsule->setRadius(0.3f);
            capsule->setHeight(1.0f);
            capsule->setDirection(0);
            capsule->setTrigger(true);
            break;
        }
        default: zone.addComponent<SphereCollider>()->setTrigger(true); break;
    }
    SceneObject& jelly = engine.scene().createObject("Jelly");
    jelly.addComponent<BoxMesh>();
    jelly.addComponent<MeshCollider>();
    auto* rb = jelly.addComponent<RigidBody>();
    rb->setUseGravity(false);
    rb->setConstraints(FreezeRotation);
    rb->setVelocity({0.0f, 0.0f, 4.0f});
    auto* log = jelly.addComponent<ContactLog>();
    std::vector<int> stays;
    for (int i = 0; i < 120; ++i) {
        const int before = log->triggerStays;
        world.step(0.02f);
        if (log->triggerStays > before) stays.push_back(i);
    }
    return stays;
}

TEST_P(TriggerPasses, TheOverlapOnlyTestReportsTheSameSteps) {
    const TriggerPass& pass = GetParam();
    const std::vector<int> full = staySteps(pass, false);
    const std::vector<int> overlap = staySteps(pass, true);
    EXPECT_EQ(overlap, full);
    if (pass.touches) {
        EXPECT_GT(overlap.size(), 10u);
    } else {
        EXPECT_TRUE(overlap.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TriggerPasses,
                         ::testing::Values(TriggerPass{"BoxThrough", 0, -0.8f, true},
                                           TriggerPass{"BoxGrazed", 0, -0.05f, true},
                                           TriggerPass{"BoxMissed", 0, 0.1f, false},
                                           TriggerPass{"CapsuleThrough", 1, -0.8f, true},
                                           TriggerPass{"CapsuleMissed", 1, 0.1f, false},
                                           TriggerPass{"SphereThrough", 2, -0.8f, true},
                                           TriggerPass{"SphereMissed", 2, 0.1f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wobble::testing
