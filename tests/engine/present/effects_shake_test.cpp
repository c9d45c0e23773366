/*
 * Shakes a camera and checks that it moves within limits, settles exactly where it belongs and
 * counts game time. CameraShake makes itself available through the engine's services, and the
 * tests call shakeOnce() on the component directly. The camera's place is the rest position plus a
 * passing offset, so code that moves the camera during a shake writes restPosition. Each frame is
 * 1/60 s, and a shake lasts for its fade-in plus its fade-out.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/present/effects.h"
#include "engine/present/present_module.h"

namespace wobble {
namespace {

struct ShakeCase {
    float magnitude, roughness, fadeIn, fadeOut;
};

struct CameraShakeTest : ::testing::Test {
    Engine engine;
    SceneObject* camera = nullptr;
    CameraShake* shake = nullptr;
    const glm::vec3 rest{0.5f, 4.0f, -6.0f};

    void SetUp() override {
        registerAudioAnimEffectsComponents();
        camera = &engine.scene().createObject("Camera");
        camera->transform().setPosition(rest);
        camera->transform().setEulerAngles({15.0f, 0.0f, 0.0f});
        shake = camera->addComponent<CameraShake>();
    }
    void frame() { engine.frame(1.0f / 60.0f); }
};

class ShakeFades : public CameraShakeTest, public ::testing::WithParamInterface<ShakeCase> {};

TEST_P(ShakeFades, MovesSmoothlyWithinItsStrengthThenRestsExactly) {
    const ShakeCase c = GetParam();
    ASSERT_EQ(engine.services().get<CameraShake>(), shake);
    shake->shakeOnce(c.magnitude, c.roughness, c.fadeIn, c.fadeOut);
    // 0.1 + 0.1 s is 12 frames. The loop stops two frames short, at 10, and four more run after
    // it, to 14, so rounding of the end by a frame cannot upset either check.
    const int frames = static_cast<int>((c.fadeIn + c.fadeOut) * 60.0f);
    float largest = 0.0f;
    float largestStep = 0.0f;
    glm::vec3 previous = rest;
    for (int i = 0; i < frames - 2; ++i) {
        frame();
        const glm::vec3 at = camera->transform().position();
        largest = std::max(largest, glm::length(at - rest));
        largestStep = std::max(largestStep, glm::length(at - previous));
        previous = at;
    }
    EXPECT_TRUE(shake->shaking());
    EXPECT_GT(largest, 0.01f * c.magnitude);
    // The limit is 0.15 of the magnitude on each axis, and 1.7321 is the square root of 3, for all
    // three axes at their peak together. Magnitude 4 gives 0.6 per axis and at most about 1.04 in
    // length.
    EXPECT_LE(largest, c.magnitude * 0.15f * 1.7321f);
    // Smooth noise: no frame jumps across the whole range.
    EXPECT_LT(largestStep, largest);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FALSE(shake->shaking());
    // An exact comparison on purpose: an error left over from adding and removing offsets would
    // let the camera drift a little with each shake.
    EXPECT_EQ(camera->transform().position(), rest);
    EXPECT_EQ(shake->currentOffset(), glm::vec3(0.0f));
    EXPECT_NEAR(camera->transform().eulerAngles().x, 15.0f, 1e-3f);
}

// The strengths the game asks for: squash, knock-out, hammer, shield break.
INSTANTIATE_TEST_SUITE_P(GameShakes, ShakeFades,
                         ::testing::Values(ShakeCase{4, 4, 0.1f, 0.1f}, ShakeCase{6, 6, 0.1f, 1.0f},
                                           ShakeCase{2, 2, 0.1f, 0.1f}, ShakeCase{4, 4, 0.1f, 0.25f}), CaseNumber());

TEST_F(CameraShakeTest, FollowsARestPositionMovedDuringTheShake) {
    shake->shakeOnce(6, 6, 0.1f, 1.0f);
    glm::vec3 target = rest;
    // 30 frames are 0.5 s of a 1.1 s shake, and they carry the target 15 units, from z = -6 to 9.
    // The 50 frames after them run past the end, and the camera must rest at the new place.
    for (int i = 0; i < 30; ++i) {
        target.z += 0.5f;  // the rig writes this every step
        shake->restPosition = target;
        frame();
    }
    EXPECT_GT(glm::length(camera->transform().position() - target), 0.0f);
    for (int i = 0; i < 50; ++i) frame();
    EXPECT_EQ(camera->transform().position(), target);
}

TEST_F(CameraShakeTest, OverlappingShakesEndWithTheLongestAndThePauseHoldsThem) {
    shake->shakeOnce(4, 4, 0.1f, 0.1f);
    shake->shakeOnce(6, 6, 0.1f, 1.0f);
    // After 0.33 s the short shake of 0.2 s is over and the one of 1.1 s still runs.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_TRUE(shake->shaking());
    engine.time().setTimeScale(0.0f);
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_TRUE(shake->shaking()) << "a shake counts game time";
    engine.time().setTimeScale(1.0f);
    // The two seconds of pause do not count: 20 + 60 frames make 1.33 s of game time, past 1.1 s.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_FALSE(shake->shaking());
    EXPECT_EQ(camera->transform().position(), rest);
}

TEST_F(CameraShakeTest, NonsenseShakesAreIgnored) {
    // Zero strength, negative strength, no duration, and NaN. NaN needs its own case because
    // comparisons such as "less than or equal to zero" are false for it.
    for (const ShakeCase& c : {ShakeCase{0, 4, 0.1f, 0.1f}, ShakeCase{-3, 4, 0.1f, 0.1f}, ShakeCase{4, 4, 0, 0},
                               ShakeCase{std::nanf(""), 4, 0.1f, 0.1f}}) {
        shake->shakeOnce(c.magnitude, c.roughness, c.fadeIn, c.fadeOut);
        EXPECT_FALSE(shake->shaking());
    }
    frame();
    EXPECT_EQ(camera->transform().position(), rest);
}

TEST_F(CameraShakeTest, TheServiceGoesAwayWithItsCamera) {
    EXPECT_EQ(engine.services().get<CameraShake>(), shake);
    // After a frame the service must read as null, or callers would be handed a pointer to a
    // destroyed component.
    engine.scene().destroy(*camera);
    frame();
    EXPECT_EQ(engine.services().get<CameraShake>(), nullptr);
}

}  // namespace
}  // namespace wobble
