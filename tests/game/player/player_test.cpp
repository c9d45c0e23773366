/*
 * Drives the jelly's player component through simulated input and physics and checks lanes, jumps,
 * sounds, speed and start-up, then tries LowJump and PlayerTest on bodies of their own. JellyRig
 * builds a world, wires the player before switching it on and runs one frame, so a test begins
 * with a jelly that is already running. Swipes go in as mouse events, and results are read from
 * the player's fields, the body and the recorded event names. Because a rig frame is one physics
 * step, a test can state what a single step does to position or velocity.
 */
#include "game/player/player.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "game/player/player_helpers.h"
#include "game/player/swipe.h"
#include "game/ui/sound_settings.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// A jelly on a physics world without gravity on the body, so every change
// of position or velocity comes from the component under test. One physics
// step of 0.01 s per frame.
struct JellyRig {
    // The physics world is built from w.engine, so w has to stay declared ahead of it: members are
    // constructed in declaration order.
    testing::World w;
    PhysicsWorld physics{w.engine};
    Swipe* swipe = nullptr;
    SceneObject* jelly = nullptr;
    RigidBody* body = nullptr;
    Player* player = nullptr;
    TrailRenderer* trail = nullptr;
    TrailRenderer* trail2 = nullptr;
    ParticleEmitter* fall = nullptr;
    ParticleEmitter* pS = nullptr;
    std::vector<std::string> events;
    static constexpr float kStep = 0.01f;

    // One frame has run by the time a test gets the rig, and forwardSpeed may have grown a little
    // by then. Tests that need an exact speed read it from the player or set it again.
    explicit JellyRig(float forwardSpeed = 600.0f) {
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        w.engine.time().setPhysicsStep(kStep);
        // The listener holds this, so the rig has to stay where it was built.
        w.engine.events().addListener(
            [this](const std::string& type, const nlohmann::json&) { events.push_back(type); });
        swipe = w.scene().createObject("input").addComponent<Swipe>();
        SceneObject& fx = w.scene().createObject("fx");
        trail = fx.addComponent<TrailRenderer>();
        trail2 = fx.addComponent<TrailRenderer>();
        // Starts switched off, so that finding it emitting after a landing proves the landing
        // turned it on.
        trail2->setEmitting(false);
        fall = fx.addComponent<ParticleEmitter>();
        pS = fx.addComponent<ParticleEmitter>();

        // The object stays inactive while components are added and fields are filled. Switched on
        // earlier, the player could start without its body, swipes or trails.
        jelly = &w.dormant("jelly", {0.0f, 0.5f, 0.0f});
        jelly->setTag("Player");
        body = jelly->addComponent<RigidBody>();
        body->setUseGravity(false);
        jelly->addComponent<MeshRenderer>()->mesh = "sphere";
        jelly->addComponent<MeshCollider>();
        player = jelly->addComponent<Player>();
        player->rb = body;
        player->swipeControls = swipe;
        player->forwardSpeed = forwardSpeed;
        player->jellyMaterial = std::make_shared<PhysicsMaterial>();
        player->trail = trail;
        player->trail2 = trail2;
        player->fall = fall;
        player->pS = pS;
        jelly->setActive(true);
        w.frames(1, kStep);
    }

    void frame() { w.frames(1, kStep); }
    // A press and a 20-pixel drag: the swipe lands in the second frame.
    void swipeBy(glm::vec2 d) {
        // The release is only queued here and is read in the next frame. The swipe flag therefore
        // still stands when this returns, and two calls in a row queue the release and the new
        // press ahead of the same frame.
        InputFeed& feed = w.engine.inputFeed();
        feed.mouseMove({500, 500});
        feed.mouseButton(0, true);
        frame();
        feed.mouseMove(glm::vec2(500, 500) + d);
        frame();
        feed.mouseButton(0, false);
    }
    void left() { swipeBy({-20, 0}); }
    void right() { swipeBy({20, 0}); }
    void up() { swipeBy({0, 20}); }
    void down() { swipeBy({0, -20}); }
    int count(const std::string& type) const { return static_cast<int>(std::count(events.begin(), events.end(), type)); }
};

