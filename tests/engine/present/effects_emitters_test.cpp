/*
 * Runs particle emitters, trails and effect spawners inside a real engine and checks what is alive
 * after a known number of frames. The fixture puts one object in the scene, each test adds the
 * component it needs, and frames() moves game time on in steps of 1/60 s. Most expectations are
 * therefore sums of frames against a lifetime or a rate.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/present/effects.h"
#include "engine/present/present_module.h"
#include "engine/scene/template_library.h"

namespace wobble {
namespace {

struct EmitterTest : ::testing::Test {
    Engine engine;
    SceneObject* obj = nullptr;
    void SetUp() override {
        registerAudioAnimEffectsComponents();
        obj = &engine.scene().createObject("Emitter");
        // Away from the origin on each axis, so effects that start at the world origin would not
        // pass the position checks.
        obj->transform().setPosition({1.0f, 2.0f, 3.0f});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0f / 60.0f);
    }
};

TEST_F(EmitterTest, BurstSpreadsFromTheObjectAndDiesAfterItsLifetime) {
    auto* e = obj->addComponent<ParticleEmitter>();
    e->burstCount = 30;
    e->lifetime = 0.5f;
    e->spread = 1.0f;
    e->play();
    ASSERT_EQ(e->particles().size(), 30u);
    // play() makes the burst at once and does not switch on steady emission; isPlaying() stays
    // true while particles live.
    EXPECT_FALSE(e->isEmitting());
    EXPECT_TRUE(e->isPlaying());
    // 12 frames are 0.2 s, inside the 0.5 s lifetime, so the division by 30 below still gives a
    // true mean.
    frames(12);
    glm::vec3 mean(0.0f);
    for (const auto& p : e->particles()) {
        EXPECT_GT(glm::distance(p.position, obj->transform().position()), 0.0f);
        mean += p.position / 30.0f;
    }
    // Spread 1 flies every way, so the cloud stays round its source.
    EXPECT_LT(glm::distance(mean, obj->transform().position()), 0.15f);
    // 32 frames in total, about 0.53 s, just past the lifetime.
    frames(20);
    EXPECT_TRUE(e->particles().empty());
    EXPECT_FALSE(e->isPlaying());
}

TEST_F(EmitterTest, NarrowSpreadFliesAlongTheObjectsUp) {
    auto* e = obj->addComponent<ParticleEmitter>();
    obj->transform().setEulerAngles({90.0f, 0.0f, 0.0f});  // local up now points along +z or -z
    e->spread = 0.0f;
    e->emit(5);
    const glm::vec3 up = obj->transform().up();
    // A dot product above 0.999 allows about 2.6 degrees. Comparing with the object's own up makes
    // the sign of the rotation irrelevant.
    for (const auto& p : e->particles()) EXPECT_GT(glm::dot(glm::normalize(p.velocity), up), 0.999f);
}

TEST_F(EmitterTest, EmissionFollowsTheRateInGameTimeAndStopsOnRequest) {
    auto* e = obj->addComponent<ParticleEmitter>();
    // 30 per second over 60 frames is 30 particles, give or take one for rounding. The 10 s
    // lifetime outlasts the test, so the count changes only through emission.
    e->rate = 30.0f;
    e->lifetime = 10.0f;
    e->setEmission(true);
    frames(60);
    EXPECT_NEAR(static_cast<int>(e->particles().size()), 30, 1);
    engine.time().setTimeScale(0.0f);
    frames(60);
    EXPECT_NEAR(static_cast<int>(e->particles().size()), 30, 1) << "the pause freezes particles";
    engine.time().setTimeScale(1.0f);
    // Ends emission but leaves the living particles alone.
    e->stop();
    frames(60);
    EXPECT_NEAR(static_cast<int>(e->particles().size()), 30, 1);
    // With about 30 alive, a burst of 100 has room for only about 10 more.
    e->maxParticles = 40;
    e->burstCount = 100;
    e->play();
    EXPECT_EQ(e->particles().size(), 40u);
}

TEST_F(EmitterTest, GravityPullsParticlesDown) {
    auto* e = obj->addComponent<ParticleEmitter>();
    e->spread = 0.0f;
    e->speed = 0.0f;
    e->gravity = 1.0f;
    e->lifetime = 5.0f;
    e->emit(1);
    // Half a second of fall at 9.81 gives a speed of about 4.9 and a drop of about 1.2, from a
    // start at y = 2.
    frames(30);
    ASSERT_EQ(e->particles().size(), 1u);
    EXPECT_LT(e->particles()[0].velocity.y, -4.0f);
    EXPECT_LT(e->particles()[0].position.y, 2.0f - 1.0f);
}

TEST_F(EmitterTest, TrailSamplesWhileEmittingAndAgesOut) {
    auto* t = obj->addComponent<TrailRenderer>();
    t->time = 0.5f;
    for (int i = 0; i < 30; ++i) {
        // The object moves before each frame, so each frame has a new position to record.
        obj->transform().translate({0.0f, 0.0f, 0.25f});
        frames(1);
    }
    // 0.5 s of points at one per frame.
    EXPECT_NEAR(static_cast<int>(t->points().size()), 30, 1);
    EXPECT_EQ(t->points().back().position, obj->transform().position());
    const size_t moving = t->points().size();
    // About ten of the oldest points expire here and none replace them.
    frames(10);
    const size_t still = t->points().size();
    EXPECT_LT(still, moving) << "no new points while the object stands still";
    t->setEmitting(false);
    // A large jump with emission off: a point added for it would raise the count.
    obj->transform().translate({0.0f, 0.0f, 5.0f});
    frames(1);
    EXPECT_LE(t->points().size(), still);
    frames(30);
    EXPECT_TRUE(t->points().empty());
}

TEST_F(EmitterTest, SpawnerFiresItsEffectAtTheOffsetAndRemovesItAfterItsLifetime) {
    auto errors = engine.templates().loadDocument(nlohmann::json::parse(R"({"Splat": {"name": "Splat"}})"),
                                                  "effects.json", "/templates");
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto* s = obj->addComponent<EffectSpawner>();
    s->effect = *engine.templates().find("Splat");
    s->offset = {0.0f, 0.5f, 0.0f};
    s->lifetime = 1.0f;
    s->fire();
    Ref<SceneObject> fx = s->lastEffect();
    ASSERT_TRUE(fx);
    // The spawner stands at y = 2 and the offset adds 0.5. Having no parent, the effect does not
    // follow the spawner.
    EXPECT_EQ(fx->transform().position(), glm::vec3(1.0f, 2.5f, 3.0f));
    EXPECT_EQ(fx->transform().parent(), nullptr);
    // 55 frames are 0.92 s, before the 1 s lifetime ends; ten more make 1.08 s. The Ref then reads
    // as false, because the object is gone.
    frames(55);
    EXPECT_TRUE(fx);
    frames(10);
    EXPECT_FALSE(fx);
}

TEST_F(EmitterTest, SpawnerWithoutAnEffectWarnsAndSpawnsNothing) {
    Log log;
    log.setEchoToStderr(false);
    log.setCapture(true);
    engine.setLog(log);
    auto* s = obj->addComponent<EffectSpawner>();
    const size_t before = engine.scene().objectCount();
    s->fire();
    EXPECT_EQ(engine.scene().objectCount(), before);
    EXPECT_TRUE(log.contains("has no effect"));
}

}  // namespace
}  // namespace wobble
