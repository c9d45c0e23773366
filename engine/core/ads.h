#pragma once

// The two advertising services, as the game sees them. Ad service A serves
// banners, interstitials and rewarded videos addressed by an application id
// and ad unit ids, and reports through events on the objects it hands out;
// ad service B is addressed by a game id and placement names and reports to
// registered listeners. This machine has neither: the engine simulates both
// (simulated_ads.h), and a phone build puts the vendors' libraries behind
// the same interfaces. Every event and callback arrives on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wobble {

// Handlers attached to one event of an ad object. Attaching returns a
// token, so an owner that goes away before the ad object can detach.
template <class... Args>
class AdEvent {
public:
    using Handler = std::function<void(Args...)>;

    int attach(Handler handler) {
        handlers_.emplace_back(++nextId_, std::move(handler));
        return nextId_;
    }
    void detach(int token) {
        std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
    }
    size_t handlerCount() const { return handlers_.size(); }
    // A handler may detach handlers (its own owner going away): run a copy.
    void raise(Args... args) const {
        auto copy = handlers_;
        for (auto& [id, fn] : copy) fn(args...);
    }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 0;
};

// Where ad service A's banner sits on the screen.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
// Scene data and settings name positions "top", "bottom", "topLeft",
// "topRight", "bottomLeft", "bottomRight" and "center".
std::optional<AdPosition> enumFromName(AdPosition*, std::string_view name);
const char* adPositionName(AdPosition position);

// A default, empty ad request: nothing targeted.
struct AdRequest {};

// A banner's size in density-independent pixels.
struct AdSize {
    int32_t width = 320;
    int32_t height = 50;
    // The service's standard banner.
    static AdSize banner() { return {320, 50}; }
};

// What a completed rewarded video says it pays (the game ignores it).
struct AdReward {
    std::string type;
    double amount = 0.0;
};

// The four events that ad service A's banner views and interstitials raise.
class AdServiceAEvents {
public:
    virtual ~AdServiceAEvents() = default;
    AdEvent<> loaded;
    AdEvent<const std::string&> failedToLoad;  // the service's message
    AdEvent<> opening;
    AdEvent<> closed;
};

class BannerViewA : public AdServiceAEvents {
public:
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

class InterstitialA : public AdServiceAEvents {
public:
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

// Ad service A's single shared rewarded-video client.
class RewardedVideoA {
public:
    virtual ~RewardedVideoA() = default;
    AdEvent<> loaded;
    AdEvent<const std::string&> failedToLoad;
    AdEvent<> opening;
    AdEvent<> started;
    AdEvent<const AdReward&> rewarded;
    AdEvent<> closed;
    AdEvent<> leftApplication;

    virtual void load(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

class AdServiceA {
public:
    virtual ~AdServiceA() = default;
    virtual void initialize(const std::string& applicationId) = 0;
    virtual std::unique_ptr<BannerViewA> createBannerView(const std::string& adUnitId, AdSize size,
                                                          AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialA> createInterstitial(const std::string& adUnitId) = 0;
    virtual RewardedVideoA& rewardedVideo() = 0;
};

enum class ShowResult { Failed, Skipped, Finished };
const char* showResultName(ShowResult result);

// Ad service B's banner sits at one of these.
enum class BannerPositionB { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight, Center };

// What ad service B tells its listeners.
class AdServiceBListener {
public:
    virtual ~AdServiceBListener() = default;
    virtual void onAdReady(const std::string& placementId) = 0;
    virtual void onAdError(const std::string& message) = 0;
    virtual void onAdStart(const std::string& placementId) = 0;
    virtual void onAdFinish(const std::string& placementId, ShowResult result) = 0;
};

class AdServiceB {
public:
    virtual ~AdServiceB() = default;
    virtual bool isInitialized() const = 0;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual void addListener(AdServiceBListener& listener) = 0;
    virtual void removeListener(AdServiceBListener& listener) = 0;
    // Without a placement: the service's default placement.
    virtual bool isReady() const = 0;
    virtual bool isReady(const std::string& placementId) const = 0;
    // The outcome arrives only at the listeners' finish callback.
    virtual void show(const std::string& placementId) = 0;
    virtual void showBanner(const std::string& placementId) = 0;
    virtual void setBannerPosition(BannerPositionB position) = 0;
    // destroy = false keeps the banner for a later show.
    virtual void hideBanner(bool destroy) = 0;
};

}  // namespace wobble
