/*
 * Puts hazard prop components into a small scene with real physics and checks what they do to
 * themselves or to the objects they touch. A test builds a PropWorld, sets up tags, places and
 * components, steps it with ticks, then reads transforms, parents or object handles. Tests with
 * several cases build a new PropWorld for each, so no object, speed or random draw carries over
 * from one case to the next.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/physics/physics.h"
#include "game/hazards/hazards_module.h"
#include "game/hazards/props.h"
#include "game/player/player.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// Serves as both the physics step and the frame length in ticks, so 10 ticks are 0.2 s of
// simulated time.
constexpr float kStep = 0.02f;

// The order of the members matters: physics is built from w.engine, so w has to come first, and it
// is also destroyed last.
struct PropWorld {
    testing::World w;
    PhysicsWorld physics{w.engine};

    PropWorld() {
        registerHazardComponents();
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        w.engine.time().setPhysicsStep(kStep);
    }
    void ticks(int n) { w.frames(n, kStep); }

    // The box is a trigger, so it reports overlaps without pushing anything. The returned
    // reference is valid only while the object lives; take a Ref if a test may destroy it.
    SceneObject& triggerBox(const std::string& name, const std::string& tag, glm::vec3 at, glm::vec3 size) {
        SceneObject& o = w.scene().createObject(name);
        o.setTag(tag);
        o.transform().setPosition(at);
        auto* box = o.addComponent<BoxCollider>();
        box->setSize(size);
        box->setTrigger(true);
        return o;
    }
};

// The length goes up in steps, and the close pairs pin where a step begins: 574.9 keeps the prop's
// own 0.8, while 575.0 already gives 1.125. x and y must stay as they were.
TEST(Scaler, LengthensAlongZByTheForwardSpeedAtStart) {
    const struct {
        float forwardSpeed;
        float z;
    } cases[] = {{500.0f, 0.8f}, {574.9f, 0.8f}, {575.0f, 1.125f}, {625.0f, 1.25f},
                 {680.0f, 1.5f}, {700.0f, 1.5f}, {724.9f, 1.5f},   {725.0f, 2.0f}, {825.0f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forwardSpeed);
        PropWorld p;
        SceneObject& jelly = p.w.scene().createObject("jelly");
        jelly.setTag("Player");
        auto* player = jelly.addComponent<Player>();
        player->forwardSpeed = c.forwardSpeed;
        player->setEnabled(false);  // the speed must not grow while the test runs

        SceneObject& prop = p.w.scene().createObject("prop");
        prop.transform().setLocalScale({0.5f, 0.6f, 0.8f});
        prop.addComponent<Scaler>();
        p.ticks(1);
        EXPECT_EQ(prop.transform().localScale(), glm::vec3(0.5f, 0.6f, c.z));
        // Decided once: a faster jelly later does not stretch it again.
        player->forwardSpeed = 825.0f;
        p.ticks(2);
        EXPECT_FLOAT_EQ(prop.transform().localScale().z, c.z);
    }
}

// A booster flight line runs at y 7; coins from y 5 up are out of reach of
// the clearing.
TEST(DestroyCoins, ClearsOverlappingCoinsBelowFiveOnly) {
    // The clearer sits at the coin's own height, so they overlap in every case and only the height
    // decides. At 4.9 the coin's box reaches up to 5.1 and it is still cleared, so its top edge is
    // not what counts.
    const struct {
        float y;
        bool cleared;
    } cases[] = {{0.65f, true}, {4.9f, true}, {5.0f, false}, {7.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        PropWorld p;
        SceneObject& coin = p.triggerBox("coin", "Coin", {0.0f, c.y, 0.0f}, glm::vec3(0.4f));
        SceneObject& stranger = p.triggerBox("jelly", "Jelly", {0.0f, c.y, 0.5f}, glm::vec3(0.4f));
        Ref<SceneObject> coinRef(coin), strangerRef(stranger);
        SceneObject& clearer = p.triggerBox("clearer", "DestroyCoin", {0.0f, c.y, 0.0f}, glm::vec3(3.0f));
        clearer.addComponent<DestroyCoins>();
        p.ticks(3);
        EXPECT_EQ(static_cast<bool>(coinRef), !c.cleared);
        EXPECT_TRUE(strangerRef) << "only coins are cleared";
    }
}

TEST(destroySelf, TheShieldClearsTheObstacleByTriggerOrByCollision) {
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "collision" : "trigger");
        PropWorld p;
        SceneObject& obstacle = p.w.scene().createObject("obstacle");
        auto* box = obstacle.addComponent<BoxCollider>();
        box->setTrigger(!solid);
        obstacle.addComponent<destroySelf>();
        Ref<SceneObject> obstacleRef(obstacle);
        SceneObject& bystander = p.w.scene().createObject("bystander");
        // Carries the same components but stands out of the shield's path, which shows that an
        // obstacle goes because of the contact and not by itself.
        bystander.transform().setPosition({5.0f, 0.0f, 0.0f});
        bystander.addComponent<BoxCollider>()->setTrigger(!solid);
        bystander.addComponent<destroySelf>();
        Ref<SceneObject> bystanderRef(bystander);

        // A moving dynamic body, so that a solid pair reports a collision.
        SceneObject& shield = p.w.dormant("shield", {0.0f, 2.0f, 0.0f});
        shield.setTag("Shield");
        auto* rb = shield.addComponent<RigidBody>();
        rb->setUseGravity(false);
        shield.addComponent<SphereCollider>();
        shield.setActive(true);
        // At 10 units a second the shield covers 2 units in the ten ticks, enough to come down
        // from y 2 onto the obstacle.
        rb->setVelocity({0.0f, -10.0f, 0.0f});
        p.ticks(10);
        EXPECT_FALSE(obstacleRef);
        EXPECT_TRUE(bystanderRef);
    }
}

TEST(SlicingBlades, CutsSlicePiecesLooseForPhysicsAndLeavesOthersAttached) {
    PropWorld p;
    SceneObject& holder = p.w.scene().createObject("holder");
    // The pieces differ only in tag and side. Both are kinematic, so they hang in place until
    // something releases them, and both lie within the blades' width, which spans x -1 to 1.
    auto piece = [&](const std::string& name, const std::string& tag, float x) -> SceneObject& {
        SceneObject& o = p.w.dormant(name, {x, 1.0f, 0.0f});
        o.setTag(tag);
        o.transform().setParent(&holder.transform());
        auto* rb = o.addComponent<RigidBody>();
        rb->setKinematic(true);
        o.addComponent<BoxCollider>()->setSize(glm::vec3(0.4f));
        o.setActive(true);
        return o;
    };
    SceneObject& slice = piece("slice", "Slice", -0.6f);
    SceneObject& other = piece("other", "Candy", 0.6f);

    SceneObject& blades = p.w.dormant("blades", {0.0f, 1.0f, 3.0f});
    auto* rb = blades.addComponent<RigidBody>();
    rb->setUseGravity(false);
    blades.addComponent<BoxCollider>()->setSize({2.0f, 0.3f, 0.3f});
    blades.addComponent<SlicingBlades>();
    blades.setActive(true);
    // The blades' front face starts at z 2.85 and the pieces' near faces are at 0.2, so they meet
    // after about 0.27 s, well inside the 0.4 s that 20 ticks give.
    rb->setVelocity({0.0f, 0.0f, -10.0f});
    p.ticks(20);

    EXPECT_EQ(slice.transform().parent(), nullptr);
    EXPECT_FALSE(slice.getComponent<RigidBody>()->isKinematic());
    EXPECT_EQ(other.transform().parent(), &holder.transform());
    EXPECT_TRUE(other.getComponent<RigidBody>()->isKinematic());
}

TEST(Positioner, PutsTheObstacleOnADrawnSideOfTheRoad) {
    std::set<int32_t> seen;
    const glm::quat two = glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        PropWorld p;
        p.w.engine.random().setSeed(seed);
        SceneObject& prop = p.w.scene().createObject("lollipop");
        prop.transform().setPosition({0.0f, 0.0f, 42.0f});
        // The odd starting turn proves that the rotation is replaced on both sides, not added to:
        // 30 degrees would fail either check below.
        prop.transform().setEulerAngles({0.0f, 30.0f, 0.0f});
        auto* side = prop.addComponent<Positioner>();
        side->two = two;
        p.ticks(1);
        seen.insert(side->side());
        const glm::vec3 at = prop.transform().position();
        const glm::quat turn = prop.transform().rotation();
        if (side->side() == 1) {
            EXPECT_EQ(at, glm::vec3(-2.51f, 1.0f, 42.0f));
            // A quaternion and its negative are the same rotation, so the absolute dot product is
            // compared with 1.
            EXPECT_NEAR(std::abs(glm::dot(turn, two)), 1.0f, 1e-5f);
        } else {
            EXPECT_EQ(at, glm::vec3(2.37f, 1.0f, 42.0f));
            EXPECT_NEAR(std::abs(turn.w), 1.0f, 1e-5f);
        }
    }
    // Both sides have to turn up within the eight seeds, otherwise one of the branches above would
    // pass without ever being run.
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1}));
}

}  // namespace
}  // namespace wobble
