#pragma once

// What the fuzz targets share: a scratch folder of their own, files written
// into it, and a way to stop with a message when an invariant breaks (the
// fuzzer keeps the input that did it).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/bootstrap.h"
#include "engine/core/log.h"
#include "engine/storage/prefs_store.h"

namespace wobble::fuzz {

inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("wobble-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline std::filesystem::path writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path file = scratchDir() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

// The log is process-wide; a fuzzer runs millions of inputs through it.
inline void quietLog() {
    Log::global().setEchoToStderr(false);
    Log::global().setCapture(false);
}

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

// A game with its own data loaded and an in-memory store, made once and kept
// for the whole process: loading the data for every input would be most of
// the fuzzer's time.
struct LoadedGame {
    GameRuntime* runtime = nullptr;
    MemoryPrefs* prefs = nullptr;
};

inline LoadedGame loadGameOnce() {
    LoadedGame game{new GameRuntime(), new MemoryPrefs()};
    game.runtime->engine.setPrefs(*game.prefs);
    const auto errors = loadGameData(*game.runtime, findDataDir());
    if (!errors.empty()) broken("the game's own data does not load: " + errors.front());
    return game;
}

}  // namespace wobble::fuzz
