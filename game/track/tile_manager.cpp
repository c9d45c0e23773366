#include "game/track/tile_manager.h"

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/scene/registry.h"
#include "game/track/list_size.h"

namespace wobble {

namespace {
// The names observers know the sets by, in set order 1 to 3.
const char* setName(int32_t set) {
    switch (set) {
        case 1: return "road";
        case 2: return "lollipops";
        case 3: return "houses";
        default: return "";
    }
}
}  // namespace

void TileManager::describe(Fields<TileManager>& f) {
    f.field("tileTemplates", &TileManager::tileTemplates);
    f.field("lollipops", &TileManager::lollipops);
    f.field("houses", &TileManager::houses);
    f.field("zSpawn", &TileManager::zSpawn);
    f.field("tileLength", &TileManager::tileLength);
    f.field("numberOfTiles", &TileManager::numberOfTiles);
    f.field("playerTransform", &TileManager::playerTransform);
    f.operation("DeleteTile", &TileManager::DeleteTile);
}

int32_t TileManager::setDraw() { return random().range(1, 4); }

const std::vector<Template>& TileManager::currentSet() const {
    switch (index) {
        case 2: return lollipops;
        case 3: return houses;
        default: return tileTemplates;
    }
}

void TileManager::SpawnTile(int32_t tileIndex) {
    const std::vector<Template>& set = currentSet();
    // An index past the set or an unset entry is a scene mistake: placing
    // nothing beats reading past the end, and the chain keeps its spacing.
    const bool known = tileIndex >= 0 && tileIndex < sizeOf(set) && set[static_cast<size_t>(tileIndex)];
    const glm::vec3 at = transform().forward() * zSpawn;
    if (known) {
        const Template& tmpl = set[static_cast<size_t>(tileIndex)];
        forgetPassedTiles();
        activeTiles.push_back(scene().instantiate(tmpl, at, transform().rotation()));
        engine().events().emit("tilePlaced", {{"set", setName(index)}, {"template", tmpl.name()}, {"z", at.z}});
    }
    zSpawn += tileLength;
}

void TileManager::DeleteTile() {
    if (activeTiles.empty()) return;
    if (activeTiles.front()) scene().destroy(*activeTiles.front());
    activeTiles.erase(activeTiles.begin());
}

void TileManager::onStart() {
    index = setDraw();
    // The first laying starts with entry 0 of the drawn set; the plain
    // road fills a fixed number of tiles whatever its array holds.
    const int32_t count = index == 1 ? numberOfTiles : sizeOf(currentSet());
    for (int32_t i = 0; i < count; ++i) SpawnTile(i == 0 ? 0 : random().range(0, sizeOf(currentSet())));
}

void TileManager::layWholeSetIfShort() {
    if (!playerTransform) return;
    const float playerZ = playerTransform->transform().position().z;
    if (playerZ - 10.0f > zSpawn - tileLength * static_cast<float>(numberOfTiles)) {
        const int32_t count = sizeOf(currentSet());
        for (int32_t i = 0; i < count; ++i) SpawnTile(i);
    }
}

// Tiles that no longer exist or have left play behind the camera (switched
// off for good) are dropped from the front: the list would otherwise grow
// with every tile of the run, and a Ref held here keeps a tile the road has
// passed from being released, so the scene would look at it again every
// frame until the next tile is laid.
void TileManager::forgetPassedTiles() {
    size_t gone = 0;
    while (gone < activeTiles.size() && (!activeTiles[gone] || !activeTiles[gone]->activeSelf())) ++gone;
    if (gone > 0) activeTiles.erase(activeTiles.begin(), activeTiles.begin() + static_cast<std::ptrdiff_t>(gone));
}

void TileManager::onFrame() {
    forgetPassedTiles();
    // Each set gets its chance in turn, and the set is drawn afresh after
    // each, so up to three draws (and three layings) happen in one frame.
    if (index == 1) {
        layWholeSetIfShort();
        index = setDraw();
    }
    if (index == 2) {
        layWholeSetIfShort();
        index = setDraw();
    }
    if (index == 3) {
        layWholeSetIfShort();
        index = setDraw();
    }
}

void EnableGround::describe(Fields<EnableGround>& f) {
    f.field("ground1", &EnableGround::ground1);
    f.field("ground", &EnableGround::ground);
}

void EnableGround::onTriggerBegin(SceneObject& other) {
    if (other.tag() != "Player") return;
    if (ground) ground->setActive(false);
    if (ground1) ground1->setActive(true);
}

}  // namespace wobble