// Lanes run from 0 on the left to 2 on the right, with targets at x -1.5, 0 and 1.5. The five
// swipes lead from 1 to 0, blocked, 1, 2, blocked, which makes three changes; the events and
// laneChangeCount() must agree on that.
TEST(PlayerLanes, SwipesChangeLaneWithinBoundsAndTheTargetFollowsAFrameLate) {
    JellyRig r;
    EXPECT_EQ(r.player->lanes, 1);
    r.left();
    EXPECT_EQ(r.player->lanes, 0);
    EXPECT_FLOAT_EQ(r.player->lerpPos.x, 0.0f) << "the target still shows the old lane";
    r.frame();
    EXPECT_FLOAT_EQ(r.player->lerpPos.x, -1.5f);

    r.left();
    EXPECT_EQ(r.player->lanes, 0);
    EXPECT_EQ(r.count("laneChange"), 1);

    r.right();
    r.right();
    r.right();
    EXPECT_EQ(r.player->lanes, 2);
    r.frame();
    EXPECT_FLOAT_EQ(r.player->lerpPos.x, 1.5f);
    EXPECT_EQ(r.count("laneChange"), 3);
    EXPECT_EQ(r.player->laneChangeCount(), 3);
}

TEST(PlayerLanes, FollowRateAroundTheSpeedThresholds) {
    struct Case {
        float speed;
        float fraction;  // of the remaining distance per 0.01 s step
    };
    // The speed bands have open ends: exactly 600, 700 or 800 falls back to 0.07 instead of taking
    // the rate of a neighbouring band.
    const Case cases[] = {{500, 0.07f}, {600, 0.07f}, {600.5f, 0.10f}, {650, 0.10f}, {700, 0.07f},
                          {700.5f, 0.15f}, {799.5f, 0.15f}, {800, 0.07f}, {800.5f, 0.20f}, {825, 0.20f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "forwardSpeed " << c.speed);
        JellyRig r;
        // Setting the lane directly skips the swipe. The frame after it brings the target to -1.5
        // before x0 is taken, so the measured step has a fixed goal.
        r.player->lanes = 0;
        r.frame();
        const float x0 = r.body->position().x;
        r.player->forwardSpeed = c.speed;  // as the physics step will see it
        r.frame();
        const float x1 = r.body->position().x;
        // Share of the remaining way covered in one step: going from -0.5 to -0.6 covers -0.1 of
        // -1.0, a rate of 0.10.
        EXPECT_NEAR((x1 - x0) / (-1.5f - x0), c.fraction, 1e-4f);
    }
}

TEST(PlayerSound, LaneChangesAndJumpsPlayTheirClipsThroughTheSoundSettings) {
    JellyRig r;
    SceneObject& speakers = r.w.scene().createObject("speakers");
    auto* musicSource = speakers.addComponent<AudioSource>();
    auto* effects = speakers.addComponent<AudioSource>();
    // Left inactive: only its playSoundEffect is needed here.
    auto* sound = r.w.dormant("sound").addComponent<SoundSettings>();
    // The order matters: effect clips are expected on the second source, and the first has to stay
    // silent.
    sound->sources = {musicSource, effects};
    auto clip = [](const char* name) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        c->samples.assign(44100 * 5, 1000);  // long enough to still sound
        return c;
    };
    r.player->soundEffects = sound;
    r.player->swapLanes = clip("swap");
    r.player->jumpFX = clip("jump");

    // A played clip is still sounding at the later checks, so the count goes up by one per new
    // sound and stays put when the swipe is blocked.
    r.left();
    EXPECT_EQ(effects->playingCount(), 1);
    r.left();  // already in lane 0
    EXPECT_EQ(effects->playingCount(), 1);
    r.up();
    EXPECT_EQ(effects->playingCount(), 2);
    EXPECT_EQ(musicSource->playingCount(), 0);
}

TEST(PlayerJump, JumpOnlyFromTheGroundAndDropOnlyInTheAir) {
    JellyRig r;
    r.down();
    EXPECT_FLOAT_EQ(r.body->velocity().y, 0.0f);
    EXPECT_EQ(r.count("drop"), 0);

    r.up();
    // The whole vector is compared. A physics step gives the body a forward velocity of 600 * 0.01
    // = 6, so a z of 0 shows that the jump replaces the velocity instead of adding to it.
    EXPECT_EQ(r.body->velocity(), glm::vec3(0.0f, 8.5f, 0.0f));
    EXPECT_TRUE(r.player->isOnTheGround) << "still grounded for 0.1 s";
    EXPECT_FALSE(r.pS->isEmitting());
    // Ten frames of 0.01 s, just enough for the grounded time to run out.
    r.w.seconds(0.1f, JellyRig::kStep);
    EXPECT_FALSE(r.player->isOnTheGround);
    EXPECT_FALSE(r.trail->emitting);

    r.up();
    EXPECT_EQ(r.player->jumpCount(), 1) << "no second jump in the air";

    r.down();
    EXPECT_FLOAT_EQ(r.body->velocity().y, -12.5f);
    EXPECT_EQ(r.count("drop"), 1);
}

