#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wobble {

class Engine;

// The game's data as the program loads it: every component type registered
// (once per process), then settings, materials, clips, controllers,
// templates and the list of scenes read from dataDir. Returns every error
// found, each naming its file.
std::vector<std::string> loadGameData(Engine& engine, const std::filesystem::path& dataDir);

}  // namespace wobble
