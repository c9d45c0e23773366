#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;

// Sends a roller down the road 60 units ahead of the jelly, on a timer drawn
// from a short list of intervals rather than by distance; a roller that is
// due waits while no lane is clear where the jelly would meet it. Holding the
// developer key R sends one every frame.
class RollerSpawner : public Component {
public:
    static constexpr float kIntervals[5] = {30.0f, 40.0f, 50.0f, 55.0f, 60.0f};
    static constexpr float kX = 1.25f;
    static constexpr float kAhead = 60.0f;

    Template roller;
    float minimumtimeBTWSpawns = 0.0f;
    float time = 0.0f;
    Ref<SceneObject> player;
    float y = 0.0f;

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<RollerSpawner>& f);

private:
    void drawInterval();
    float playerSpeed() const;
    bool waiting_ = false;  // a roller is due and waits for room on the road
};

// Throws a pie into one of the three lanes 22 units ahead of the jelly every
// 20 seconds.
class PieGenerator : public Component {
public:
    static constexpr float kInterval = 20.0f;
    static constexpr float kHeight = 1.2f;
    static constexpr float kAhead = 22.0f;

    Ref<SceneObject> player;
    Template pie;
    std::vector<Template> obstacles;
    float timer = 0.0f;
    glm::vec3 spawnPosition{0.0f};
    float rotation = 0.0f;  // radians about x for every pie

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<PieGenerator>& f);
};

}  // namespace wobble
