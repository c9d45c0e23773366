/*
 * Sells booster levels, magnet seconds and shields for stored coins, and credits coin and jelly
 * packs. The two upgrade components work out the current price in onFrame() from the stored level,
 * and their button handlers then charge that price, so a handler depends on a frame having run
 * since the stored value last changed. A purchase commits goods and payment in one
 * writeTogether(), then plays a sound and goes through notePurchase(), which counts it on
 * PreferencesManager and emits an event. That component is looked up in the scene, and DontDestroy
 * keeps the object tagged "PPM" alive across scene loads.
 */
#include "game/economy/shop.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/audio.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"
#include "game/ui/number_label.h"

namespace wobble {

namespace {

constexpr const char* kMaxLabel = "Max";

// An unset reference is skipped, so a scene may leave out a panel or an indicator.
void setActive(const Ref<SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}

// The loops below run up to index 5 whatever the scene supplied; an index past the end of a
// shorter row is ignored here instead of being read.
void showIndicator(const std::vector<Ref<SceneObject>>& row, size_t i, bool on) {
    if (i < row.size()) setActive(row[i], on);
}

void showText(const Ref<Text>& label, std::string text) {
    if (label) label->setText(std::move(text));
}

void playPurchaseSound(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip) {
    if (source && clip) source->playOneShot(clip);
}

}  // namespace

// Call it after the purchase is committed, since it neither checks nor writes a balance. Without a
// totals object only the session count is lost; the event still goes out.
void notePurchase(Component& shop, const char* item, int32_t price) {
    if (auto* totals = shop.scene().findComponent<PreferencesManager>()) totals->countPurchase();
    shop.engine().events().emit("purchase", {{"item", item}, {"price", price}});
}

int32_t sessionPurchases(const Scene& scene) {
    const auto* totals = scene.findComponent<PreferencesManager>();
    return totals ? totals->purchaseCount() : 0;
}

void UpgradesManager::describe(Fields<UpgradesManager>& f) {
    f.field("thingies", &UpgradesManager::thingies);
    f.field("boosterPrice", &UpgradesManager::boosterPrice);
    f.field("priceTag", &UpgradesManager::priceTag);
    f.field("chting", &UpgradesManager::chting);
    f.field("chtin", &UpgradesManager::chtin);
    f.field("panel", &UpgradesManager::panel);
    f.operation("upgradeBooster", &UpgradesManager::upgradeBooster);
}

// Rebuilds the whole display from the stored level on every frame, so a purchase, an erased key or
// a change made elsewhere shows up without any notification. It also sets boosterPrice, which
// upgradeBooster() charges.
void UpgradesManager::onFrame() {
    // A fresh install has no level yet: the panel's first sight sets 1.
    if (readStored(prefs(), keys::BoosterUpgrades) == 0.0f) {
        writeStored(prefs(), keys::BoosterUpgrades, 1.0f);
        boosterPrice = kBoosterPrices[0];
    }
    const float level = readStored(prefs(), keys::BoosterUpgrades, 1.0f);
    if (level > 0.0f) {
        showIndicator(thingies, 0, true);
    } else {
        showIndicator(thingies, 1, true);
        writeStored(prefs(), keys::BoosterUpgrades, 1.0f);
    }
    boosterPrice = kBoosterPrices[0];
    // Indicator i lights once the level is above i, and the last one reached decides the price. At
    // level 3, i = 1 and 2 are reached, so the price ends at kBoosterPrices[2], 3500. At level 6
    // all five are reached and the label turns to "Max".
    for (size_t i = 1; i <= 5; ++i) {
        const bool reached = level > static_cast<float>(i);
        showIndicator(thingies, i, reached);
        if (reached) boosterPrice = kBoosterPrices[i];
    }
    showText(priceTag, level < kTopBoosterLevel ? decimal(boosterPrice) : kMaxLabel);
}

// Level and coins are read from the store at the press, while the price is the one the last
// onFrame() left in boosterPrice. Having exactly the price is enough. Too few coins opens the
// panel and changes nothing in the store.
void UpgradesManager::upgradeBooster() {
    const float level = readStored(prefs(), keys::BoosterUpgrades);
    const int32_t coins = readStored(prefs(), keys::Coins);
    if (level < kTopBoosterLevel && coins >= boosterPrice) {
        // One commit: a kill between the two would give the upgrade for free.
        prefs().writeTogether([&] {
            writeStored(prefs(), keys::BoosterUpgrades, level + 1.0f);
            writeStored(prefs(), keys::Coins, coins - boosterPrice);
        });
        // The price just paid shows until the next frame writes the new one.
        showText(priceTag, decimal(boosterPrice));
        playPurchaseSound(chting, chtin);
        notePurchase(*this, "booster", boosterPrice);
    } else if (coins < boosterPrice) {
        setActive(panel, true);
    }
    // The level is read again because the branch above may just have raised it: a step from 5 to 6
    // replaces the price with "Max" within the same call.
    if (readStored(prefs(), keys::BoosterUpgrades) == kTopBoosterLevel) showText(priceTag, kMaxLabel);
}

void MagnetUpgrades::describe(Fields<MagnetUpgrades>& f) {
    f.field("thingies", &MagnetUpgrades::thingies);
    f.field("magnetPrice", &MagnetUpgrades::magnetPrice);
    f.field("priceTag", &MagnetUpgrades::priceTag);
    f.field("chting", &MagnetUpgrades::chting);
    f.field("chtin", &MagnetUpgrades::chtin);
    f.field("panel", &MagnetUpgrades::panel);
    f.operation("upgradeMagnet", &MagnetUpgrades::upgradeMagnet);
}

// Works like the booster's frame step, but the stored value is a duration in seconds that grows by
// kMagnetStep, from 5 up to 30, instead of a level counted in ones.
void MagnetUpgrades::onFrame() {
    // The panel raises an absent or too short magnet to its floor of 5 s.
    float seconds = readStored(prefs(), keys::Magnet, 0.0f);
    if (seconds < kMagnetStep) {
        writeStored(prefs(), keys::Magnet, kMagnetStep);
        seconds = kMagnetStep;
    }
    const bool first = seconds > 4.0f;
    showIndicator(thingies, 0, first);
    if (first) magnetPrice = kMagnetPrices[0];
    // Each threshold lies one second below a step (10, 15, 20, 25, 30), so the comparison does not
    // hinge on an exact float match. A magnet of 15 s passes 9 and 14 but not 19, which gives
    // kMagnetPrices[2], 2500.
    const float thresholds[] = {9.0f, 14.0f, 19.0f, 24.0f, 29.0f};
    for (size_t i = 1; i <= 5; ++i) {
        const bool reached = seconds > thresholds[i - 1];
        showIndicator(thingies, i, reached);
        if (reached) magnetPrice = kMagnetPrices[i];
    }
    // Developer keys; a phone has no keyboard.
    if (input().key("g")) log().info(decimalFloat(seconds));
    // The erase shows on the next frame, where the floor above writes 5 s again; the label below
    // still uses the seconds already read.
    if (input().key("t")) eraseStored(prefs(), keys::Magnet);
    if (input().key("a")) addStored(prefs(), keys::Coins, 500);
    showText(priceTag, seconds < kTopMagnetSeconds ? decimal(magnetPrice) : kMaxLabel);
    playerpref = seconds;
}

// Charges the magnetPrice set by the last onFrame(). With 10 s and 1500 coins the price is 1000,
// so the commit stores 15 s and 500 coins. The label is left to the next frame.
void MagnetUpgrades::upgradeMagnet() {
    const float seconds = readStored(prefs(), keys::Magnet);
    const int32_t coins = readStored(prefs(), keys::Coins);
    if (seconds < kTopMagnetSeconds && coins >= magnetPrice) {
        // Both keys go in one commit, so the longer magnet cannot be stored without its payment.
        prefs().writeTogether([&] {
            writeStored(prefs(), keys::Magnet, seconds + kMagnetStep);
            writeStored(prefs(), keys::Coins, coins - magnetPrice);
        });
        playPurchaseSound(chting, chtin);
        notePurchase(*this, "magnet", magnetPrice);
    } else if (coins < magnetPrice) {
        setActive(panel, true);
    }
}

void Counts::describe(Fields<Counts>& f) {
    f.field("shieldsCount", &Counts::shieldsCount);
    f.field("chting", &Counts::chting);
    f.field("chtin", &Counts::chtin);
    f.field("panel", &Counts::panel);
    f.field("price", &Counts::price);
    f.operation("buyShield", &Counts::buyShield);
}

void Counts::onFrame() { showNumber(shieldsCount, storedShields_.read(prefs())); }

// There is no upper level here: shields can be bought as long as the coins last. The check returns
// before any write, so a refused purchase leaves both keys as they were and the coin balance
// cannot drop below zero by buying.
void Counts::buyShield() {
    const int32_t coins = readStored(prefs(), keys::Coins);
    if (coins < price) {
        setActive(panel, true);
        return;
    }
    prefs().writeTogether([&] {
        addStored(prefs(), keys::ShieldCount, 1);
        writeStored(prefs(), keys::Coins, coins - price);
    });
    playPurchaseSound(chting, chtin);
    notePurchase(*this, "shield", price);
}

void PreferencesManager::describe(Fields<PreferencesManager>& f) {
    f.field("totalCoins", &PreferencesManager::totalCoins);
    f.field("totalJellies", &PreferencesManager::totalJellies);
    f.field("shieldCount", &PreferencesManager::shieldCount);
    f.field("chting", &PreferencesManager::chting);
    f.operation("coins10K", &PreferencesManager::coins10K);
    f.operation("coins30K", &PreferencesManager::coins30K);
    f.operation("coins80K", &PreferencesManager::coins80K);
    f.operation("jellies30", &PreferencesManager::jellies30);
    f.operation("jellies60", &PreferencesManager::jellies60);
    f.operation("jellies130", &PreferencesManager::jellies130);
}

// Refreshes the labels from the store on every physics step, so credits and purchases made by
// other components appear here without a call.
void PreferencesManager::onPhysics() {
    showNumber(totalCoins, storedCoins_.read(prefs()));
    showNumber(totalJellies, storedJellies_.read(prefs()));
    showNumber(shieldCount, storedShields_.read(prefs()));
    // Each scene brings its own credit sound; the one of the scene left
    // behind is gone with it.
    if (!chting)
        if (SceneObject* holder = scene().findWithTag("Chting")) chting = Ref<AudioSource>(holder->getComponent<AudioSource>());
}

// Shared path of the pack buttons. The flag picks the balance: true for coins, false for jellies.
// The addition saturates, so a pack on a nearly full balance stops at the int32 maximum instead of
// wrapping to a negative number.
void PreferencesManager::credit(const char* item, bool coins, int32_t amount) {
    const StoredKey<int32_t>& key = coins ? keys::Coins : keys::Jellies;
    addStored(prefs(), key, amount);
    if (chting) {
        // Stopping first cuts off the sound of an earlier credit, so quick presses each start it
        // anew.
        chting->stop();
        chting->play();
    }
    // A pack spends no coins, so it is no purchase: it says what it added
    // to which balance, and the session's purchases stay those paid for.
    engine().events().emit(kPackCreditedEvent, {{"item", item}, {"key", key.name}, {"amount", amount}});
}

void PreferencesManager::coins10K() { credit("coins10K", true, 10000); }
void PreferencesManager::coins30K() { credit("coins30K", true, 30000); }
void PreferencesManager::coins80K() { credit("coins80K", true, 80000); }
void PreferencesManager::jellies30() { credit("jellies30", false, 30); }
void PreferencesManager::jellies60() { credit("jellies60", false, 60); }
void PreferencesManager::jellies130() { credit("jellies130", false, 130); }

void DontDestroy::describe(Fields<DontDestroy>& f) { f.field("ppmTemplate", &DontDestroy::ppmTemplate); }

// The tag lookup is what prevents a second totals object when a later scene carries this component
// too. It relies on the instantiated object bearing the tag "PPM"; a template without it would add
// another persistent object with each such scene.
void DontDestroy::onCreate() {
    if (SceneObject* existing = scene().findWithTag("PPM")) {
        ppm = Ref<SceneObject>(existing);
        return;
    }
    if (!ppmTemplate) return;
    ppm = scene().instantiate(ppmTemplate, transform().position());
    if (!ppm) return;
    log().info(kCreatedLine);
    scene().dontDestroyOnLoad(*ppm);
}

}  // namespace wobble
