#include "game/ads/ads_manager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"
#include "game/powerups/power_ups_manager.h"
#include "game/run/game_manager.h"

namespace wobble {

AdsManager* AdsManager::instance = nullptr;

namespace {
// Placement names of ad service B.
constexpr const char* kBannerPlacement = "Banner";
constexpr const char* kInterstitialPlacement = "video";
constexpr const char* kRewardedPlacement = "rewardedVideo";
}  // namespace

void AdsManager::describe(Fields<AdsManager>& f) {
    f.field("serviceBGameID", &AdsManager::serviceBGameID);
    f.field("serviceAAppID", &AdsManager::serviceAAppID);
    f.field("serviceABannerPosition", &AdsManager::serviceABannerPosition);
    f.field("serviceABannerID", &AdsManager::serviceABannerID);
    f.field("serviceAInterstitialID", &AdsManager::serviceAInterstitialID);
    f.field("serviceARewardedVideoID", &AdsManager::serviceARewardedVideoID);
    f.operation("ShowBanner", &AdsManager::ShowBanner);
    f.operation("HideBanner", &AdsManager::HideBanner);
    f.operation("ShowInterstitial", &AdsManager::ShowInterstitial);
    f.operation("ShowRewardedvideo", &AdsManager::ShowRewardedvideo);
    f.operation("OnRewardedVideoComplete", &AdsManager::OnRewardedVideoComplete);
}

AdsManager::RunActions AdsManager::defaultRunActions() {
    RunActions a;
    a.revive = [](Scene& scene) {
        GameManager* run = scene.engine().services().get<GameManager>();
        // The game runs on under a video, so one that ends after the revive
        // offer has run out finds the game over screen up; that run is over.
        if (!run || run->phase() != GameManager::Phase::ReviveOffer) return false;
        run->Revive();
        return true;
    };
    a.giveMagnet = [](Scene& scene) {
        if (PowerUpsManager* p = scene.findComponent<PowerUpsManager>()) p->GiveMagnet();
    };
    return a;
}

AdServiceA* AdsManager::serviceA() const { return engine().services().get<AdServiceA>(); }
AdServiceB* AdsManager::serviceB() const { return engine().services().get<AdServiceB>(); }

void AdsManager::fillIdsFromSettings() {
    const Settings& s = engine().settings();
    auto fill = [&](std::string& field, const char* key) {
        if (field.empty()) field = s.getString(key);
    };
    fill(serviceBGameID, "ads.serviceB.gameId");
    fill(serviceAAppID, "ads.serviceA.applicationId");
    fill(serviceABannerID, "ads.serviceA.bannerId");
    fill(serviceAInterstitialID, "ads.serviceA.interstitialId");
    fill(serviceARewardedVideoID, "ads.serviceA.rewardedVideoId");
}

void AdsManager::onCreate() {
    fillIdsFromSettings();
    scene().dontDestroyOnLoad(object());
    if (!instance) {
        instance = this;
        object().setName(kSurvivorName);
    } else if (SceneObject* copy = scene().findByName(kSceneObjectName)) {
        // The survivor no longer bears the scene data's name, so this is the
        // copy the new scene brought along.
        scene().destroy(*copy);
    }
    // Both branches register: a copy about to go unregisters when destroyed.
    if (AdServiceB* b = serviceB()) {
        if (!b->isInitialized()) b->initialize(serviceBGameID, false);
        b->addListener(*this);
        listeningTo_ = b;
    }
    if (AdServiceA* a = serviceA()) a->initialize(serviceAAppID);
}

void AdsManager::onStart() {
    AdServiceA* a = serviceA();
    if (!a) return;
    RequestBanner(serviceABannerPosition);
    RequestInterstitial();
    // The video client is shared and lives on; no video is asked for yet, so
    // the first rewarded video after launch can only come from ad service B.
    rewardBasedVideo = &a->rewardedVideo();
    RewardedVideoA& v = *rewardBasedVideo;
    rewardedTokens_ = {
        v.loaded.attach([this] { HandleRewardBasedVideoLoaded(); }),
        v.failedToLoad.attach([this](const std::string& m) { HandleRewardBasedVideoFailedToLoad(m); }),
        v.opening.attach([this] { HandleRewardBasedVideoOpened(); }),
        v.started.attach([this] { HandleRewardBasedVideoStarted(); }),
        v.rewarded.attach([this](const AdReward& r) { HandleRewardBasedVideoRewarded(r); }),
        v.closed.attach([this] { HandleRewardBasedVideoClosed(); }),
        v.leftApplication.attach([this] { HandleRewardBasedVideoLeftApplication(); }),
    };
}

void AdsManager::onDestroy() {
    if (listeningTo_) listeningTo_->removeListener(*this);
    listeningTo_ = nullptr;
    if (rewardBasedVideo && rewardedTokens_.size() == 7) {
        RewardedVideoA& v = *rewardBasedVideo;
        v.loaded.detach(rewardedTokens_[0]);
        v.failedToLoad.detach(rewardedTokens_[1]);
        v.opening.detach(rewardedTokens_[2]);
        v.started.detach(rewardedTokens_[3]);
        v.rewarded.detach(rewardedTokens_[4]);
        v.closed.detach(rewardedTokens_[5]);
        v.leftApplication.detach(rewardedTokens_[6]);
    }
    rewardedTokens_.clear();
    rewardBasedVideo = nullptr;
    bannerView.reset();
    interstitial.reset();
    if (instance == this) instance = nullptr;
}

void AdsManager::attachViewHandlers(AdServiceAEvents& ad) {
    // The ad object owns these handlers and goes with this manager.
    ad.loaded.attach([this] { HandleOnAdLoaded(); });
    ad.failedToLoad.attach([this](const std::string& m) { HandleOnAdFailedToLoad(m); });
    ad.opening.attach([this] { HandleOnAdOpened(); });
    ad.closed.attach([this] { HandleOnAdClosed(); });
}

void AdsManager::RequestBanner(AdPosition position) {
    AdServiceA* a = serviceA();
    if (!a) return;
    bannerView = a->createBannerView(serviceABannerID, AdSize::banner(), position);
    attachViewHandlers(*bannerView);
    bannerView->load(AdRequest{});
}

void AdsManager::RequestInterstitial() {
    AdServiceA* a = serviceA();
    if (!a) return;
    interstitial = a->createInterstitial(serviceAInterstitialID);
    attachViewHandlers(*interstitial);
    interstitial->load(AdRequest{});
}

void AdsManager::RequestRewardedVideo() {
    if (rewardBasedVideo) rewardBasedVideo->load(AdRequest{}, serviceARewardedVideoID);
}

void AdsManager::ShowBanner() {
    // The test is on the interstitial, not on the banner.
    if (interstitial && interstitial->isLoaded()) {
        if (bannerView) bannerView->show();
        return;
    }
    if (AdServiceB* b = serviceB()) {
        b->showBanner(kBannerPlacement);
        b->setBannerPosition(BannerPositionB::TopCenter);
    }
}

void AdsManager::HideBanner() {
    if (bannerView) bannerView->hide();
    if (AdServiceB* b = serviceB()) b->hideBanner(false);
}

void AdsManager::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    // The new interstitial serves a later call; this one can only fall back.
    RequestInterstitial();
    if (AdServiceB* b = serviceB(); b && b->isReady()) b->show(kInterstitialPlacement);
}

