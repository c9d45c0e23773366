#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wobble {

class Engine;

// Makes the presentation components (renderers, UI, audio, animation,
// effects) loadable from scene data.
void registerPresentComponents();
void registerRenderUiComponents();      // render.h, ui.h
void registerAudioAnimEffectsComponents();  // audio.h, animation.h, effects.h

// Loads the shared assets that scene data names: audio clips synthesised
// from data/audio/, animator controllers from data/animation/. Returns the
// errors (file and JSON path).
std::vector<std::string> loadPresentAssets(Engine& engine, const std::filesystem::path& dataDir);

}  // namespace wobble
