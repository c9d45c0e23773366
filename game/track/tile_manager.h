#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;

// Lays the road and its scenery as a chain of equal tiles along its own
// forward direction. Tiles come in sets (plain road, lollipops, houses) and
// a whole set goes down at once whenever the laid road ahead of the jelly
// grows short, so the scenery changes in stretches, never tile by tile.
class TileManager : public Component {
public:
    std::vector<Template> tileTemplates;  // set 1
    std::vector<Template> lollipops;      // set 2
    std::vector<Template> houses;         // set 3
    int32_t index = 0;
    float timer = 0.0f;
    float zSpawn = 20.0f;
    float tileLength = 30.0f;
    int32_t numberOfTiles = 5;
    std::vector<Ref<SceneObject>> activeTiles;
    Ref<SceneObject> playerTransform;

    void SpawnTile(int32_t tileIndex);
    void DeleteTile();

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<TileManager>& f);

private:
    const std::vector<Template>& currentSet() const;
    // Lays every entry of the current set once, in array order, when the
    // road ahead of the jelly has grown short.
    void layWholeSetIfShort();
    void forgetPassedTiles();
    int32_t setDraw();
};

// A trigger on the road that hands the jelly from one ground object to
// another as it passes.
class EnableGround : public Component {
public:
    Ref<SceneObject> ground1;  // switched on
    Ref<SceneObject> ground;   // switched off

    void onTriggerBegin(SceneObject& other) override;
    static void describe(Fields<EnableGround>& f);
};

}  // namespace wobble
