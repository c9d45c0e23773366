#pragma once

// The recording of a best daily run that its ghost replays: the jelly's
// position at every physics step of the run, and the run's input as the
// game saw it, frame by frame.
//
// Positions, not a second simulation: a ghost driven by re-simulating the
// inputs would need a whole second world (road, hazards, power-ups, ads,
// store) stepped beside the player's every frame, and it would stay exact
// only while every part of that world did too. The positions are what the
// run did, so the ghost is exact by construction and costs one lookup a
// step. The inputs are kept beside them so the run can be studied or
// re-simulated later.
//
//   wobble-ghost 1
//   date 2026-12-24
//   seed 1234
//   score 456
//   steps N
//   p X Y Z          N lines: the jelly at the start of each physics step
//   i FRAME ...      the input lines, as many as there were
//   end

#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

struct GhostTrack {
    std::string date;
    uint64_t seed = 0;
    int32_t score = 0;
    std::vector<glm::vec3> positions;
    std::vector<std::string> inputs;  // "FRAME WHAT..." without the leading "i "

    std::string serialize() const;
    // Nothing for a damaged or foreign file: a ghost is a nicety, never a
    // reason to stop a run.
    static std::optional<GhostTrack> parse(std::string_view text);

    // The file a date's ghost lives in.
    static std::string fileName(std::string_view date) { return "ghost-" + std::string(date) + ".txt"; }
};

}  // namespace wobble
