#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wobble {

// Everything the command line can say. Flag names are an interface that
// scripts and tests rely on: keep them as they are.
struct Options {
    bool headless = false;
    std::optional<double> seconds;     // unscaled game seconds, then exit 0
    std::optional<uint64_t> seed;
    std::string scene;                 // by name
    std::filesystem::path sceneFile;   // a scene JSON directly
    std::filesystem::path dataDir;     // where the store lives
    bool dumpPrefs = false;
    bool help = false;
    bool version = false;
    bool autoplay = false;
    bool autoplayLapses = false;       // autoplay looks away now and then (soak runs)
    int windowWidth = 540;
    int windowHeight = 1170;
    bool gles = false;
    bool fullscreen = false;
    std::filesystem::path screenshot;
    std::optional<double> screenshotAt;
    std::optional<double> crashAt;
    std::filesystem::path record;
    std::filesystem::path replay;
    std::filesystem::path inputScript;
    bool events = false;
    std::filesystem::path frameCosts;  // where to write the run's frame and store-call costs
    int32_t slowestFrames = 0;        // how many of the slowest frames to list on stderr at exit
    std::filesystem::path assetsDir;  // data/ of the game; found at start
    std::filesystem::path adsConfig;  // the ad services' settings; data/ads.json when empty
    std::string date;                 // the local date "YYYY-MM-DD" the game sees; today when empty
};

struct ParseResult {
    Options options;
    std::string error;  // empty on success
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usageText();

}  // namespace wobble