TEST(PlayerJump, LandingOnGroundRestoresTheJump) {
    JellyRig r;
    r.up();
    // Well past the 0.1 s for which a jump still counts as grounded; a landing tested sooner would
    // prove nothing.
    r.w.seconds(0.2f, JellyRig::kStep);
    ASSERT_FALSE(r.player->isOnTheGround);

    // Collisions are handed straight to the player, so no ground object is needed and the tag
    // alone decides: Cutter leaves the jelly in the air, Ground lands it.
    Collision wall;
    wall.otherTag = "Cutter";
    r.player->onCollisionBegin(wall);
    EXPECT_FALSE(r.player->isOnTheGround);

    Collision ground;
    ground.otherTag = "Ground";
    r.player->onCollisionBegin(ground);
    EXPECT_TRUE(r.player->isOnTheGround);
    EXPECT_TRUE(r.trail->emitting);
    EXPECT_TRUE(r.trail2->emitting);
    EXPECT_TRUE(r.pS->isEmitting());
    EXPECT_FALSE(r.fall->particles().empty()) << "the landing puff plays";
    // The second trail is checked at 0.45 s and at 0.55 s after the landing, so it has to go out
    // between the two.
    r.w.seconds(0.45f, JellyRig::kStep);
    EXPECT_TRUE(r.trail2->emitting);
    r.w.seconds(0.1f, JellyRig::kStep);
    EXPECT_FALSE(r.trail2->emitting);
}

TEST(PlayerPhysics, HeightIsCappedAtTheFlightHeight) {
    JellyRig r;
    // Moving 0.07 of the way from 7.4 to 7.0 would only reach 7.372, so ending at 7.0 after one
    // frame takes a real cap.
    r.body->setPosition({0.0f, 7.4f, 0.0f});
    r.player->lerpPos = {0.0f, 7.0f, 0.0f};
    r.frame();
    EXPECT_NEAR(r.body->position().y, 7.0f, 1e-4f);
}

TEST(PlayerPhysics, EachStepSetsForwardVelocityMassAndUpright) {
    // At 650 and a step of 0.01 s the forward velocity comes to 6.5. Mass, rotation and sideways
    // velocity are put off their normal values first, so that each correction shows.
    JellyRig r(650.0f);
    r.body->setMass(5.0f);
    r.body->setRotation(Transform::fromEuler({0.0f, 90.0f, 0.0f}));
    r.body->setVelocity({3.0f, 0.0f, 0.0f});
    // Read before the frame, because the step also raises the speed.
    const float speedBefore = r.player->forwardSpeed;
    r.frame();
    EXPECT_FLOAT_EQ(r.body->mass(), 1.0f);
    EXPECT_NEAR(r.body->velocity().z, speedBefore * JellyRig::kStep, 1e-3f);
    EXPECT_FLOAT_EQ(r.body->velocity().x, 0.0f) << "the frame tick stops sideways drift";
    const float angle = glm::degrees(glm::angle(r.body->rotation()));
    EXPECT_NEAR(angle, 81.0f, 1.0f) << "a tenth of the way back to upright";
}

TEST(PlayerSpeed, GrowsUntilAbove825ThenStops) {
    JellyRig r;
    r.w.engine.time().setPhysicsStep(0.02f);
    r.player->forwardSpeed = 600.0f;
    // Each step of 0.02 s adds 0.04, so 50 frames add 2.
    r.w.frames(50, 0.02f);
    EXPECT_NEAR(r.player->forwardSpeed, 602.0f, 0.01f);

    // The limit is tested before adding, not applied to the result: 824.99 still grows to 825.03,
    // and from there the speed stands still.
    r.player->forwardSpeed = 824.99f;
    r.w.frames(1, 0.02f);
    EXPECT_NEAR(r.player->forwardSpeed, 825.03f, 1e-3f);
    r.w.frames(20, 0.02f);
    EXPECT_NEAR(r.player->forwardSpeed, 825.03f, 1e-3f);
}

