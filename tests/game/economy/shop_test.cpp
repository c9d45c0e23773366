/*
 * Tests spending coins on upgrades and shields, crediting packs, and keeping one totals object
 * across scene loads. The fixtures fill in a dormant object's references and then wake it. A test
 * seeds the store, runs a frame where the price and indicators have to follow the stored level,
 * and presses. The outcome is read from several sides: the balances, the commit log, the label,
 * the sound and the events, and a refusal must open the not-enough panel and leave the balances
 * alone.
 */
#include "game/economy/shop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/present/audio.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "game/game_module.h"
#include "tests/game/economy/economy_fixture.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

using testing::StoreWorld;

// The clip is long enough that a source started on it still has samples left when the test asks
// right afterwards whether it is playing.
std::shared_ptr<AudioClip> chime() {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "chime";
    clip->samples.assign(44100, 1000);
    return clip;
}

// One upgrade panel, its six indicators, price label, sound and the
// not-enough-coins panel, woken with the references set.
template <class Panel>
struct UpgradeShop : StoreWorld {
    Panel* panel = nullptr;
    Text* price = nullptr;
    AudioSource* sound = nullptr;
    SceneObject* notEnough = nullptr;
    std::vector<SceneObject*> dots;
    std::vector<std::pair<std::string, nlohmann::json>> events;

    // The body serves both panel types, so UpgradesManager and MagnetUpgrades must keep the same
    // names for the fields set here.
    UpgradeShop() {
        price = label("Price");
        sound = w.scene().createObject("Sound").addComponent<AudioSource>();
        notEnough = &w.scene().createObject("Not Enough");
        // The panel starts hidden, so finding it active later means that a press was refused.
        notEnough->setActive(false);
        SceneObject& o = w.dormant("Panel");
        panel = o.addComponent<Panel>();
        // One indicator for each of the six levels, in order: booster 1 to 6, magnet 5 to 30 in
        // steps of 5.
        for (int i = 0; i < 6; ++i) {
            dots.push_back(&w.scene().createObject("Dot " + std::to_string(i)));
            panel->thingies.emplace_back(dots.back());
        }
        panel->priceTag = price;
        panel->chting = sound;
        panel->chtin = chime();
        panel->panel = notEnough;
        // Only purchase events are kept, so an empty list means that nothing was sold, whatever
        // else was sent.
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            if (type == "purchase") events.emplace_back(type, fields);
        });
        // The object wakes last, with its references in place. The tests store their level after
        // this point, so the panel has to take it up in the next frame.
        o.setActive(true);
    }
    int shownDots() const {
        int n = 0;
        // activeSelf gives a bool, which adds 1 for an indicator that is on and 0 for one that is
        // off.
        for (auto* d : dots) n += d->activeSelf();
        return n;
    }
    void press() {
        // The choice is made at compile time and the other branch is dropped. A plain if would
        // need both methods on both panel types.
        if constexpr (std::is_same_v<Panel, UpgradesManager>) panel->upgradeBooster();
        else panel->upgradeMagnet();
    }
};

TEST(UpgradePanels, FreshInstallStartsAtTheFirstStep) {
    // Each shop has its own world and store, so the two panels cannot change each other's
    // indicators or coins. The first step is stored as 1 for the booster and 5 for the magnet.
    UpgradeShop<UpgradesManager> booster;
    UpgradeShop<MagnetUpgrades> magnet;
    booster.w.frames(1);
    magnet.w.frames(1);
    EXPECT_EQ(booster.prefs.getFloat("BoosterUpgrades"), 1.0f);
    EXPECT_EQ(magnet.prefs.getFloat("Magnet"), 5.0f);
    for (auto [dots, price] : {std::pair{booster.shownDots(), booster.price->text},
                               std::pair{magnet.shownDots(), magnet.price->text}}) {
        EXPECT_EQ(dots, 1);
        EXPECT_EQ(price, "500");
    }
}

