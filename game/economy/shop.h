#pragma once

// The shop: booster and magnet upgrades by their price steps, single
// shields, the currency packs, and the totals object that survives scene
// loads. No component here holds a balance: every check reads the store and
// every purchase writes both keys at once.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"
#include "game/economy/stored_keys.h"

namespace wobble {

template <class T>
class Fields;
struct AudioClip;
class AudioSource;
class Text;

// Price of the next step by level, level 1 first; the last one, never paid
// in play, stands behind the "Max" label.
inline constexpr std::array<int32_t, 6> kBoosterPrices = {500, 2000, 3500, 5000, 10000, 20000};
inline constexpr std::array<int32_t, 6> kMagnetPrices = {500, 1000, 2500, 5000, 10000, 20000};
inline constexpr float kTopBoosterLevel = 6.0f;
inline constexpr float kTopMagnetSeconds = 30.0f;
inline constexpr float kMagnetStep = 5.0f;

class UpgradesManager : public Component {
public:
    std::vector<Ref<SceneObject>> thingies;
    int32_t boosterPrice = 500;
    Ref<Text> priceTag;
    Ref<AudioSource> chting;
    std::shared_ptr<AudioClip> chtin;
    Ref<SceneObject> panel;

    void onFrame() override;
    void upgradeBooster();
    static void describe(Fields<UpgradesManager>& f);
};

class MagnetUpgrades : public Component {
public:
    std::vector<Ref<SceneObject>> thingies;
    int32_t magnetPrice = 500;
    Ref<Text> priceTag;
    float playerpref = 0.0f;
    Ref<AudioSource> chting;
    std::shared_ptr<AudioClip> chtin;
    Ref<SceneObject> panel;

    void onFrame() override;
    void upgradeMagnet();
    static void describe(Fields<MagnetUpgrades>& f);
};

class Counts : public Component {
public:
    Ref<Text> shieldsCount;
    Ref<AudioSource> chting;
    std::shared_ptr<AudioClip> chtin;
    Ref<SceneObject> panel;
    int32_t price = 200;

    void onFrame() override;
    void buyShield();
    static void describe(Fields<Counts>& f);

private:
    KeptStored<int32_t> storedShields_{keys::ShieldCount};
};

// On the persistent totals object (tag "PPM"): the stored totals, and the
// pack buttons' credits.
class PreferencesManager : public Component {
public:
    // What a pack button added, and to which balance.
    static constexpr const char* kPackCreditedEvent = "packCredited";

    Ref<Text> totalCoins;
    Ref<Text> totalJellies;
    Ref<Text> shieldCount;
    Ref<AudioSource> chting;

    void onPhysics() override;
    void coins10K();
    void coins30K();
    void coins80K();
    void jellies30();
    void jellies60();
    void jellies130();
    static void describe(Fields<PreferencesManager>& f);

    // Shop purchases made since the totals object was created (the whole
    // session), for the run summary.
    int32_t purchaseCount() const { return purchases_; }
    void countPurchase() { ++purchases_; }

private:
    void credit(const char* item, bool coins, int32_t amount);
    int32_t purchases_ = 0;
    KeptStored<int32_t> storedCoins_{keys::Coins};
    KeptStored<int32_t> storedJellies_{keys::Jellies};
    KeptStored<int32_t> storedShields_{keys::ShieldCount};
};

// Creates the totals object unless an earlier scene already did.
class DontDestroy : public Component {
public:
    static constexpr const char* kCreatedLine = "Totals object created";

    Template ppmTemplate;

    void onCreate() override;
    static void describe(Fields<DontDestroy>& f);

private:
    Ref<SceneObject> ppm;
};

// Every purchase says what was bought and for how much (the "purchase"
// event) and is counted on the totals object.
void notePurchase(Component& shop, const char* item, int32_t price);
// Purchases counted so far this session; 0 without a totals object.
int32_t sessionPurchases(const Scene& scene);

}  // namespace wobble