TEST(PlayerSpeed, ADisabledPlayerNeitherMovesNorSpeedsUp) {
    JellyRig r;
    r.frame();
    r.player->setEnabled(false);
    // The body keeps the velocity of the last step even when the player is disabled, so it is
    // cleared to show that nothing sets it again.
    r.body->setVelocity(glm::vec3(0.0f));
    const glm::vec3 at = r.body->position();
    const float speed = r.player->forwardSpeed;
    r.w.frames(30, JellyRig::kStep);
    EXPECT_EQ(r.player->forwardSpeed, speed);
    EXPECT_NEAR(glm::distance(r.body->position(), at), 0.0f, 1e-5f);
}

// The jelly grips the road harder than any plain material and does not
// keep a spin it was given: a blow that turns it dies out within a few
// physics steps instead of rolling it along.
TEST(PlayerStartUp, GripsWithTheJellyMaterialAndStopsSpinningAtOnce) {
    JellyRig r;
    r.frame();
    auto* collider = r.jelly->getComponent<MeshCollider>();
    // The rig never gives the collider a material, so a match means the player attached its own
    // during start-up. A default material serves as the yardstick for the friction below.
    ASSERT_EQ(collider->material(), r.player->jellyMaterial);
    EXPECT_GT(r.player->jellyMaterial->staticFriction, PhysicsMaterial{}.staticFriction);
    EXPECT_TRUE(r.pS->isEmitting());
    r.body->setAngularVelocity({0.0f, 10.0f, 0.0f});
    r.w.frames(3, JellyRig::kStep);
    EXPECT_LT(glm::length(r.body->angularVelocity()), 1.0f);
}

// LowJump alone on a body without gravity of its own, in a world whose
// gravity is -10: the added velocity is exactly the multiplier's share.
TEST(LowJumpTest, FallsFasterAndCutsARiseShortExceptDuringTheSwipe) {
    struct Case {
        float vy;
        bool swipeUp;
        float expect;
    };
    const float dt = 1.0f / 50.0f;
    // With dt 0.02 the fall goes from -1 to -1.15 and the cut rise from 2 to 1.8. A rise with the
    // swipe up in the same frame and a body at rest stay as they are.
    const Case cases[] = {
        {-1.0f, false, -1.0f - 10.0f * 0.75f * dt},
        {2.0f, false, 2.0f - 10.0f * 1.0f * dt},
        {2.0f, true, 2.0f},
        {0.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "vy " << c.vy << (c.swipeUp ? " with swipe" : ""));
        testing::World w;
        PhysicsWorld physics(w.engine);
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        physics.setGravity({0.0f, -10.0f, 0.0f});
        w.scene().createObject("input").addComponent<Swipe>();
        SceneObject& o = w.scene().createObject("jelly");
        auto* body = o.addComponent<RigidBody>();
        body->setUseGravity(false);
        auto* low = o.addComponent<LowJump>();
        // The test never sets rb, so the component has to find the body on its own object.
        ASSERT_TRUE(low->rb);
        InputFeed& feed = w.engine.inputFeed();
        feed.mouseMove({100, 100});
        feed.mouseButton(0, true);
        w.frames(1, dt);
        // Set after the press frame, so that just one frame acts on this velocity.
        body->setVelocity({0.0f, c.vy, 0.0f});
        // 30 up from the press is a clear swipe, and its flag stands in the very frame that is
        // measured.
        if (c.swipeUp) feed.mouseMove({100, 130});
        w.frames(1, dt);
        EXPECT_NEAR(body->velocity().y, c.expect, 1e-4f);
    }
}

TEST(PlayerTestDriver, HeldKeysPushTheBody) {
    testing::World w;
    PhysicsWorld physics(w.engine);
    w.engine.setPhysics(&physics);
    SceneObject& o = w.scene().createObject("box");
    auto* body = o.addComponent<RigidBody>();
    body->setUseGravity(false);
    auto* driver = o.addComponent<PlayerTest>();
    driver->rb = body;
    driver->force = 10.0f;
    // Both keys stay down for all ten frames: a pushes toward negative x, w toward positive z, and
    // the height must not change.
    w.engine.inputFeed().keyDown("a");
    w.engine.inputFeed().keyDown("w");
    w.frames(10, 0.02f);
    EXPECT_LT(body->velocity().x, 0.0f);
    EXPECT_GT(body->velocity().z, 0.0f);
    EXPECT_NEAR(body->velocity().y, 0.0f, 1e-5f);
}

}  // namespace
}  // namespace wobble
