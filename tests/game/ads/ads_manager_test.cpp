/*
 * Exercises the ad manager in a loaded scene against two simulated ad services: which service
 * answers a press, when a reward is paid and which grants stay pending. The constructor prepares
 * settings, listeners and a temporary scene; a test may alter the settings before start() builds
 * the services, publishes their ids to the engine and loads the scene. The test then presses a
 * button, advances simulated time, and reads stored values, log lines and recorded events. Pending
 * grants are flags on AdsManager::instance, which survives a scene reload.
 */
#include "game/ads/ads_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/simulated_ads.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/ads/ad_loader.h"
#include "game/economy/counters.h"
#include "game/game_module.h"
#include "tests/game/world.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

// A scene with the manager and a reward button holder, loaded like a run
// scene, with both simulated services: loads take 1 s, ads last 2 s, ad
// service B comes up after 0.5 s.
struct AdsWorld : ::testing::Test {
    // Declared before w, so it is destroyed after the engine that setPrefs() hands it to.
    MemoryPrefs prefs;
    AdsSettings settings;
    std::unique_ptr<SimulatedAds> ads;  // outlives the scene, whose manager unregisters from it
    testing::World w;
    std::filesystem::path sceneFile = uniqueTempPath("ads_scene");
    std::vector<nlohmann::json> adEvents;
    std::vector<std::string> granted;

    AdsWorld() {
        registerGameComponents();
        w.engine.setPrefs(prefs);
        AdFormatSettings f;
        f.loadSeconds = 1.0;
        f.showSeconds = 2.0;
        settings.serviceA = {"app", "banner", "inter", "video", f, f, f};
        settings.serviceB.gameId = "1234567";
        settings.serviceB.initSeconds = 0.5;
        settings.serviceB.banner = f;
        settings.serviceB.placements["video"] = f;
        settings.serviceB.placements["rewardedVideo"] = f;
        settings.serviceB.placements["rewardedVideo"].rewarded = true;
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            if (type == "ad") adEvents.push_back(fields);
            if (type == "rewardGranted") granted.push_back(fields["reward"]);
        });
        std::ofstream(sceneFile) << R"({"name": "Ads Test", "objects": [
            {"name": "AdsManager", "components": [{"type": "AdsManager"}]},
            {"name": "Ad Buttons", "components": [{"type": "AdLoader"}, {"type": "AdsManagerCalls"}]}]})";
    }
    // Clears the scene while all members are still alive. adEvents and granted are destroyed
    // before w, so an event raised by a component on its way out has to come before that.
    ~AdsWorld() override {
        w.scene().clear();
        std::filesystem::remove(sceneFile);
    }

    // Kept apart from the constructor so a test can change fills, load times or messages first.
    // The ids go into the engine settings before the scene loads; the first test expects the
    // manager to hold 1234567 afterwards.
    void start() {
        ads = std::make_unique<SimulatedAds>(w.engine, settings);
        ads->provideTo(w.engine);
        w.engine.settings().set("ads.serviceB.gameId", settings.serviceB.gameId);
        w.engine.settings().set("ads.serviceA.applicationId", settings.serviceA.applicationId);
        w.engine.settings().set("ads.serviceA.bannerId", settings.serviceA.bannerId);
        w.engine.settings().set("ads.serviceA.interstitialId", settings.serviceA.interstitialId);
        w.engine.settings().set("ads.serviceA.rewardedVideoId", settings.serviceA.rewardedVideoId);
        loadScene();
    }
    // Returns void because ASSERT_TRUE needs it, and a failure ends this helper only.
    // errors.front() is evaluated only when the load was refused, which must then have given a
    // reason.
    void loadScene() {
        std::vector<std::string> errors;
        ASSERT_TRUE(w.engine.sceneManager().loadSceneFile(sceneFile, &errors)) << errors.front();
    }
    AdsManager& manager() { return *AdsManager::instance; }
    // Looked up on each call, so a press after loadScene() does not rest on a reference from the
    // earlier scene.
    AdLoader& loader() { return *w.scene().findByName("Ad Buttons")->getComponent<AdLoader>(); }
    int count(const char* service, const char* format, const char* what) const {
        int n = 0;
        for (const auto& e : adEvents) n += e["service"] == service && e["format"] == format && e["what"] == what;
        return n;
    }
    // Names the ad on screen by service and placement, or by service and format when the placement
    // is empty: B:rewardedVideo, A:interstitial. An empty string means that no ad is shown.
    std::string shownBy() const {
        const auto shown = ads->shownAd();
        return shown ? shown->service + ":" + (shown->placement.empty() ? shown->format : shown->placement) : "";
    }
};

