#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wobble {

class Engine;

// Makes the physics components loadable from scene data.
void registerPhysicsComponents();
// Loads the named physics materials of data/physics/ as assets.
std::vector<std::string> loadPhysicsAssets(Engine& engine, const std::filesystem::path& dataDir);

}  // namespace wobble