TEST(UpgradePanels, PriceAndIndicatorsFollowTheStoredLevel) {
    // Each row is the same step on both ladders, the magnet value being five times the booster
    // level. Row three, for example, stores 3 and 15, lights three indicators, and asks 3500 for
    // the booster and 2500 for the magnet.
    const struct {
        float booster;
        float magnet;
        int dots;
        const char* price;  // the same for both panels except at levels 2 to 3
        const char* boosterPrice;
    } rows[] = {
        {1, 5, 1, "500", "500"},          {2, 10, 2, "1000", "2000"},  {3, 15, 3, "2500", "3500"},
        {4, 20, 4, "5000", "5000"},       {5, 25, 5, "10000", "10000"}, {6, 30, 6, "Max", "Max"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "booster level " << r.booster << ", magnet " << r.magnet << " s");
        UpgradeShop<UpgradesManager> booster;
        booster.prefs.setFloat("BoosterUpgrades", r.booster);
        booster.w.frames(1);
        EXPECT_EQ(booster.shownDots(), r.dots);
        EXPECT_EQ(booster.price->text, r.boosterPrice);

        UpgradeShop<MagnetUpgrades> magnet;
        magnet.prefs.setFloat("Magnet", r.magnet);
        magnet.w.frames(1);
        EXPECT_EQ(magnet.shownDots(), r.dots);
        EXPECT_EQ(magnet.price->text, r.price);
        // The panel's own copy must match the store after the frame, not just the label.
        EXPECT_EQ(magnet.panel->playerpref, r.magnet);
    }
    // The top level keeps the top price behind its "Max".
    UpgradeShop<UpgradesManager> top;
    top.prefs.setFloat("BoosterUpgrades", 6.0f);
    top.w.frames(1);
    EXPECT_EQ(top.panel->boosterPrice, 20000);
}

TEST(UpgradePanels, ABoosterStepCostsItsPriceOnce) {
    UpgradeShop<UpgradesManager> shop;
    // 500 is exactly the price of the first step, so the balance ends at 0 and an equal amount
    // must be enough.
    shop.prefs.setInt("Coins", 500);
    shop.w.frames(1);
    // By now the starting level has been stored as well, so the log is emptied to leave only the
    // writes of the press.
    shop.prefs.commits.clear();
    shop.press();
    EXPECT_EQ(shop.prefs.getFloat("BoosterUpgrades"), 2.0f);
    EXPECT_EQ(shop.prefs.getInt("Coins"), 0);
    EXPECT_EQ(shop.prefs.commits, (std::vector<std::set<std::string>>{{"BoosterUpgrades", "Coins"}}))
        << "the upgrade and its payment land together or not at all";
    EXPECT_EQ(shop.price->text, "500") << "the price paid shows until the next frame";
    EXPECT_EQ(shop.sound->playingCount(), 1);
    ASSERT_EQ(shop.events.size(), 1u);
    EXPECT_EQ(shop.events[0].second, (nlohmann::json{{"item", "booster"}, {"price", 500}}));
    shop.w.frames(1);
    EXPECT_EQ(shop.price->text, "2000");
    EXPECT_FALSE(shop.notEnough->activeSelf());
    // The second press meets a price of 2000 with 0 coins: the not-enough panel opens, the level
    // stays at 2 and no second event is sent.
    shop.press();
    EXPECT_TRUE(shop.notEnough->activeSelf());
    EXPECT_EQ(shop.prefs.getFloat("BoosterUpgrades"), 2.0f);
    EXPECT_EQ(shop.events.size(), 1u);
}

TEST(UpgradePanels, TheTopLevelSellsNothing) {
    // The two balances lie on either side of 20000, the price kept behind "Max". With 150 the
    // press opens the not-enough panel, with 25000 it does not, and neither balance changes.
    for (int32_t coins : {150, 25000}) {
        SCOPED_TRACE(coins);
        UpgradeShop<UpgradesManager> shop;
        shop.prefs.setFloat("BoosterUpgrades", 6.0f);
        shop.prefs.setInt("Coins", coins);
        shop.w.frames(1);
        shop.press();
        // Below the top price the press still says "not enough".
        EXPECT_EQ(shop.notEnough->activeSelf(), coins < 20000);
        EXPECT_EQ(shop.prefs.getInt("Coins"), coins);
        EXPECT_EQ(shop.prefs.getFloat("BoosterUpgrades"), 6.0f);
        EXPECT_EQ(shop.price->text, "Max");
        EXPECT_TRUE(shop.events.empty());
    }
}