TEST_F(AdsWorld, ALaterSceneLosesItsCopyAndTheFirstManagerKeepsEverything) {
    start();
    w.seconds(3.0f);
    AdsManager* first = AdsManager::instance;
    ASSERT_NE(first, nullptr);
    // The scene file says AdsManager, so the manager that stays has renamed its object. That is
    // what lets the lookup by the old name further down prove that the copy is gone.
    EXPECT_EQ(first->object().name(), "Admanager");
    EXPECT_EQ(first->serviceBGameID, "1234567");
    const BannerViewA* banner = first->bannerView.get();
    const InterstitialA* inter = first->interstitial.get();
    // Set by hand to show that a pending grant and the coin count outlive the reload; the shield
    // is then paid along with the jelly at the end.
    first->giveShield = true;
    first->gainedCoinsInLevel = 12;

    loadScene();
    w.frames(2);
    EXPECT_EQ(AdsManager::instance, first);
    EXPECT_EQ(w.scene().findByName("AdsManager"), nullptr);
    EXPECT_EQ(w.scene().findComponents<AdsManager>().size(), 1u);
    EXPECT_EQ(first->bannerView.get(), banner);
    EXPECT_EQ(first->interstitial.get(), inter);
    EXPECT_TRUE(first->giveShield);
    EXPECT_EQ(first->gainedCoinsInLevel, 12);
    EXPECT_EQ(count("A", "banner", "requested"), 1);

    // The copy registered with ad service B and unregistered as it went: a
    // finished video pays once.
    loader().GiveJellies();
    EXPECT_EQ(shownBy(), "B:rewardedVideo");
    w.seconds(2.5f);
    EXPECT_EQ(prefs.getInt("ShieldCount", 0), 1);
    EXPECT_EQ(prefs.getInt("Jellies", 0), 1);
}

struct BannerCase {
    AdFill interstitialFill;
    const char* service;
    const char* position;
};

class BannerChoice : public AdsWorld, public ::testing::WithParamInterface<BannerCase> {};

// The choice hangs on service A's interstitial, not on its banner: with the interstitial never
// filled, service B's banner appears at topCenter; with it loaded, service A's appears at top.
TEST_P(BannerChoice, FollowsWhetherServiceAsInterstitialIsLoadedAndHideTakesBothAway) {
    settings.serviceA.interstitial.fill = GetParam().interstitialFill;
    start();
    w.seconds(3.0f);
    // The banner and the interstitial log the same line, so two loads give 2 and the banner alone
    // gives 1.
    ASSERT_EQ(w.logCount("HandleAdLoaded event received"), GetParam().interstitialFill == AdFill::Always ? 2 : 1)
        << "service A's banner has loaded either way";
    manager().ShowBanner();
    w.seconds(1.5f);
    const auto shown = ads->banners();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].service, GetParam().service);
    EXPECT_EQ(shown[0].position, GetParam().position);

    // Both at once, then both hidden.
    ads->serviceB().showBanner("Banner");
    manager().bannerView->show();
    w.seconds(1.5f);
    EXPECT_EQ(ads->banners().size(), 2u);
    manager().HideBanner();
    EXPECT_TRUE(ads->banners().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BannerChoice,
                         ::testing::Values(BannerCase{AdFill::Never, "B", "topCenter"},
                                           BannerCase{AdFill::Always, "A", "top"}),
                         CaseNumber());

