#pragma once

#include <nlohmann/json.hpp>

namespace wobble {

class Engine;

// The economy's share of the run summary: this run's score, coins and jellies
// from the live counters (0 when there are none), the stored best score and
// the stored balances under "stored".
nlohmann::json economySummary(Engine& engine);

}  // namespace wobble
