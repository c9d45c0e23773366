#include "game/hazards/cannon.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/effects.h"
#include "game/run/clock.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

// A cannon at the roadside with its muzzle 4 up and its crosshair on the
// road 3 units across, a run clock, a shield with its collider down and a
// jelly standing 10 away. The shooter wakes when the rig is started.
struct CannonRig {
    testing::World w;
    Clock* clock = nullptr;
    SceneObject* jelly = nullptr;
    SceneObject* cannonObject = nullptr;
    SceneObject* crossHair = nullptr;
    Collider* shieldCollider = nullptr;
    Shooter* shooter = nullptr;
    ParticleEmitter* burst = nullptr;
    std::vector<double> shots;  // game seconds of each candyFired

    explicit CannonRig(float runTime = 0.0f, bool withShield = true) {
        w.plainTemplates({"Candy"});
        clock = w.scene().createObject("clock").addComponent<Clock>();
        clock->time = runTime;
        jelly = &w.scene().createObject("jelly");
        jelly->setTag("Player");
        jelly->transform().setPosition({0.0f, 0.5f, -10.0f});
        if (withShield) {
            SceneObject& shield = w.scene().createObject("shield");
            shield.setTag("Shield");
            shieldCollider = shield.addComponent<SphereCollider>();
            shieldCollider->setEnabled(false);
        }
        cannonObject = &w.dormant("cannon", {3.0f, 0.0f, 0.0f});
        SceneObject& muzzle = w.scene().createObject("muzzle");
        muzzle.transform().setPosition({3.0f, 4.0f, 0.0f});
        crossHair = &w.scene().createObject("crosshair");
        crossHair->transform().setPosition({0.0f, 0.0f, 0.0f});
        burst = w.scene().createObject("burst").addComponent<ParticleEmitter>();
        burst->lifetime = 60.0f;
        shooter = cannonObject->addComponent<Shooter>();
        shooter->candies = {w.tmpl("Candy")};
        shooter->shootPosition = &muzzle;
        shooter->crossHair = crossHair;
        shooter->pS = burst;
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json&) {
            if (type == "candyFired") shots.push_back(w.engine.time().time());
        });
    }
    void start() { cannonObject->setActive(true); }
    std::vector<SceneObject*> candies() {
        std::vector<SceneObject*> out;
        for (SceneObject* o : w.engine.scene().roots())
            if (o->name() == "Candy") out.push_back(o);
        return out;
    }
};

