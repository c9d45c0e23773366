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
class Generator;

// Lays rows across the road during a two-lane stretch. A row either leaves
// one lane free or fills every lane with obstacles other than the first
// entry, which is kept for rows with a free lane (it may be too tall to
// jump). Like the lane generator it keeps a lead of rows ahead of the jelly,
// placing a new row whenever the jelly has passed the tracked one by a
// spacing.
class TwoLanesGenerator : public Component {
public:
    std::vector<Template> obstacles;
    Ref<SceneObject> player;
    int32_t iterations = 5;
    std::vector<glm::vec3> lanes;
    float distanceBTWObstacles = 20.0f;
    float zSpawn = 0.0f;
    std::vector<Ref<SceneObject>> spawnedhurdles;
    int32_t index = 0;
    std::vector<Template> enableCoins;
    Template coins;

    // Rows placed since the scene began, start sequences included.
    int32_t rowsPlaced() const { return rows_; }

    void onEnable() override;
    void onFrame() override;
    static void describe(Fields<TwoLanesGenerator>& f);

private:
    const Generator* laneGenerator() const;
    void rowWithFreeLane(int32_t freeLane);
    void fullRow();
    void SpawnCoins(glm::vec3 lane, float zPos);
    Ref<SceneObject> placeObstacle(int32_t entry, int32_t lane);
    glm::vec3 laneAt(int32_t lane) const;

    int32_t rows_ = 0;
    // The lane generator, whose list this one tidies while it rests.
    Ref<Generator> lanes_;
};

}  // namespace wobble
