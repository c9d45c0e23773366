#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "game/hazards/hazards_module.h"
#include "game/hazards/movers.h"
#include "game/run/clock.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

constexpr float kStep = 0.02f;

// A world with physics at one step per 1/50 s frame, so ticks can be counted
// as frames, and with the hazard types registered by name (animation events
// find their receivers that way).
struct HazardWorld {
    testing::World w;
    PhysicsWorld physics{w.engine};

    HazardWorld() {
        registerHazardComponents();
        w.engine.setPhysics(&physics);
        w.engine.services().provide<PhysicsWorld>(&physics);
        w.engine.time().setPhysicsStep(kStep);
    }
    void ticks(int n) { w.frames(n, kStep); }

    Clock& clockAt(float seconds) {
        Clock* c = w.scene().createObject("clock").addComponent<Clock>();
        c->time = seconds;
        return *c;
    }
};

// Degrees turned about the x axis by a rotation that only turns about x.
float xDegrees(const glm::quat& q) { return glm::degrees(2.0f * std::atan2(q.x, q.w)); }

std::shared_ptr<AnimatorController> controllerWith(const std::string& state, float length, bool loop) {
    auto c = std::make_shared<AnimatorController>();
    c->name = state + " controller";
    c->defaultState = "Idle";
    c->states = {{"Idle", "Idle", 1.0f}, {state, state, 1.0f}};
    AnimationClip idle;
    idle.name = "Idle";
    idle.loop = true;
    AnimationClip clip;
    clip.name = state;
    clip.length = length;
    clip.loop = loop;
    c->clips = {idle, clip};
    return c;
}

TEST(SwingerRotation, SpeedIsPickedFromTheRunTimeAtStartAndKept) {
    const struct {
        float runTime;
        float degreesPerTick;
    } cases[] = {{0.0f, 3.0f}, {59.9f, 3.0f}, {60.0f, 4.0f}, {119.9f, 4.0f}, {120.0f, 5.0f}, {180.0f, 6.0f}, {200.0f, 6.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runTime);
        HazardWorld h;
        Clock& clock = h.clockAt(c.runTime);
        SceneObject& arm = h.w.scene().createObject("arm");
        auto* swinger = arm.addComponent<SwingerRotation>();
        h.ticks(1);
        EXPECT_FLOAT_EQ(swinger->xRotation, c.degreesPerTick);
        // Later run time never revises an arm that already exists.
        clock.time = 500.0f;
        h.ticks(9);
        EXPECT_FLOAT_EQ(swinger->xRotation, c.degreesPerTick);
        EXPECT_NEAR(xDegrees(arm.transform().localRotation()), 10.0f * c.degreesPerTick, 1e-3f);
    }
}

TEST(SwingerHorizontal, PlaysFromARandomPointAtTheSpeedOfItsRunTime) {
    const struct {
        float runTime;
        float speed;
    } cases[] = {{59.9f, 1.0f}, {60.0f, 1.25f}, {119.9f, 1.25f}, {120.0f, 1.5f}, {180.0f, 1.75f}, {240.0f, 1.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runTime);
        HazardWorld h;
        h.clockAt(c.runTime);
        Random probe(h.w.engine.random().seed());
        const float phase = probe.range(0.0f, 1.0f);

        SceneObject& pendulum = h.w.scene().createObject("pendulum");
        auto* anim = pendulum.addComponent<Animator>();
        anim->controller = controllerWith("SwingerHorizontal", 2.0f, true);
        pendulum.addComponent<SwingerHorizontal>();
        h.ticks(1);
        EXPECT_EQ(anim->currentState(), "SwingerHorizontal");
        EXPECT_FLOAT_EQ(anim->speed, c.speed);
        // One frame of playing at that speed past the drawn starting point.
        float expected = phase + kStep * c.speed / 2.0f;
        expected -= std::floor(expected);
        EXPECT_NEAR(anim->normalizedTime(), expected, 1e-4f);
    }
}