TEST(Shooter, FiringIntervalFollowsTheRunTimeWhenTheCannonAppears) {
    struct Case {
        float runTime;
        float interval;
    };
    // The bounds are strict: a cannon at exactly 60 or 120 s, or from 180 s
    // on, keeps the default of 1 s.
    const Case cases[] = {{0.0f, 1.0f},   {59.9f, 1.0f},  {60.0f, 1.0f},  {90.0f, 0.75f},
                          {120.0f, 1.0f}, {150.0f, 0.5f}, {180.0f, 1.0f}, {200.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("created at " + std::to_string(c.runTime) + " s");
        CannonRig r(c.runTime);
        r.start();
        r.w.seconds(6.05f);
        EXPECT_FLOAT_EQ(r.shooter->timeBTWShoots, c.interval);
        ASSERT_GE(r.shots.size(), 3u);
        for (size_t i = 1; i < r.shots.size(); ++i) EXPECT_NEAR(r.shots[i] - r.shots[i - 1], c.interval, 1.0 / 60.0 + 1e-4);
        EXPECT_NEAR(r.shots.front(), c.interval, 1.0 / 60.0 + 1e-4);
    }
}

TEST(Shooter, HoldsFireWhileTheShieldIsUpOrTheJellyIsOutOfRange) {
    CannonRig r;
    r.start();
    r.shieldCollider->setEnabled(true);
    r.w.seconds(3.0f);
    EXPECT_TRUE(r.shots.empty());
    // Ready all along: it fires in the first frame after the shield drops.
    r.shieldCollider->setEnabled(false);
    r.w.frames(1);
    ASSERT_EQ(r.shots.size(), 1u);

    // 20 away is out of range; just inside fires at once, being ready.
    r.w.seconds(1.5f);
    const size_t before = r.shots.size();
    r.jelly->transform().setPosition({3.0f, 0.0f, -20.0f});
    r.w.seconds(2.0f);
    EXPECT_EQ(r.shots.size(), before);
    r.jelly->transform().setPosition({3.0f, 0.0f, -19.9f});
    r.w.frames(1);
    EXPECT_EQ(r.shots.size(), before + 1);
}

TEST(Shooter, WithoutAShieldInTheSceneNeverFires) {
    CannonRig r(90.0f, false);
    r.start();
    r.w.seconds(5.0f);
    EXPECT_TRUE(r.shots.empty());
    EXPECT_TRUE(r.candies().empty());
}

TEST(Shooter, CandyFliesAtTenUnitsASecondAndBurstsAtTheCrosshair) {
    CannonRig r;
    r.start();
    while (r.shots.empty()) r.w.frames(1);
    const auto flying = r.candies();
    ASSERT_EQ(flying.size(), 1u);
    Ref<SceneObject> candy(*flying.front());
    const glm::vec3 muzzle(3.0f, 4.0f, 0.0f);
    // Its first step is taken in the frame of the shot.
    r.w.frames(11);
    ASSERT_TRUE(candy);
    EXPECT_NEAR(glm::distance(candy->transform().position(), muzzle), 2.0f, 1e-3f);
    EXPECT_TRUE(r.burst->particles().empty());
    // 5 units in all: it bursts within 0.25 of the crosshair, in the frame
    // it gets there.
    r.w.frames(16);  // 4.67 out, 0.33 to go
    ASSERT_TRUE(candy);
    EXPECT_GT(glm::distance(candy->transform().position(), glm::vec3(0.0f)), 0.25f);
    r.w.frames(1);
    EXPECT_FALSE(candy);
    EXPECT_FALSE(r.burst->particles().empty());
}

// A shipped candy has a body that gravity pulls on: while the cannon steers
// it, it still flies the straight line to the crosshair at 10 units a second
// rather than sagging below it. Let go by the next shot, it falls.
TEST(Shooter, ACandyWithAFallingBodyKeepsToItsLineUntilLetGo) {
    registerPhysicsComponents();
    CannonRig r(150.0f);  // every 0.5 s
    PhysicsWorld physics{r.w.engine};
    r.w.engine.setPhysics(&physics);
    r.w.engine.services().provide<PhysicsWorld>(&physics);
    const nlohmann::json candy = {{"Falling Candy",
                                   {{"name", "Candy"},
                                    {"components", {{{"type", "RigidBody"}, {"fields", {{"mass", 0.5}}}},
                                                    {{"type", "SphereCollider"}, {"fields", {{"radius", 0.25}}}}}}}}};
    ASSERT_TRUE(r.w.engine.templates().loadDocument(candy, "test", "/templates").empty());
    r.shooter->candies = {r.w.tmpl("Falling Candy")};
    r.crossHair->transform().setPosition({-30.0f, 0.0f, 0.0f});
    r.start();
    while (r.shots.empty()) r.w.frames(1);
    ASSERT_EQ(r.candies().size(), 1u);
    Ref<SceneObject> first(*r.candies().front());
    const glm::vec3 muzzle(3.0f, 4.0f, 0.0f), along = glm::normalize(glm::vec3(-33.0f, -4.0f, 0.0f));
    r.w.frames(24);  // 25 steps of 1/60 s in all
    ASSERT_TRUE(first);
    const glm::vec3 out = first->transform().position() - muzzle;
    EXPECT_NEAR(glm::dot(out, along), 25.0f / 6.0f, 1e-2f);
    EXPECT_LT(glm::length(out - along * glm::dot(out, along)), 1e-2f) << "off the line to the crosshair";
    // The next shot lets it go, and physics takes it down.
    r.w.seconds(0.4f);
    ASSERT_EQ(r.candies().size(), 2u);
    const float letGoAt = first->transform().position().y;
    r.w.seconds(0.3f);
    EXPECT_LT(first->transform().position().y, letGoAt - 0.2f);
}

TEST(Shooter, ANewShotLetsTheCandyInFlightGo) {
    CannonRig r(150.0f);  // every 0.5 s
    r.crossHair->transform().setPosition({-30.0f, 0.0f, 0.0f});
    r.start();
    r.w.seconds(0.55f);
    ASSERT_EQ(r.candies().size(), 1u);
    Ref<SceneObject> first(*r.candies().front());
    r.w.seconds(0.5f);
    ASSERT_EQ(r.candies().size(), 2u);
    const glm::vec3 left = first->transform().position();
    r.w.seconds(0.3f);
    EXPECT_TRUE(first);
    EXPECT_EQ(first->transform().position(), left);
}

TEST(Crosshair, MarksOneOfThreeSpotsWithTheMatchingHeadRotation) {
    std::vector<int> seen(3, 0);
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        testing::World w;
        w.engine.random().setSeed(seed);
        SceneObject& cannon = w.scene().createObject("cannon");
        cannon.transform().setPosition({2.75f, 0.0f, 50.0f});
        SceneObject& head = w.scene().createObject("head");
        SceneObject& mark = w.dormant("crosshair");
        mark.transform().setParent(&cannon.transform(), false);
        mark.transform().setLocalPosition({-2.0f, 0.3f, -1.5f});
        SceneObject& burstObject = w.scene().createObject("burst");
        auto* crosshair = mark.addComponent<Crosshair>();
        crosshair->head = &head;
        crosshair->one = glm::angleAxis(0.3f, glm::vec3(0, 0, 1));
        crosshair->two = glm::angleAxis(0.6f, glm::vec3(0, 0, 1));
        crosshair->three = glm::angleAxis(0.9f, glm::vec3(0, 0, 1));
        crosshair->pS = burstObject.addComponent<ParticleEmitter>();
        mark.setActive(true);
        w.frames(2);

        const glm::vec3 local = mark.transform().localPosition();
        int k = -1;
        for (int i = 0; i < 3; ++i)
            if (local.x == Crosshair::kSpotX[i]) k = i;
        ASSERT_GE(k, 0) << "x " << local.x;
        ++seen[static_cast<size_t>(k)];
        EXPECT_EQ(local.y, 0.3f);
        EXPECT_EQ(local.z, -1.5f);
        const glm::quat expected[3] = {crosshair->one, crosshair->two, crosshair->three};
        EXPECT_NEAR(glm::dot(head.transform().rotation(), expected[k]), 1.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(burstObject.transform().position(), mark.transform().position()), 0.0f, 1e-5f);
    }
    for (int n : seen) EXPECT_GT(n, 0);
}

}  // namespace
}  // namespace wobble
