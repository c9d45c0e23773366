#pragma once

// The game's one advertising component. It lives for the whole application
// (the first scene that holds it keeps it; later copies destroy themselves),
// decides which of the two ad services serves a banner, an interstitial or a
// rewarded video, and pays out the pending rewarded-video grants when either
// service reports a completed video. When to show ads is scene data: the
// public operations are bound to buttons and animation events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/ads.h"
#include "engine/core/component.h"

namespace wobble {

template <class T>
class Fields;

class AdsManager : public Component, public AdServiceBListener {
public:
    static AdsManager* instance;

    std::unique_ptr<BannerViewA> bannerView;
    RewardedVideoA* rewardBasedVideo = nullptr;
    std::unique_ptr<InterstitialA> interstitial;
    // The ids come from the ads settings file (engine settings "ads.…");
    // a value set in scene data takes their place.
    std::string serviceBGameID;
    std::string serviceAAppID;
    AdPosition serviceABannerPosition = AdPosition::Top;
    std::string serviceABannerID;
    std::string serviceAInterstitialID;
    std::string serviceARewardedVideoID;
    // Pending rewarded-video grants. revivePlayer is cleared by the run
    // controller's Revive, not here.
    bool giveShield = false;
    bool giveJelly = false;
    bool giveDoubleCoins = false;
    bool revivePlayer = false;
    // The coins of the current (or last) run, written by the coin counter.
    int32_t gainedCoinsInLevel = 0;

    // What the revive grant does to the run in progress: revive the jelly
    // (false when no run waits on its revive offer), then start a magnet. By default
    // these are Revive of the run controller and GiveMagnet of the live
    // power-up manager; tests put their own in.
    struct RunActions {
        std::function<bool(Scene&)> revive;
        std::function<void(Scene&)> giveMagnet;
    };
    RunActions runActions = defaultRunActions();
    static RunActions defaultRunActions();

    void ShowBanner();
    void HideBanner();
    void ShowInterstitial();
    void ShowRewardedvideo();
    void OnRewardedVideoComplete();

    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const AdReward& reward);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    // Ad service B's listener callbacks.
    void onAdReady(const std::string& placementId) override;
    void onAdError(const std::string& message) override;
    void onAdStart(const std::string& placementId) override;
    void onAdFinish(const std::string& placementId, ShowResult result) override;

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;
    static void describe(Fields<AdsManager>& f);

    static constexpr const char* kSceneObjectName = "AdsManager";
    static constexpr const char* kSurvivorName = "Admanager";

private:
    void RequestBanner(AdPosition position);
    void RequestInterstitial();
    void RequestRewardedVideo();
    void attachViewHandlers(AdServiceAEvents& ad);
    void fillIdsFromSettings();
    AdServiceA* serviceA() const;
    AdServiceB* serviceB() const;
    void granted(const char* reward);

    AdServiceB* listeningTo_ = nullptr;
    std::vector<int> rewardedTokens_;
};

}  // namespace wobble
