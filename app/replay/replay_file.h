#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/input.h"

namespace wobble {

class Engine;

// A recorded run: everything needed to play it again frame for frame.
//
//   wobble-replay 1                 format marker and format version
//   version 0.1.0                   the game's version (another is refused)
//   seed 1234
//   scene Jelly GamePlay            or: scene-file PATH
//   frame-time 0.0166666675
//   date 2026-12-24                 the local date the run saw (the daily road's day)
//   prefs {"Coins":12,...}          the store as the run began
//   f FRAME mm X Y                  mouse move        (before frame FRAME, 0-based)
//   f FRAME mb BUTTON 0|1           mouse button up/down
//   f FRAME kd KEY / ku KEY         key down / up
//   f FRAME td|tm FINGER X Y        touch down / move
//   f FRAME tu FINGER X Y 0|1       touch up (1: canceled)
//   f FRAME ra                      everything released (focus lost)
//   f FRAME fo 0|1                  the window lost / regained focus
//   end FRAMES                      the run's length
//   summary {...}                   the summary line the run printed
//   checksum HEX                    FNV-1a 64 of every byte before this line
//
// Only frames whose input changed have lines.
struct ReplayHeader {
    uint64_t seed = 0;
    std::string scene;
    std::string sceneFile;
    float frameTime = 1.0f / 60.0f;
    std::string date;  // "YYYY-MM-DD"; empty in recordings made before the daily road
    nlohmann::json prefs = nlohmann::json::object();
};

class ReplayWriter {
public:
    ReplayWriter(const ReplayHeader& header, const std::string& version);
    void add(int64_t frame, const InputEvent& e);
    // The whole file text with its end, summary and checksum lines.
    std::string finish(int64_t frames, const nlohmann::json& summary) const;
    bool save(const std::filesystem::path& file, int64_t frames, const nlohmann::json& summary,
              std::string& error) const;

private:
    std::string text_;
};

class ReplayFile {
public:
    // Refuses a file of another version, a damaged or truncated file, with
    // `error` naming the file and what is wrong ("FILE:LINE: what" for a bad
    // line): a line with more or other than its values, a value out of its
    // range, an `end` that differs from the summary's "frames".
    static bool load(const std::filesystem::path& file, const std::string& version, ReplayFile& out,
                     std::string& error);
    static bool parse(const std::string& text, const std::string& name, const std::string& version,
                      ReplayFile& out, std::string& error);

    const ReplayHeader& header() const { return header_; }
    int64_t frames() const { return frames_; }
    const nlohmann::json& summary() const { return summary_; }
    // The line of the scene or scene-file header, for messages about it.
    int sceneLine() const { return sceneLine_; }
    // Feeds the input due before frame `frame`, focus changes included.
    void feed(int64_t frame, Engine& engine) const;

private:
    ReplayHeader header_;
    int64_t frames_ = 0;
    int sceneLine_ = 0;
    nlohmann::json summary_;
    std::multimap<int64_t, InputEvent> events_;
};

uint64_t fnv1a64(const std::string& text);

}  // namespace wobble
