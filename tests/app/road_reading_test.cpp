#include "app/autoplay/road_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"

namespace wobble {
namespace {

TEST(HazardReader, ASpinningBladeTakesTheDiscItsCornersSweepNotItsBoundsTurned) {
    Engine engine;
    SceneObject& jelly = engine.scene().createObject("jelly");
    SceneObject& blade = engine.scene().createObject("blade");
    blade.setTag("Slicer");
    blade.transform().setPosition({0.0f, 0.3f, 10.0f});
    blade.addComponent<BoxCollider>()->setSize({1.5f, 0.14f, 1.5f});
    HazardReader reader;
    RoadBox read;
    // Seen at 45 degrees, where its bounds are widest, and turning.
    for (int i = 0; i < 4; ++i) {
        const float degrees = 45.0f + 3.0f * static_cast<float>(i);
        blade.transform().setRotation(glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f)));
        const auto hazards = reader.read(engine.scene(), jelly, 0.1 * (i + 1), 15.0f, 60.0f);
        ASSERT_EQ(hazards.size(), 1u);
        read = hazards[0].box;
    }
    // The corners are 0.75 * sqrt(2) from the hub: the whole turn, and no
    // further, so the next lane's jelly at 1.5 - 0.45 is left alone.
    const float reach = 0.75f * std::sqrt(2.0f);
    EXPECT_NEAR(read.max.x, reach, 0.01f);
    EXPECT_NEAR(read.min.x, -reach, 0.01f);
    EXPECT_NEAR(read.max.z - 10.0f, reach, 0.01f);
}

TEST(HazardReader, ARollerMovedByPhysicsStepsIsReadAtItsSteadySpeed) {
    Engine engine;
    SceneObject& jelly = engine.scene().createObject("jelly");
    SceneObject& roller = engine.scene().createObject("roller");
    roller.setTag("Roller");
    roller.addComponent<BoxCollider>()->setSize({4.2f, 1.0f, 1.0f});
    HazardReader reader;
    // It moves 2 units a second in 0.02 s steps, looked at every 1/60 s:
    // between two looks it has moved by one step or by none.
    float worst = 0.0f;
    for (int frame = 1; frame <= 60; ++frame) {
        const double now = frame / 60.0;
        const int steps = static_cast<int>(now / 0.02);
        roller.transform().setPosition({0.0f, 0.0f, 40.0f - 0.04f * static_cast<float>(steps)});
        const auto hazards = reader.read(engine.scene(), jelly, now, 15.0f, 60.0f);
        ASSERT_EQ(hazards.size(), 1u);
        if (frame > 12) worst = std::max(worst, std::fabs(hazards[0].velocityZ + 2.0f));
    }
    EXPECT_LT(worst, 0.45f);
}

TEST(HazardReader, WhatAnAnimationSwingsIsReadAheadWhereItsClipWillHaveIt) {
    Engine engine;
    SceneObject& jelly = engine.scene().createObject("jelly");
    // A pendulum swinging a ball to and fro across the road under a beam,
    // half again as fast as its clip, from a third of the way into it.
    SceneObject& pendulum = engine.scene().createObject("pendulum");
    pendulum.transform().setPosition({0.0f, 4.1f, 20.0f});
    auto controller = std::make_shared<AnimatorController>();
    controller->defaultState = "Swing";
    controller->states.push_back({"Swing", "Swing", 1.0f});
    AnimationClip clip;
    clip.name = "Swing";
    clip.length = 2.0f;
    clip.loop = true;
    AnimationTrack turn;
    turn.property = "rotation";
    turn.keys = {{0.0f, {0.0f, 0.0f, -60.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 60.0f, 0.0f}}, {2.0f, {0.0f, 0.0f, -60.0f, 0.0f}}};
    clip.tracks.push_back(turn);
    controller->clips.push_back(clip);
    auto* anim = pendulum.addComponent<Animator>();
    anim->controller = controller;
    anim->speed = 1.5f;
    SceneObject& ball = engine.scene().createObject("ball");
    ball.transform().setParent(&pendulum.transform(), false);
    ball.transform().setLocalPosition({0.0f, -3.4f, 0.0f});
    ball.transform().setLocalScale(glm::vec3(0.6f));
    ball.setTag("Swinger");
    ball.addComponent<SphereCollider>()->setRadius(0.75f);
    engine.frame(1.0f / 60.0f);
    anim->play("Swing", 0.3f);
    engine.frame(1.0f / 60.0f);

    HazardReader reader;
    const auto hazards = reader.read(engine.scene(), jelly, 1.0, 15.0f, 60.0f);
    ASSERT_EQ(hazards.size(), 1u);
    const RoadHazard seen = hazards[0];
    ASSERT_EQ(seen.track.size(), static_cast<size_t>(HazardReader::kTrackSamples));
    EXPECT_NEAR(seen.trackRadius, 0.45f, 1e-3f);
    // Played on frame by frame, the ball is where the reading said it would
    // be, also after the clip has come round again (1.5 s ahead is 2.25 s
    // of the clip).
    int frames = 0;
    for (const int ahead : {12, 30, 60, 90}) {
        for (; frames < ahead; ++frames) engine.frame(1.0f / 60.0f);
        const RoadBox real = colliderBox(ball);
        const RoadBox& foreseen = seen.track[static_cast<size_t>(std::lround(ahead / 60.0f / HazardReader::kTrackStep))];
        const glm::vec3 realCentre = (real.min + real.max) * 0.5f;
        const glm::vec3 foreseenCentre = (foreseen.min + foreseen.max) * 0.5f;
        EXPECT_NEAR(foreseenCentre.x, realCentre.x, 0.02f) << ahead << " frames ahead";
        EXPECT_NEAR(foreseenCentre.y, realCentre.y, 0.02f) << ahead << " frames ahead";
    }
    // It is not taken for a slide either: the whole swing is in its box.
    EXPECT_EQ(seen.velocityX, 0.0f);
    EXPECT_LT(seen.box.min.x, -2.5f);
    EXPECT_GT(seen.box.max.x, 2.5f);
}


