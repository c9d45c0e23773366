#include "game/economy/economy_summary.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/economy/counters.h"
#include "game/economy/stored_keys.h"

namespace wobble {

namespace {
int32_t storedOrAbsent(Engine& engine, const StoredKey<int32_t>& key) {
    return engine.hasPrefs() ? readStored(engine.prefs(), key) : key.absent;
}
}  // namespace

nlohmann::json economySummary(Engine& engine) {
    const ScoreSystem* score = engine.scene().findComponent<ScoreSystem>();
    const CoinsSystem* coins = engine.scene().findComponent<CoinsSystem>();
    return {
        {"score", score ? score->scoreGain : 0},
        {"bestScore", storedOrAbsent(engine, keys::Score)},
        {"coins", coins ? coins->coinsGained : 0},
        {"jellies", coins ? coins->jelliesGain : 0},
        {"stored",
         {
             {keys::Coins.name, storedOrAbsent(engine, keys::Coins)},
             {keys::Jellies.name, storedOrAbsent(engine, keys::Jellies)},
             {keys::ShieldCount.name, storedOrAbsent(engine, keys::ShieldCount)},
         }},
    };
}

}  // namespace wobble
