/*
 * Loads the audio clips first, then the animator controllers, and joins the two error lists, so
 * errors in the audio data don't keep the controllers from loading.
 */
#include "engine/core/engine.h"
#include "engine/present/anim_controllers.h"
#include "engine/present/present_module.h"
#include "engine/present/synth_clips.h"

namespace wobble {

std::vector<std::string> loadPresentAssets(Engine& engine, const std::filesystem::path& dataDir) {
    std::vector<std::string> errors = loadAudioClips(engine, dataDir / "audio" / "clips.json");
    auto more = loadAnimatorControllers(engine, dataDir / "animation");
    errors.insert(errors.end(), more.begin(), more.end());
    return errors;
}

}  // namespace wobble