TEST_F(AdsWorld, AnInterstitialNotLoadedIsRequestedAgainAndServiceBStandsInThatCall) {
    settings.serviceA.interstitial.loadSeconds = 5.0;
    start();
    // At 2 s service A's 5 s load is still running, while service B has come up and loaded after
    // about 1.5 s.
    w.seconds(2.0f);
    ASSERT_TRUE(ads->serviceB().isReady());
    manager().giveJelly = true;
    manager().ShowInterstitial();
    EXPECT_EQ(shownBy(), "B:video");
    EXPECT_EQ(count("A", "interstitial", "requested"), 2);
    // A finished interstitial of service B pays a pending grant.
    w.seconds(2.5f);
    EXPECT_EQ(prefs.getInt("Jellies", 0), 1);
    EXPECT_FALSE(manager().giveJelly);

    // The interstitial requested then serves the next call.
    w.seconds(5.0f);
    ASSERT_TRUE(manager().interstitial->isLoaded());
    manager().ShowInterstitial();
    EXPECT_EQ(shownBy(), "A:interstitial");
    w.seconds(2.5f);
    EXPECT_EQ(w.logCount("HandleAdOpened event received"), 1);
    EXPECT_EQ(w.logCount("HandleAdClosed event received"), 1);
    EXPECT_EQ(count("A", "interstitial", "requested"), 2) << "nothing reloads a closed interstitial";
}

TEST_F(AdsWorld, AFailedBannerIsLoggedWithTheMessageAndNeverRequestedAgain) {
    settings.serviceA.banner.fill = AdFill::Fail;
    settings.serviceA.banner.failMessage = "network down";
    start();
    w.seconds(2.0f);
    EXPECT_EQ(w.logCount("HandleFailedToReceiveAd event received with message: network down"), 1);
    for (int i = 0; i < 3; ++i) {
        manager().ShowBanner();
        manager().HideBanner();
    }
    w.seconds(3.0f);
    EXPECT_EQ(count("A", "banner", "requested"), 1);
}

TEST_F(AdsWorld, ASkippedVideoPaysNothingAndTheNextCompletedOnePaysEveryPendingGrant) {
    start();
    w.seconds(3.0f);
    loader().GiveShield();
    ASSERT_EQ(shownBy(), "B:rewardedVideo") << "no service A video was asked for before the press";
    w.seconds(0.5f);
    // Closed 0.5 s into a 2 s ad, so it counts as skipped; the short wait that follows lets the
    // close be handled.
    ads->closeShownAd();
    w.seconds(0.1f);
    EXPECT_EQ(prefs.getInt("ShieldCount", 0), 0);
    EXPECT_TRUE(manager().giveShield);

    w.seconds(1.5f);  // the press also asked service A for a video
    ASSERT_TRUE(manager().rewardBasedVideo->isLoaded());
    loader().GiveJellies();
    EXPECT_EQ(shownBy(), "A:rewarded");
    w.seconds(2.5f);
    // One finished video pays both flags: the shield left over from the skipped one and the jelly
    // just asked for.
    EXPECT_EQ(prefs.getInt("ShieldCount", 0), 1);
    EXPECT_EQ(prefs.getInt("Jellies", 0), 1);
    EXPECT_FALSE(manager().giveShield);
    EXPECT_FALSE(manager().giveJelly);
    EXPECT_EQ(granted, (std::vector<std::string>{"shield", "jelly"}));
    // The completion step asks for the next video; the closed event's ask
    // finds it already coming.
    EXPECT_EQ(count("A", "rewarded", "requested"), 2);
    EXPECT_EQ(w.logCount("HandleRewardBasedVideoClosed event received"), 1);
}

TEST_F(AdsWorld, DoubleCoinsPaysTwiceTheLastRunsCoinsEvenBeforeTheNextRunsFirstCoin) {
    start();
    w.seconds(3.0f);
    auto* counter = w.scene().createObject("Score Counters").addComponent<CoinsSystem>();
    w.frames(1);
    // Each gain goes to the stored balance and to the manager's gainedCoinsInLevel, which still
    // holds the 12 when the next run doubles them.
    for (int i = 0; i < 12; ++i) counter->gainCoins(1);
    EXPECT_EQ(manager().gainedCoinsInLevel, 12);
    EXPECT_EQ(prefs.getInt("Coins", 0), 12);

    loadScene();  // the next run
    // A new counter with no coins yet must not reset the manager's 12.
    w.scene().createObject("Score Counters").addComponent<CoinsSystem>();
    w.frames(2);
    loader().DoubleCoins();
    w.seconds(2.5f);
    // 12 stored plus twice the 12 gained makes 36.
    EXPECT_EQ(prefs.getInt("Coins", 0), 36);
    EXPECT_FALSE(manager().giveDoubleCoins);
    EXPECT_EQ(granted, (std::vector<std::string>{"doubleCoins"}));
}

