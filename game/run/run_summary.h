#pragma once

#include <nlohmann/json.hpp>

namespace wobble {

class Engine;

// The live state of the current run, read from its components: distance,
// forward speed, lane changes, jumps, obstacles placed and the run state
// ("counting in", "running", "revive offer", "game over" or "paused"), and
// the deaths and revives of the run so far, and the power-ups taken by kind
// (magnet, shield, booster); and the shop purchases of the session
// (`purchases`), the only figure when no run scene is loaded.
nlohmann::json runSummary(Engine& engine);

}  // namespace wobble
