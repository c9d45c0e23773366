/*
 * Fills an engine with the game's data, registering the component types first and reading the
 * scene directory last. Each stage adds its errors to one list, so a failure in one does not stop
 * the next.
 */
#include "game/game_data.h"

#include "engine/core/engine.h"
#include "engine/physics/physics_module.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "game/game_module.h"

namespace wobble {

std::vector<std::string> loadGameData(Engine& engine, const std::filesystem::path& dataDir) {
    // A local static runs its initialiser on the first call only, so loading a second engine skips
    // registration.
    static const bool registered = [] {
        registerPhysicsComponents();
        registerPresentComponents();
        registerGameComponents();
        return true;
    }();
    (void)registered;

    std::vector<std::string> errors;
    auto add = [&](std::vector<std::string> more) { errors.insert(errors.end(), more.begin(), more.end()); };
    // An absent settings file, templates folder or scenes folder is skipped without an error.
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

}  // namespace wobble
