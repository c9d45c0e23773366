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

#ifdef WOBBLE_DATA_FROM_BIN
namespace {

// The folder the running program lives in. Linux desktops only: Android
// reads its data from the package's assets and the browser from its
// packed file system, so neither asks.
std::filesystem::path programFolder() {
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
#endif
    return {};
}

}  // namespace
#endif

std::filesystem::path findDataDir() {
    if (const char* env = std::getenv("WOBBLE_DATA"); env && *env) return env;
#ifdef WOBBLE_DATA_FROM_BIN
    // An installed program uses the data installed with it, wherever it is
    // started from and whatever source tree it was built in.
    if (const auto folder = programFolder(); !folder.empty()) {
        const auto installed = (folder / WOBBLE_DATA_FROM_BIN).lexically_normal();
        if (std::filesystem::exists(installed / "scenes")) return installed;
    }
#endif
    const std::filesystem::path built = WOBBLE_DATA_DIR;
    if (std::filesystem::exists(built / "scenes")) return built;
    return "data";
}

}  // namespace wobble