TEST(ThrownPie, FliesAtTheJellyUntilItHitsThenPhysicsKeepsItAndTheAnimationRemovesIt) {
    HazardWorld h;
    SceneObject& jelly = h.w.scene().createObject("jelly");
    jelly.setTag("Player");
    jelly.transform().setPosition({0.0f, 0.5f, -3.0f});
    jelly.addComponent<BoxCollider>()->setSize(glm::vec3(1.0f));

    SceneObject& pie = h.w.dormant("pie", {0.0f, 0.5f, 0.0f});
    auto* rb = pie.addComponent<RigidBody>();
    rb->setUseGravity(false);
    auto* box = pie.addComponent<BoxCollider>();
    box->setSize(glm::vec3(0.8f));
    box->setTrigger(true);
    auto* anim = pie.addComponent<Animator>();
    auto controller = controllerWith("HitPlayer", 0.3f, false);
    controller->clips[1].events.push_back({0.3f, "Pie", "destroyself", ""});
    anim->controller = controller;
    auto* thrown = pie.addComponent<Pie>();
    pie.setActive(true);
    Ref<SceneObject> alive(pie);

    h.ticks(5);
    ASSERT_FALSE(thrown->hasHitPlayer());
    EXPECT_NEAR(rb->velocity().z, Pie::kFlightSpeed, 1e-4f);
    EXPECT_LT(pie.transform().position().z, -0.5f);

    // 2.2 units to close at 8 per second: well inside 0.5 s.
    for (int i = 0; i < 25 && !thrown->hasHitPlayer(); ++i) h.ticks(1);
    ASSERT_TRUE(thrown->hasHitPlayer());
    EXPECT_EQ(anim->currentState(), "HitPlayer");
    rb->setVelocity({1.0f, 0.0f, 0.0f});
    h.ticks(3);
    ASSERT_TRUE(alive);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-4f);

    h.ticks(15);
    EXPECT_FALSE(alive) << "the end of HitPlayer removes the pie";
}