TEST(UpgradePanels, TheLastMagnetStepReachesMax) {
    UpgradeShop<MagnetUpgrades> shop;
    // 25 is the last step that can be bought. It costs 10000, the whole balance, and takes the
    // magnet to 30.
    shop.prefs.setFloat("Magnet", 25.0f);
    shop.prefs.setInt("Coins", 10000);
    shop.w.frames(1);
    shop.prefs.commits.clear();
    shop.press();
    // The keys of a commit form a sorted set, so the order of the two writes does not matter, but
    // splitting them into two commits would fail.
    EXPECT_EQ(shop.prefs.commits, (std::vector<std::set<std::string>>{{"Coins", "Magnet"}}));
    EXPECT_EQ(shop.prefs.getFloat("Magnet"), 30.0f);
    EXPECT_EQ(shop.prefs.getInt("Coins"), 0);
    shop.w.frames(1);
    EXPECT_EQ(shop.price->text, "Max");
    shop.press();
    EXPECT_TRUE(shop.notEnough->activeSelf());
    EXPECT_EQ(shop.prefs.getFloat("Magnet"), 30.0f);
}

TEST(UpgradePanels, MagnetDeveloperKeys) {
    UpgradeShop<MagnetUpgrades> shop;
    shop.prefs.setFloat("Magnet", 15.0f);
    shop.w.engine.inputFeed().keyDown("a");
    shop.w.frames(2);
    shop.w.engine.inputFeed().keyUp("a");
    EXPECT_EQ(shop.prefs.getInt("Coins"), 1000);
    // This key removes the stored level. The frame after it finds none and stores the starting
    // value of 5 again, so the missing key has to be checked in between.
    shop.w.engine.inputFeed().keyDown("t");
    shop.w.frames(1);
    shop.w.engine.inputFeed().keyUp("t");
    EXPECT_FALSE(shop.prefs.hasKey("Magnet"));
    shop.w.frames(1);
    EXPECT_EQ(shop.prefs.getFloat("Magnet"), 5.0f);
}

struct ShieldShop : StoreWorld {
    Counts* counts = nullptr;
    Text* stock = nullptr;
    SceneObject* notEnough = nullptr;
    ShieldShop() {
        stock = label("Stock");
        notEnough = &w.scene().createObject("Not Enough");
        notEnough->setActive(false);
        SceneObject& o = w.dormant("Shields");
        counts = o.addComponent<Counts>();
        counts->shieldsCount = stock;
        counts->panel = notEnough;
        o.setActive(true);
    }
};

TEST(Counts, AShieldForExactlyItsPriceAndNoneForLess) {
    ShieldShop shop;
    // 200 is the exact price of a shield. No frame runs between these writes and buyShield, so the
    // purchase has to work from the stored values and not from the label.
    shop.prefs.setInt("Coins", 200);
    shop.prefs.setInt("ShieldCount", 3);
    shop.prefs.commits.clear();
    shop.counts->buyShield();
    EXPECT_EQ(shop.prefs.commits, (std::vector<std::set<std::string>>{{"Coins", "ShieldCount"}}));
    EXPECT_EQ(shop.prefs.getInt("ShieldCount"), 4);
    EXPECT_EQ(shop.prefs.getInt("Coins"), 0);
    shop.w.frames(1);
    EXPECT_EQ(shop.stock->text, "4");
    // One coin short: the purchase is refused, and both the stock and the coins stay as they were.
    shop.prefs.setInt("Coins", 199);
    shop.counts->buyShield();
    EXPECT_TRUE(shop.notEnough->activeSelf());
    EXPECT_EQ(shop.prefs.getInt("ShieldCount"), 4);
    EXPECT_EQ(shop.prefs.getInt("Coins"), 199);
}

