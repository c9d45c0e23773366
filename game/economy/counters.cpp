/*
 * Keeps a run's score and pickups and shows them beside the stored balances. Each frame
 * ScoreSystem takes the score from the player's z position and stores it as the new best once it
 * passes the old one. CoinsSystem receives pickups through gainCoins and gainJellies and adds them
 * both to a run total and to the store. These two also refresh the stored-total labels, which have
 * no frame callback of their own, while PlayTime redraws itself on the physics step.
 */
#include "game/economy/counters.h"

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/ads/ads_manager.h"
#include "game/economy/stored_keys.h"
#include "game/ui/number_label.h"

namespace wobble {

void TotalJellies::describe(Fields<TotalJellies>& f) {
    f.field("jellies", &TotalJellies::jellies);
    f.field("coins", &TotalJellies::coins);
}

void TotalJellies::showJellies() { showNumber(jellies, storedJellies_.read(prefs())); }

void TotalJellies::showCoins() { showNumber(coins, storedCoins_.read(prefs())); }

void TotalShields::describe(Fields<TotalShields>& f) { f.field("shieldsCount", &TotalShields::shieldsCount); }

void TotalShields::showShieldsCount() { showNumber(shieldsCount, storedShields_.read(prefs())); }

void ScoreSystem::describe(Fields<ScoreSystem>& f) {
    f.field("scoreText", &ScoreSystem::scoreText);
    f.field("player", &ScoreSystem::player);
    f.field("score", &ScoreSystem::score);
    f.field("shields", &ScoreSystem::shields);
    f.field("jellies", &ScoreSystem::jellies);
}

void ScoreSystem::onCreate() {
    // Only the very first score counter after installation starts the best
    // score over; every later one just counts itself.
    if (readStored(prefs(), keys::FirstTimeLogin) <= 0) writeStored(prefs(), keys::Score, 0);
    // Raising a stored 0 to 1 makes the test above fail next time, so a best score earned since
    // then is kept.
    addStored(prefs(), keys::FirstTimeLogin, 1);
}

void ScoreSystem::onStart() {
    if (scoreText) scoreText->setText("0");
    scoreGain = 0;
    TotalScore = readStored(prefs(), keys::Score);
}

void ScoreSystem::onFrame() {
    // The score follows the position both ways, so it drops if the player moves back, while the
    // stored best stays. Without a player it keeps its last value.
    if (player) scoreGain = truncateToInt32(player->transform().position().z);
    // The best may have been written elsewhere since the last frame.
    TotalScore = storedBest_.read(prefs());
    showNumber(score, scoreGain);
    if (jellies) jellies->showJellies();
    if (shields) shields->showShieldsCount();
    // Strictly greater: equalling the best is not a new best.
    if (scoreGain > TotalScore) ScoreGain(scoreGain);
    showNumber(scoreText, scoreGain);
}

// TotalScore still holds the beaten best here, because onFrame re-reads the store before calling
// this. With a best of 120 and a score of 121, the event carries 121 and previous 120. At 122 the
// store is written again, but no second event goes out.
void ScoreSystem::ScoreGain(int32_t scoreGained) {
    writeStored(prefs(), keys::Score, scoreGained);
    showNumber(scoreText, scoreGained);
    if (!bestAnnounced_) {
        bestAnnounced_ = true;
        engine().events().emit("bestScore", {{"Score", scoreGained}, {"previous", TotalScore}});
    }
}

void CoinsSystem::describe(Fields<CoinsSystem>& f) {
    f.field("coinsText", &CoinsSystem::coinsText);
    f.field("coins", &CoinsSystem::coins);
    f.field("totalCoins", &CoinsSystem::totalCoins);
    f.field("jellies", &CoinsSystem::jellies);
}

void CoinsSystem::onStart() {
    if (coinsText) coinsText->setText("0");
    coinsGained = 0;
    jelliesGain = 0;
    totalJellies = readStored(prefs(), keys::Jellies);
}

void CoinsSystem::gainCoins(int32_t coinGain) {
    // The run total and the balance grow separately: with 3 coins this run and 50 stored, a pickup
    // of 5 gives 8 and 55.
    coinsGained = saturatingAdd(coinsGained, coinGain);
    const int32_t stored = addStored(prefs(), keys::Coins, coinGain);
    // The double-coins video reward needs the run's coin count after the run
    // scene is gone: the ad manager survives scene changes.
    if (AdsManager::instance) AdsManager::instance->gainedCoinsInLevel = coinsGained;
    showNumber(coinsText, coinsGained);
    engine().events().emit("coin", {{"coinsGained", coinsGained}, {"Coins", stored}});
}

void CoinsSystem::gainJellies(int32_t jelliesGained) {
    jelliesGain = saturatingAdd(jelliesGain, jelliesGained);
    showNumber(jellies, jelliesGain);
    const int32_t stored = addStored(prefs(), keys::Jellies, jelliesGained);
    engine().events().emit("jelly", {{"jelliesGain", jelliesGain}, {"Jellies", stored}});
}

void CoinsSystem::onFrame() {
    TotalCoins = storedCoins_.read(prefs());
    totalJellies = storedJellies_.read(prefs());
    showNumber(coins, coinsGained);
    if (totalCoins) totalCoins->showCoins();
}

void PlayTime::describe(Fields<PlayTime>& f) { f.field("coinsText", &PlayTime::coinsText); }

void PlayTime::onStart() { show(); }

void PlayTime::onPhysics() { show(); }

// The fraction is cut off, not rounded: a stored 59.9 shows as 59.
void PlayTime::show() {
    // One coin per whole second of play.
    if (coinsText) showNumber(*coinsText, truncateToInt32(readStored(prefs(), keys::PlayTime)));
}

}  // namespace wobble
