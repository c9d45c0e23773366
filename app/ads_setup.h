#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace wobble {

class Engine;
class SimulatedAds;

// Reads the ad services' settings file, puts the ids where the game reads
// them (settings "ads.…"), starts both simulated services with the
// presenter that shows their ads, and registers them with the engine. Null
// with "FILE: KEY: what is wrong" when the file is refused. The services
// must outlive the engine's scene.
std::unique_ptr<SimulatedAds> startSimulatedAds(Engine& engine, const std::filesystem::path& file,
                                                std::string& error);

}  // namespace wobble
