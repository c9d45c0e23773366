#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace wobble {

// The engine with every layer registered and the game's data loaded: what
// the program and the whole-game tests start from.
struct GameRuntime {
    Engine engine;
    std::unique_ptr<PhysicsWorld> physics;

    GameRuntime();
    ~GameRuntime();
};

// Registers all component types (once per process) and loads materials,
// clips, controllers, templates and the scene list from dataDir. Returns
// every error found, each naming its file.
std::vector<std::string> loadGameData(GameRuntime& runtime, const std::filesystem::path& dataDir);

// The data/ folder: $WOBBLE_DATA, else next to the program's source tree as
// built, else ./data.
std::filesystem::path findDataDir();

}  // namespace wobble
