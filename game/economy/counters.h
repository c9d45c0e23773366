#pragma once

// The run's counters (score, coins, jellies) and the small labels that show
// the stored totals. Every stored value shows as the store has it now and every
// pickup is written to the store at once, so nothing is lost however a run
// ends, and nothing is written at the end of a run.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/economy/stored_keys.h"

namespace wobble {

template <class T>
class Fields;
class Text;

// Shows the stored jelly and coin balances.
class TotalJellies : public Component {
public:
    Ref<Text> jellies;
    Ref<Text> coins;

    void showJellies();
    void showCoins();
    static void describe(Fields<TotalJellies>& f);

private:
    KeptStored<int32_t> storedJellies_{keys::Jellies};
    KeptStored<int32_t> storedCoins_{keys::Coins};
};

// Shows the stored shield stock.
class TotalShields : public Component {
public:
    Ref<Text> shieldsCount;

    void showShieldsCount();
    static void describe(Fields<TotalShields>& f);

private:
    KeptStored<int32_t> storedShields_{keys::ShieldCount};
};

// The run score is how far the player has come; the best of all runs is kept
// in the store and follows the run score upwards once it is passed.
class ScoreSystem : public Component {
public:
    Ref<Text> scoreText;
    Ref<SceneObject> player;
    // Run time: the stored best, re-read every frame, and the run score.
    int32_t TotalScore = 0;
    int32_t scoreGain = 0;
    Ref<Text> score;
    Ref<TotalShields> shields;
    Ref<TotalJellies> jellies;

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    static void describe(Fields<ScoreSystem>& f);

private:
    void ScoreGain(int32_t scoreGained);

    bool bestAnnounced_ = false;
    KeptStored<int32_t> storedBest_{keys::Score};
};

// Counts the coins and jellies of this run; the player reports every pickup
// here and each one goes into the stored balance at once.
class CoinsSystem : public Component {
public:
    Ref<Text> coinsText;
    Ref<Text> coins;
    // Run time. The copies of the stored balances are refreshed every frame
    // for whoever inspects the component; no rule reads them.
    int32_t totalJellies = 0;
    int32_t jelliesGain = 0;
    int32_t coinsGained = 0;
    Ref<TotalJellies> totalCoins;
    Ref<Text> jellies;
    int32_t TotalCoins = 0;

    void gainCoins(int32_t coinGain);
    void gainJellies(int32_t jelliesGained);

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<CoinsSystem>& f);

private:
    KeptStored<int32_t> storedCoins_{keys::Coins};
    KeptStored<int32_t> storedJellies_{keys::Jellies};
};

// Shows the coins the play-time reward would pay now.
class PlayTime : public Component {
public:
    Ref<Text> coinsText;

    void onStart() override;
    void onPhysics() override;
    static void describe(Fields<PlayTime>& f);

private:
    void show();
};

}  // namespace wobble
