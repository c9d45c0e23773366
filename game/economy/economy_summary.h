#pragma once

#include <nlohmann/json.hpp>

namespace wobble {

class Engine;
class Prefs;

// The economy's share of the run summary: this run's score, coins and jellies
// from the live counters (0 when there are none), the stored best score and
// the stored balances under "stored".
nlohmann::json economySummary(Engine& engine);
// The same with the stored figures taken from `stored` (the file's contents
// read back, so the summary says what was saved, not only what is in memory).
nlohmann::json economySummary(Engine& engine, const Prefs& stored);

}  // namespace wobble