// The bounds of the eight corners of a box through the object's world
// matrix, each corner as the matrix product gives it, taken in order.
RoadBox boundsCornerByCorner(const SceneObject& o, glm::vec3 center, glm::vec3 half) {
    RoadBox out;
    const glm::mat4 m = o.transform().worldMatrix();
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner = center + half * glm::vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                                           (i & 4) ? 1.0f : -1.0f);
        out.add(glm::vec3(m * glm::vec4(corner, 1.0f)));
    }
    return out;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ColliderBox, IsTheBoundsOfItsCornersToTheLastBitZerosIncluded) {
    struct Case {
        const char* what;
        glm::vec3 position;
        glm::vec3 degrees;
        glm::vec3 scale;
        glm::vec3 center;
        glm::vec3 size;
    };
    const Case cases[] = {
        {"standing on the road in the middle lane", {0.0f, 0.0f, 12.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f},
         {0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {"turned and scaled", {1.5f, 0.3f, 40.25f}, {10.0f, 37.0f, -80.0f}, {0.6f, 1.7f, 2.2f}, {0.1f, -0.2f, 0.3f},
         {1.5f, 0.14f, 1.5f}},
        {"a side that comes out at zero", {-0.25f, 0.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f},
         {0.0f, 0.0f, 0.75f}, {0.5f, 2.0f, 1.5f}},
        {"a quarter turn", {-0.75f, 0.0f, 3.0f}, {0.0f, 90.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.75f},
         {0.5f, 2.0f, 1.5f}},
        {"flat, far down the road", {0.0f, -0.0f, 4096.5f}, {0.0f, 0.0f, 45.0f}, {3.0f, 0.0f, 1.0f},
         {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Engine engine;
        SceneObject& o = engine.scene().createObject("thing");
        o.transform().setPosition(c.position);
        o.transform().setRotation(glm::quat(glm::radians(c.degrees)));
        o.transform().setLocalScale(c.scale);
        auto* box = o.addComponent<BoxCollider>();
        box->setCenter(c.center);
        box->setSize(c.size);
        const RoadBox got = colliderBox(o);
        const RoadBox want = boundsCornerByCorner(o, c.center, c.size * 0.5f);
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(sameBits(got.min[j], want.min[j])) << c.what << ", axis " << j << ": " << got.min[j] << " vs " << want.min[j];
            EXPECT_TRUE(sameBits(got.max[j], want.max[j])) << c.what << ", axis " << j << ": " << got.max[j] << " vs " << want.max[j];
        }
    }
}

TEST(ColliderBoxes, MeasureAgainWhateverChangedAndNeverTakeANewObjectForAnOldOne) {
    Engine engine;
    ColliderBoxes boxes;
    SceneObject& o = engine.scene().createObject("block");
    o.transform().setPosition({0.0f, 0.0f, 10.0f});
    auto* box = o.addComponent<BoxCollider>();
    EXPECT_NEAR(boxes.of(o).max.x, 0.5f, 1e-6f);
    box->setSize({3.0f, 1.0f, 1.0f});
    EXPECT_NEAR(boxes.of(o).max.x, 1.5f, 1e-6f) << "a collider grown";
    o.transform().setPosition({1.0f, 0.0f, 10.0f});
    EXPECT_NEAR(boxes.of(o).max.x, 2.5f, 1e-6f) << "the object moved";
    box->setEnabled(false);
    EXPECT_TRUE(boxes.of(o).empty()) << "its only collider switched off";
    box->setEnabled(true);
    o.addComponent<SphereCollider>()->setRadius(4.0f);
    EXPECT_NEAR(boxes.of(o).max.x, 5.0f, 1e-6f) << "a collider added";
    boxes.forgetUnasked();

    // Another object with the same place and parts is measured for itself.
    engine.scene().destroy(o);
    engine.frame(1.0f / 60.0f);
    SceneObject& next = engine.scene().createObject("block");
    next.transform().setPosition({1.0f, 0.0f, 10.0f});
    next.addComponent<BoxCollider>();
    EXPECT_NEAR(boxes.of(next).max.x, 1.5f, 1e-6f);
}

}  // namespace
}  // namespace wobble
