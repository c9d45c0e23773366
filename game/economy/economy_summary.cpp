/*
 * Builds the economy part of the run summary as JSON from the counters in the current scene and
 * from a preferences store. Both public overloads go through summaryFrom and differ just in the
 * store they hand it.
 */
#include "game/economy/economy_summary.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/economy/counters.h"
#include "game/economy/stored_keys.h"

namespace wobble {

namespace {

nlohmann::json summaryFrom(Engine& engine, const Prefs* stored) {
    // A null store gives each key's own absent value, so the JSON has the same fields with or
    // without one.
    auto storedOrAbsent = [&](const StoredKey<int32_t>& key) {
        return stored ? readStored(*stored, key) : key.absent;
    };
    const ScoreSystem* score = engine.scene().findComponent<ScoreSystem>();
    const CoinsSystem* coins = engine.scene().findComponent<CoinsSystem>();
    return {
        {"score", score ? score->scoreGain : 0},
        {"bestScore", storedOrAbsent(keys::Score)},
        {"coins", coins ? coins->coinsGained : 0},
        {"jellies", coins ? coins->jelliesGain : 0},
        {"stored",
         {
             {keys::Coins.name, storedOrAbsent(keys::Coins)},
             {keys::Jellies.name, storedOrAbsent(keys::Jellies)},
             {keys::ShieldCount.name, storedOrAbsent(keys::ShieldCount)},
         }},
    };
}

}  // namespace

// prefs() is called just when hasPrefs() reports a store; otherwise null selects the absent
// values.
nlohmann::json economySummary(Engine& engine) {
    return summaryFrom(engine, engine.hasPrefs() ? &engine.prefs() : nullptr);
}

nlohmann::json economySummary(Engine& engine, const Prefs& stored) { return summaryFrom(engine, &stored); }

}  // namespace wobble
