// Scene files with their templates: a file is either refused with errors
// that name it, or loaded and played for a few frames. Never a crash, never
// a half-loaded scene.

#include "app/bootstrap.h"
#include "engine/core/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "tests/fuzz/fuzz_support.h"

using namespace wobble;

namespace {
GameRuntime* runtime = nullptr;
MemoryPrefs* prefs = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    const fuzz::LoadedGame game = fuzz::loadGameOnce();
    runtime = game.runtime;
    prefs = game.prefs;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine& engine = runtime->engine;
    *prefs = MemoryPrefs();
    engine.random().setSeed(1);
    const auto file = fuzz::writeScratch("scene.json", data, size);
    std::vector<std::string> errors;
    const size_t before = engine.scene().objectCount();
    if (!engine.sceneManager().loadSceneFile(file, &errors)) {
        if (errors.empty()) fuzz::broken("a refused scene without a reason");
        for (const auto& e : errors)
            if (e.find(file.filename().string()) == std::string::npos) fuzz::broken("an error that names no file: " + e);
        if (engine.scene().objectCount() != before) fuzz::broken("a refused scene left objects behind");
        return 0;
    }
    for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60.0f);
    return 0;
}
