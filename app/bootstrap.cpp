#include "app/bootstrap.h"

#include <cstdlib>

#include "game/game_data.h"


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
    return loadGameData(runtime.engine, dataDir);
}

std::filesystem::path findDataDir() {
    if (const char* env = std::getenv("WOBBLE_DATA"); env && *env) return env;
    const std::filesystem::path built = WOBBLE_DATA_DIR;
    if (std::filesystem::exists(built / "scenes")) return built;
    return "data";
}

}  // namespace wobble
