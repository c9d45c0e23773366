#pragma once

// In-process stand-ins for the two ad services. Fill, load time and how a
// shown ad ends come from AdsSettings; time is the engine's unscaled game
// time, so a headless run with a seed gets the same ads on the same frames.
// Every answer goes through the engine's main queue and so arrives on the
// main thread in a later frame step, never inside the call that asked.
//
// What is on screen (banners, the one full-screen ad) is kept here for a
// presenter to draw (engine/present/ad_overlay.h); the presenter's close
// control ends a full-screen ad early, which counts as skipped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ads.h"
#include "engine/core/ads_settings.h"

namespace wobble {

class Engine;

class SimulatedAds {
public:
    // Both services; they must outlive every ad object they hand out and
    // every listener (destroy them after the engine's scene is cleared).
    SimulatedAds(Engine& engine, AdsSettings settings);
    ~SimulatedAds();
    SimulatedAds(const SimulatedAds&) = delete;
    SimulatedAds& operator=(const SimulatedAds&) = delete;

    AdServiceA& serviceA();
    AdServiceB& serviceB();
    const AdsSettings& settings() const { return settings_; }

    // Registers both services with the engine (and removes them again).
    void provideTo(Engine& engine);
    static void withdrawFrom(Engine& engine);

    // A banner on screen. `anchor` is the point of the screen it hugs
    // (0..1, y up), `size` the service's size in density-independent pixels.
    struct ShownBanner {
        std::string service;  // "A" or "B"
        std::string position;
        float anchorX = 0.5f, anchorY = 1.0f;
        float width = 320.0f, height = 50.0f;
    };
    std::vector<ShownBanner> banners() const;

    // The full-screen ad covering the screen, if any.
    struct ShownAd {
        std::string service;  // "A" or "B"
        std::string format;   // "interstitial" or "rewarded"
        std::string placement;
        double secondsLeft = 0.0;
        bool rewarded = false;
    };
    std::optional<ShownAd> shownAd() const;
    // The player closed the ad before its end: no reward.
    void closeShownAd();
    // The player followed the ad to the advertiser: ad service A's rewarded
    // video says it left the application. Nothing is opened.
    void clickShownAd();

    // Internal plumbing shared by the two services' objects.
    struct FullScreen;
    struct BannerSlot;
    Engine& engine() { return *engine_; }
    double now() const;
    void emitAd(const char* service, const char* format, const char* what, const std::string& placement = {});
    bool screenBusy() const { return shown_ != nullptr; }
    void beginFullScreen(std::shared_ptr<FullScreen> ad);
    BannerSlot& bannerSlot(int index) { return *banners_[index]; }

private:
    class ServiceA;
    class ServiceB;
    void endFullScreen(uint64_t id, bool watchedToEnd);

    Engine* engine_;
    AdsSettings settings_;
    std::vector<std::unique_ptr<BannerSlot>> banners_;  // [0] A, [1] B
    std::shared_ptr<FullScreen> shown_;
    uint64_t nextShowId_ = 0;
    std::unique_ptr<ServiceA> a_;
    std::unique_ptr<ServiceB> b_;
    // Calls still queued in the engine when these services go do nothing.
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// What a full-screen ad does at its end, and its details for the presenter.
struct SimulatedAds::FullScreen {
    std::string service;
    std::string format;
    std::string placement;
    AdOutcome outcome = AdOutcome::Finish;
    double seconds = 3.0;
    double endsAt = 0.0;
    uint64_t id = 0;
    bool rewarded = false;
    // Called in a later frame step with whether the ad ran to its end.
    std::function<void(bool watchedToEnd)> onEnd;
    std::function<void()> onClick;
};

struct SimulatedAds::BannerSlot {
    bool visible = false;
    std::string position;
    float anchorX = 0.5f, anchorY = 1.0f;
    AdSize size;
};

}  // namespace wobble