TEST(PreferencesManager, PacksCreditAndChimeEachTime) {
    StoreWorld s;
    SceneObject& chimeHolder = s.w.scene().createObject("Credit Sound");
    chimeHolder.setTag("Chting");
    AudioSource* chimeSource = chimeHolder.addComponent<AudioSource>();
    chimeSource->clip = chime();
    Text* coins = s.label("Coins");
    SceneObject& o = s.w.dormant("Totals");
    auto* totals = o.addComponent<PreferencesManager>();
    totals->totalCoins = coins;
    o.setActive(true);
    std::vector<nlohmann::json> credits;
    s.w.engine.events().addListener([&](const std::string& type, const nlohmann::json& fields) {
        EXPECT_NE(type, "purchase") << "a pack spends no coins";
        if (type == "packCredited") credits.push_back(fields);
    });
    s.ticks(1);  // finds the credit sound by its tag
    ASSERT_EQ(totals->chting.get(), chimeSource);
    for (int i = 0; i < 2; ++i) {
        // The source is stopped before each credit, so a playing source can only come from the
        // credit that follows. Without this the second pass would prove nothing.
        chimeSource->stop();
        totals->jellies130();
        EXPECT_TRUE(chimeSource->isPlaying());
    }
    EXPECT_EQ(s.prefs.getInt("Jellies"), 260);
    totals->coins10K();
    totals->coins30K();
    totals->coins80K();
    totals->jellies30();
    totals->jellies60();
    // The sums are 10000 + 30000 + 80000 = 120000 coins, and 260 + 30 + 60 = 350 jellies.
    EXPECT_EQ(s.prefs.getInt("Coins"), 120000);
    EXPECT_EQ(s.prefs.getInt("Jellies"), 350);
    s.ticks(1);
    EXPECT_EQ(coins->text, "120000");
    EXPECT_EQ(totals->purchaseCount(), 0);
    // Two packs from the loop and five after it make seven events in call order, so index 4 is
    // coins80K.
    ASSERT_EQ(credits.size(), 7u);
    EXPECT_EQ(credits[0], (nlohmann::json{{"item", "jellies130"}, {"key", "Jellies"}, {"amount", 130}}));
    EXPECT_EQ(credits[4], (nlohmann::json{{"item", "coins80K"}, {"key", "Coins"}, {"amount", 80000}}));
}

TEST(DontDestroy, OneTotalsObjectAcrossSceneLoads) {
    testing::World w;
    MemoryPrefs prefs;
    w.engine.setPrefs(prefs);
    registerPresentComponents();
    registerGameComponents();
    // The template is stored under the key "Totals", which the Keeper objects below name in
    // ppmTemplate. In these nested braces a list of name and value pairs becomes a JSON object,
    // and one more pair of braces around it makes an array.
    auto errors = w.engine.templates().loadDocument(
        {{"Totals", {{"name", "Totals"}, {"tag", "PPM"}, {"components", {{{"type", "PreferencesManager"}}}}}}}, "test",
        "/templates");
    ASSERT_TRUE(errors.empty());
    for (const char* name : {"A", "B"}) {
        const auto file = uniqueTempPath("dont_destroy");
        std::ofstream(file) << nlohmann::json{
            {"name", name},
            {"objects", {{{"name", "Keeper"}, {"components", {{{"type", "DontDestroy"}, {"fields", {{"ppmTemplate", "Totals"}}}}}}}}}}
                                   .dump();
        w.engine.sceneManager().registerScene(name, file);
    }
    // Both scenes hold a Keeper, and A is loaded twice, so a return to an earlier scene is covered
    // too.
    for (const char* name : {"A", "B", "A"}) {
        ASSERT_TRUE(w.engine.sceneManager().loadSceneNow(name));
        w.frames(1);
        EXPECT_EQ(w.scene().findAllWithTag("PPM").size(), 1u) << "after loading " << name;
    }
    // One object per load could also come from replacing it each time. A single created line over
    // three loads shows that the first one was kept.
    EXPECT_EQ(w.logCount(DontDestroy::kCreatedLine), 1);
    EXPECT_TRUE(w.scene().findWithTag("PPM")->persistent());
}

}  // namespace
}  // namespace wobble
