#include "app/autoplay/road_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"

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

}  // namespace
}  // namespace wobble
