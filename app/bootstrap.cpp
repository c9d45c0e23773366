#include "app/bootstrap.h"

#include <cstdlib>

#include "engine/physics/physics_module.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "game/game_module.h"

#ifndef WOBBLE_DATA_DIR
#define WOBBLE_DATA_DIR "data"
#endif

namespace wobble {

GameRuntime::GameRuntime() : physics(std::make_unique<PhysicsWorld>(engine)) {}

GameRuntime::~GameRuntime() {
    // Objects leave the physics world before it goes.
    engine.scene().clear();
    physics.reset();
}

std::vector<std::string> loadGameData(GameRuntime& runtime, const std::filesystem::path& dataDir) {
    static const bool registered = [] {
        registerPhysicsComponents();
        registerPresentComponents();
        registerGameComponents();
        return true;
    }();
    (void)registered;

    Engine& engine = runtime.engine;
    std::vector<std::string> errors;
    auto add = [&](std::vector<std::string> more) { errors.insert(errors.end(), more.begin(), more.end()); };
    if (std::filesystem::exists(dataDir / "settings.json")) {
        std::string error;
        if (!engine.settings().load(dataDir / "settings.json", error)) errors.push_back(error);
    }
    add(loadPhysicsAssets(engine, dataDir));
    add(loadPresentAssets(engine, dataDir));
    if (std::filesystem::exists(dataDir / "templates")) add(engine.templates().loadDirectory(dataDir / "templates"));
    if (std::filesystem::exists(dataDir / "scenes")) add(engine.sceneManager().addSceneDirectory(dataDir / "scenes"));
    return errors;
}

std::filesystem::path findDataDir() {
    if (const char* env = std::getenv("WOBBLE_DATA"); env && *env) return env;
    const std::filesystem::path built = WOBBLE_DATA_DIR;
    if (std::filesystem::exists(built / "scenes")) return built;
    return "data";
}

}  // namespace wobble