TEST(TransformForward, PushesDownTheRoadAndClearsAllButWhatTheJellyNeeds) {
    const struct {
        const char* tag;
        bool survives;
    } cases[] = {{"Player", true}, {"Ground", true},  {"Coin", true},   {"Magnet", true}, {"Shield", true},
                 {"Cutter", false}, {"Jelly", false}, {"Untagged", false}, {"Slice", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        HazardWorld h;
        SceneObject& couch = h.w.dormant("couch", {0.0f, 0.5f, 0.0f});
        auto* trigger = couch.addComponent<BoxCollider>();
        trigger->setSize(glm::vec3(1.0f));
        trigger->setTrigger(true);
        couch.addComponent<TransformForward>();
        couch.setActive(true);

        SceneObject& thing = h.w.scene().createObject("thing");
        thing.setTag(c.tag);
        thing.transform().setPosition({0.0f, 0.5f, -2.0f});
        auto* solid = thing.addComponent<BoxCollider>();
        solid->setSize(glm::vec3(0.6f));
        solid->setTrigger(true);
        Ref<SceneObject> target(thing);

        h.ticks(50);
        const auto* rb = couch.getComponent<RigidBody>();
        ASSERT_NE(rb, nullptr) << "it brings its own body";
        EXPECT_FALSE(rb->useGravity());
        EXPECT_NEAR(rb->velocity().z, TransformForward::kSpeed, 1e-4f);
        EXPECT_NEAR(couch.transform().position().z, -2.0f, 0.1f);
        EXPECT_NEAR(couch.transform().position().y, 0.5f, 1e-3f);
        EXPECT_EQ(static_cast<bool>(target), c.survives);
    }
}

// Counts the rumbles by the countdown jumping back up, which happens only
// when a shake was started.
TEST(RollerRotation, RumblesOnceASecondFromTheFirstFifthUntilItIsLevelWithTheJelly) {
    HazardWorld h;
    SceneObject& camera = h.w.scene().createObject("camera");
    auto* shake = camera.addComponent<CameraShake>();
    SceneObject& jelly = h.w.scene().createObject("jelly");
    jelly.setTag("Player");
    SceneObject& roller = h.w.scene().createObject("roller");
    roller.transform().setPosition({0.0f, 0.5f, 30.0f});
    auto* rolling = roller.addComponent<RollerRotation>();

    std::vector<int> rumbleTicks;
    float last = RollerRotation::kFirstRumble;
    for (int tick = 1; tick <= 200; ++tick) {
        // The jelly runs at 8 units per second: within 5 units of the roller
        // after 3.1 s.
        jelly.transform().setPosition({0.0f, 0.5f, 8.0f * kStep * static_cast<float>(tick)});
        h.ticks(1);
        if (rolling->secondsToNextRumble() > last) rumbleTicks.push_back(tick);
        last = rolling->secondsToNextRumble();
        if (tick == 11) {
            EXPECT_TRUE(shake->shaking());
        }
    }
    // A countdown of 0.2 (then 1) in float steps of 0.02 is still a hair
    // above zero after 10 (then 50) steps, so each rumble comes one tick
    // after the round figure: at 0.22 s, 1.24 s and 2.26 s.
    ASSERT_EQ(rumbleTicks.size(), 3u);
    EXPECT_EQ(rumbleTicks[0], 11);
    EXPECT_EQ(rumbleTicks[1], 62);
    EXPECT_EQ(rumbleTicks[2], 113);
    // Inside 10 units the strength is the step-length blend, not a ramp.
    EXPECT_NEAR(rolling->currentMagnitude(), 1.04f, 1e-5f);
    // -2 degrees a tick about its own x: it rolls toward the jelly.
    const glm::quat expected = glm::angleAxis(glm::radians(-400.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(std::abs(glm::dot(roller.transform().localRotation(), expected)), 1.0f, 1e-5f);
}

TEST(Rotate, RestsASecondSinksASecondThenStepsUpOnce) {
    HazardWorld h;
    SceneObject& stick = h.w.scene().createObject("stick");
    stick.transform().setPosition({1.5f, 0.0f, 10.0f});
    auto* rotate = stick.addComponent<Rotate>();
    h.w.frames(59, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(stick.transform().position().y, 0.0f);
    h.w.frames(30, 1.0f / 60.0f);
    const float halfway = stick.transform().position().y;
    EXPECT_LT(halfway, -1.0f);
    EXPECT_GT(halfway, Rotate::kLowY);
    // Sixty frames of 1/60 s add up to a hair under a second in float, so the
    // turn at the end of the cycle comes on the frame after the 120th.
    h.w.frames(32, 1.0f / 60.0f);
    EXPECT_LT(rotate->secondsIntoCycle(), 0.05f) << "the cycle starts over after two seconds";
    const glm::vec3 p = stick.transform().position();
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.z, 10.0f);
    // The single step back up leaves it well below where it rested.
    EXPECT_GT(p.y, -1.9f + 0.05f * (2.41f - -1.9f) - 0.1f);
    EXPECT_LT(p.y, -1.4f);
}

TEST(CoinRotation, TurnsByItsAnglesEveryTickAndFollowsAChangeOfThem) {
    HazardWorld h;
    SceneObject& coin = h.w.scene().createObject("coin");
    auto* spin = coin.addComponent<CoinRotation>();
    spin->rotation = {10.0f, 0.0f, 0.0f};
    h.ticks(3);
    EXPECT_NEAR(xDegrees(coin.transform().localRotation()), 30.0f, 1e-3f);
    // A new value applies from the next tick on, not the turn of the old one.
    spin->rotation = {-5.0f, 0.0f, 0.0f};
    h.ticks(2);
    EXPECT_NEAR(xDegrees(coin.transform().localRotation()), 20.0f, 1e-3f);
}

TEST(MaterialAnimator, AnAnimatedColourReachesTheRendererEveryTick) {
    HazardWorld h;
    SceneObject& bar = h.w.dormant("bar");
    auto* cap = bar.addComponent<MeshRenderer>();
    auto* anim = bar.addComponent<Animator>();
    auto controller = std::make_shared<AnimatorController>();
    controller->name = "pulse";
    controller->defaultState = "Pulse";
    controller->states = {{"Pulse", "Pulse", 1.0f}};
    AnimationClip pulse;
    pulse.name = "Pulse";
    pulse.length = 1.0f;
    pulse.loop = true;
    AnimationTrack track;
    track.property = "MaterialAnimator.changeColor";
    track.isColor = true;
    track.keys = {{0.0f, {1.0f, 0.0f, 0.0f, 1.0f}}, {1.0f, {0.0f, 0.0f, 1.0f, 1.0f}}};
    pulse.tracks = {track};
    controller->clips = {pulse};
    anim->controller = controller;
    auto* painter = bar.addComponent<MaterialAnimator>();
    painter->materialtoChange = cap;
    bar.setActive(true);

    h.ticks(25);
    EXPECT_NEAR(painter->changeColor.x, 0.5f, 0.03f);
    EXPECT_NEAR(painter->changeColor.z, 0.5f, 0.03f);
    h.ticks(1);
    // The renderer shows what was written on the last physics tick.
    EXPECT_NEAR(cap->color.x, painter->changeColor.x, 0.03f);
    EXPECT_NEAR(cap->color.z, painter->changeColor.z, 0.03f);
}

}  // namespace
}  // namespace wobble