void AdsManager::ShowRewardedvideo() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
        rewardBasedVideo->show();
        return;
    }
    if (AdServiceB* b = serviceB(); b && b->isReady(kRewardedPlacement)) b->show(kRewardedPlacement);
    RequestRewardedVideo();
}

void AdsManager::granted(const char* reward) { engine().events().emit("rewardGranted", {{"reward", reward}}); }

void AdsManager::OnRewardedVideoComplete() {
    // Every pending grant is paid, whichever button asked for the video.
    if (giveShield) {
        addStored(prefs(), keys::ShieldCount, 1);
        giveShield = false;
        granted("shield");
    }
    if (giveJelly) {
        addStored(prefs(), keys::Jellies, 1);
        giveJelly = false;
        granted("jelly");
    }
    if (giveDoubleCoins) {
        // The run's coins are already in the balance: two more times them
        // makes three in all. Held at the int32 bounds, as every balance.
        const int64_t twice = 2 * static_cast<int64_t>(gainedCoinsInLevel);
        const auto bonus = static_cast<int32_t>(std::clamp<int64_t>(twice, INT32_MIN, INT32_MAX));
        addStored(prefs(), keys::Coins, bonus);
        giveDoubleCoins = false;
        granted("doubleCoins");
    }
    if (revivePlayer) {
        // The run controller clears the flag when its revive is done. With no
        // run to revive (the player left the run scene) nothing happens and
        // the grant stays pending.
        if (runActions.revive && runActions.revive(scene())) {
            if (runActions.giveMagnet) runActions.giveMagnet(scene());
            granted("revive");
        }
    }
    RequestRewardedVideo();
}

void AdsManager::HandleOnAdLoaded() { log().info("HandleAdLoaded event received"); }

void AdsManager::HandleOnAdFailedToLoad(const std::string& message) {
    log().info("HandleFailedToReceiveAd event received with message: " + message);
}

void AdsManager::HandleOnAdOpened() { log().info("HandleAdOpened event received"); }

void AdsManager::HandleOnAdClosed() { log().info("HandleAdClosed event received"); }

void AdsManager::HandleRewardBasedVideoLoaded() { log().info("HandleRewardBasedVideoLoaded event received"); }

void AdsManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    log().info("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}

void AdsManager::HandleRewardBasedVideoOpened() { log().info("HandleRewardBasedVideoOpened event received"); }

void AdsManager::HandleRewardBasedVideoStarted() { log().info("HandleRewardBasedVideoStarted event received"); }

// What the service says the reward is does not matter: the pending grants do.
void AdsManager::HandleRewardBasedVideoRewarded(const AdReward&) { OnRewardedVideoComplete(); }

void AdsManager::HandleRewardBasedVideoClosed() {
    log().info("HandleRewardBasedVideoClosed event received");
    RequestRewardedVideo();
}

void AdsManager::HandleRewardBasedVideoLeftApplication() {
    log().info("HandleRewardBasedVideoLeftApplication event received");
}

void AdsManager::onAdReady(const std::string&) {}
void AdsManager::onAdError(const std::string&) {}
void AdsManager::onAdStart(const std::string&) {}

// A finished "video" shown as an interstitial pays like a rewarded one: the
// placement is not looked at.
void AdsManager::onAdFinish(const std::string&, ShowResult result) {
    switch (result) {
        case ShowResult::Failed: log().warning("The ad did not finish due to an error."); break;
        case ShowResult::Finished:
            OnRewardedVideoComplete();
            log().info("The ad finished.");
            break;
        case ShowResult::Skipped: break;
    }
}

}  // namespace wobble