TEST_F(AdsWorld, TheVideoReviveRevivesOnceThenStartsAMagnetAndLeavesTheFlagToTheRevive) {
    start();
    w.seconds(3.0f);
    std::vector<std::string> calls;
    bool runLive = true;
    // Stands in for the run controller: the return value tells the manager whether a run was
    // revived, and with it whether the magnet follows.
    manager().runActions.revive = [&](Scene&) {
        calls.push_back("revive");
        if (!runLive) return false;
        manager().revivePlayer = false;  // the run controller's revive clears it
        return true;
    };
    manager().runActions.giveMagnet = [&](Scene&) { calls.push_back("magnet"); };

    // Skipped: the revive stays pending, for a later revive to find.
    loader().Revive();
    w.seconds(0.5f);
    ads->closeShownAd();
    w.seconds(0.1f);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(manager().revivePlayer);

    w.seconds(1.5f);
    loader().Revive();
    w.seconds(2.5f);
    // Two presses, one revive: the flag holds no count, so the skipped press and the finished one
    // are settled together.
    EXPECT_EQ(calls, (std::vector<std::string>{"revive", "magnet"}));
    EXPECT_FALSE(manager().revivePlayer);
    EXPECT_EQ(granted, (std::vector<std::string>{"revive"}));

    // With no run to revive nothing follows and the grant stays pending.
    calls.clear();
    runLive = false;
    w.seconds(1.5f);
    loader().Revive();
    w.seconds(2.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"revive"}));
    EXPECT_TRUE(manager().revivePlayer);
}

TEST_F(AdsWorld, TheFirstRewardedPressAfterLaunchWithServiceBNotReadyOnlyStartsALoad) {
    settings.serviceB.placements["rewardedVideo"].fill = AdFill::Never;
    start();
    w.seconds(3.0f);
    EXPECT_EQ(count("A", "rewarded", "requested"), 0);
    loader().GiveShield();
    // Neither service has a video ready, so the press sets the flag and asks service A for one.
    EXPECT_EQ(shownBy(), "");
    EXPECT_EQ(count("A", "rewarded", "requested"), 1);
    w.seconds(3.0f);
    EXPECT_EQ(prefs.getInt("ShieldCount", 0), 0);
    EXPECT_TRUE(manager().giveShield);
    // Still loaded 3 s later: a video that arrives after the press waits for another press instead
    // of playing by itself.
    EXPECT_TRUE(manager().rewardBasedVideo->isLoaded());
}

TEST_F(AdsWorld, WithNoFillAnywhereEveryButtonIsSafeAndEveryGrantWaits) {
    for (AdFormatSettings* f : {&settings.serviceA.banner, &settings.serviceA.interstitial,
                                &settings.serviceA.rewarded, &settings.serviceB.banner,
                                &settings.serviceB.placements["video"], &settings.serviceB.placements["rewardedVideo"]})
        f->fill = AdFill::Never;
    start();
    w.seconds(3.0f);
    AdsManagerCalls& calls = *w.scene().findByName("Ad Buttons")->getComponent<AdsManagerCalls>();
    for (int round = 0; round < 3; ++round) {
        loader().GiveShield();
        loader().GiveJellies();
        loader().DoubleCoins();
        loader().Revive();
        calls.ShowBanner();
        calls.ShowInterstitial();
        calls.HideBanner();
        // Longer than the 1 s load, so a request has time to fail before the next round asks
        // again.
        w.seconds(1.5f);
    }
    EXPECT_EQ(shownBy(), "");
    EXPECT_TRUE(ads->banners().empty());
    EXPECT_TRUE(manager().giveShield && manager().giveJelly && manager().giveDoubleCoins && manager().revivePlayer);
    EXPECT_TRUE(prefs.all().empty());
    EXPECT_TRUE(granted.empty());
    // At least two failures mean that a press after a failed load asks again.
    EXPECT_GE(w.logCount("HandleRewardBasedVideoFailedToLoad event received with message: No fill"), 2);
}

}  // namespace
}  // namespace wobble
