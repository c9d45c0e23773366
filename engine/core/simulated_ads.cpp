/*
 * Plays two ad services from AdsSettings alone, with loads, shows, rewards and failures arriving
 * as calls posted to the engine. A load posts its own end, which sets a loaded or ready flag. A
 * show spends that flag, builds a FullScreen and passes it to beginFullScreen, which stores it in
 * shown_ and posts its end; endFullScreen then emits the closing events and calls the ad's onEnd.
 * Both services share the single shown_, while each has a banner slot of its own: 0 for service A,
 * 1 for service B. Either service must be initialised before its loads can succeed.
 */
#include "engine/core/simulated_ads.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace wobble {

namespace {

// What a load comes to: nothing (an ad was found) or the failure's message.
std::optional<std::string> loadFailure(const AdFormatSettings& f, const std::string& problem) {
    // A problem found at the start outranks the fill setting: with fill Always and an empty ad
    // unit id the load still fails, and the problem is its message.
    if (!problem.empty()) return problem;
    switch (f.fill) {
        case AdFill::Always: return std::nullopt;
        case AdFill::Never: return std::string("No fill");
        case AdFill::Fail: return f.failMessage;
    }
    // Reached only by a value outside the enum, which counts as an ad found.
    return std::nullopt;
}

// Gives the position as anchor fractions, x growing to the right and y upwards: TopRight is (1,
// 1), Bottom is (0.5, 0). A value not listed leaves x and y as the caller had them.
void anchorOf(AdPosition p, float& x, float& y) {
    switch (p) {
        case AdPosition::Top: x = 0.5f, y = 1.0f; break;
        case AdPosition::Bottom: x = 0.5f, y = 0.0f; break;
        case AdPosition::TopLeft: x = 0.0f, y = 1.0f; break;
        case AdPosition::TopRight: x = 1.0f, y = 1.0f; break;
        case AdPosition::BottomLeft: x = 0.0f, y = 0.0f; break;
        case AdPosition::BottomRight: x = 1.0f, y = 0.0f; break;
        case AdPosition::Center: x = 0.5f, y = 0.5f; break;
    }
}

void anchorOf(BannerPositionB p, float& x, float& y, std::string& name) {
    switch (p) {
        case BannerPositionB::TopLeft: x = 0.0f, y = 1.0f, name = "topLeft"; break;
        case BannerPositionB::TopCenter: x = 0.5f, y = 1.0f, name = "topCenter"; break;
        case BannerPositionB::TopRight: x = 1.0f, y = 1.0f, name = "topRight"; break;
        case BannerPositionB::BottomLeft: x = 0.0f, y = 0.0f, name = "bottomLeft"; break;
        case BannerPositionB::BottomCenter: x = 0.5f, y = 0.0f, name = "bottomCenter"; break;
        case BannerPositionB::BottomRight: x = 1.0f, y = 0.0f, name = "bottomRight"; break;
        case BannerPositionB::Center: x = 0.5f, y = 0.5f, name = "center"; break;
    }
}

// Ad service B's game ids are decimal numbers.
bool validGameId(const std::string& id) {
    // The empty check is needed because all_of is true for an empty range. Taking unsigned char
    // keeps bytes above 127 within what isdigit accepts. "1234" passes, "12a4" does not.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A flag shared with every call an ad object posts, so that a call whose ad
// object is gone does nothing.
using Life = std::shared_ptr<char>;
using WeakLife = std::weak_ptr<char>;

}  // namespace

// ---------------------------------------------------------------- service A

class SimulatedAds::ServiceA : public AdServiceA {
public:
    // rewarded_ receives a service that is still being built, which works because its constructor
    // only stores the reference.
    explicit ServiceA(SimulatedAds& ads) : ads_(ads), rewarded_(*this) {}

    // Takes effect at once, unlike service B's start-up. A load begun earlier still fails, because
    // its problem was determined when it started.
    void initialize(const std::string& applicationId) override {
        initialized_ = true;
        applicationId_ = applicationId;
    }
    // The caller owns the view. It keeps a reference to this service and uses it in its
    // destructor, so it must be destroyed before the service.
    std::unique_ptr<BannerViewA> createBannerView(const std::string& adUnitId, AdSize size,
                                                  AdPosition position) override {
        return std::make_unique<Banner>(*this, adUnitId, size, position);
    }
    std::unique_ptr<InterstitialA> createInterstitial(const std::string& adUnitId) override {
        return std::make_unique<Interstitial>(*this, adUnitId);
    }
    RewardedVideoA& rewardedVideo() override { return rewarded_; }

private:
    // Why a load cannot even start; such a load still fails as an event.
    std::string loadProblem(const std::string& adUnitId) const {
        // The first problem found is the one reported; an empty result means that the load can
        // start.
        if (!initialized_) return "the service was not initialised";
        if (applicationId_.empty()) return "the application id is empty";
        if (adUnitId.empty()) return "the ad unit id is empty";
        return {};
    }

    // Starts a load that ends after the format's load time (at once when it
    // cannot start) with `done(failure)`, unless `life` is gone by then.
    void startLoad(const char* format, const AdFormatSettings& f, const std::string& adUnitId, const Life& life,
                   std::function<void(const std::optional<std::string>&)> done) {
        // Emitted even for a load that cannot start, so that the failure event has a request
        // before it.
        ads_.emitAd("A", format, "requested");
        const std::string problem = loadProblem(adUnitId);
        const double delay = problem.empty() ? f.loadSeconds : 0.0;
        // f is a reference, but the capture copies it, so the load ends under the settings it
        // began with. The life is held weakly; a strong copy would keep the flag alive and defeat
        // the expiry check. format is kept as a bare pointer, so callers must pass string
        // literals.
        ads_.engine().post(delay, [this, weak = WeakLife(life), format, f, problem, done = std::move(done)] {
            if (weak.expired()) return;
            const auto failure = loadFailure(f, problem);
            ads_.emitAd("A", format, failure ? "failed" : "loaded");
            done(failure);
        });
    }

    class Banner : public BannerViewA {
    public:
        Banner(ServiceA& service, std::string unit, AdSize size, AdPosition position)
            : service_(service), unit_(std::move(unit)) {
            // The slot belongs to SimulatedAds and outlasts the banner, so whatever an earlier
            // banner left in it is overwritten here.
            auto& slot = service_.ads_.bannerSlot(0);
            slot.visible = false;
            slot.size = size;
            slot.position = adPositionName(position);
            anchorOf(position, slot.anchorX, slot.anchorY);
        }
        ~Banner() override { service_.ads_.bannerSlot(0).visible = false; }

        void load(const AdRequest&) override {
            // A second load while one is pending would raise the load events twice.
            if (loading_) return;
            loading_ = true;
            service_.startLoad("banner", service_.ads_.settings().serviceA.banner, unit_, life_,
                               [this](const std::optional<std::string>& failure) {
                                   loading_ = false;
                                   loaded_ = !failure;
                                   if (failure) {
                                       failedToLoad.raise(*failure);
                                       return;
                                   }
                                   // Honours a show() made during the load. It comes before loaded
                                   // is raised, so a handler finds the banner already visible.
                                   if (wanted_) setVisible(true);
                                   loaded.raise();
                               });
        }
        // A banner asked for before it has loaded appears once it has.
        void show() override {
            wanted_ = true;
            if (loaded_) setVisible(true);
        }
        void hide() override {
            // Also keeps a load still under way from showing the banner when it ends. loaded_ is
            // left alone, so a later show() needs no new load.
            wanted_ = false;
            setVisible(false);
        }

    private:
        void setVisible(bool on) {
            auto& slot = service_.ads_.bannerSlot(0);
            // Only a change is reported: two show() calls in a row emit one "shown" event.
            if (slot.visible == on) return;
            slot.visible = on;
            service_.ads_.emitAd("A", "banner", on ? "shown" : "closed");
        }

        ServiceA& service_;
        std::string unit_;
        Life life_ = std::make_shared<char>();
        bool loading_ = false, loaded_ = false, wanted_ = false;
    };

    class Interstitial : public InterstitialA {
    public:
        Interstitial(ServiceA& service, std::string unit) : service_(service), unit_(std::move(unit)) {}

        void load(const AdRequest&) override {
            if (loading_) return;
            loading_ = true;
            service_.startLoad("interstitial", service_.ads_.settings().serviceA.interstitial, unit_, life_,
                               [this](const std::optional<std::string>& failure) {
                                   // Both flags are settled before the event is raised, so a
                                   // failedToLoad handler may call load() again and a loaded
                                   // handler may call show().
                                   loading_ = false;
                                   loaded_ = !failure;
                                   if (failure) failedToLoad.raise(*failure);
                                   else loaded.raise();
                               });
        }
        bool isLoaded() const override { return loaded_; }
        // An ad is shown once: afterwards this interstitial is spent.
        void show() override {
            SimulatedAds& ads = service_.ads_;
            if (!loaded_ || ads.screenBusy()) return;
            loaded_ = false;
            const auto& f = ads.settings().serviceA.interstitial;
            // Posted ahead of the end that beginFullScreen posts, because a failing show has
            // length 0 and both calls then have the same delay.
            ads.engine().post(0.0, [this, weak = WeakLife(life_)] {
                if (!weak.expired()) opening.raise();
            });
            auto ad = std::make_shared<FullScreen>();
            ad->service = "A";
            ad->format = "interstitial";
            ad->outcome = f.show;
            ad->seconds = f.showSeconds;
            // The FullScreen is held by shown_ and can outlive this interstitial; the ad then
            // still runs out, but closed is not raised. The argument is ignored because closed
            // follows a finished, skipped or failed show alike.
            ad->onEnd = [this, weak = WeakLife(life_)](bool) {
                if (!weak.expired()) closed.raise();
            };
            ads.beginFullScreen(std::move(ad));
        }

    private:
        ServiceA& service_;
        std::string unit_;
        Life life_ = std::make_shared<char>();
        bool loading_ = false, loaded_ = false;
    };

    class Rewarded : public RewardedVideoA {
    public:
        explicit Rewarded(ServiceA& service) : service_(service) {}

        // One video at a time: a load while one loads or waits is ignored.
        void load(const AdRequest&, const std::string& adUnitId) override {
            if (loading_ || loaded_) return;
            loading_ = true;
            service_.startLoad("rewarded", service_.ads_.settings().serviceA.rewarded, adUnitId, life_,
                               [this](const std::optional<std::string>& failure) {
                                   loading_ = false;
                                   loaded_ = !failure;
                                   if (failure) failedToLoad.raise(*failure);
                                   else loaded.raise();
                               });
        }
        bool isLoaded() const override { return loaded_; }
        void show() override {
            SimulatedAds& ads = service_.ads_;
            if (!loaded_ || ads.screenBusy()) return;
            // Cleared as the show begins, so load() may fetch the next video while this one is
            // still running.
            loaded_ = false;
            const auto& f = ads.settings().serviceA.rewarded;
            ads.engine().post(0.0, [this, weak = WeakLife(life_)] {
                if (weak.expired()) return;
                opening.raise();
                started.raise();
            });
            auto ad = std::make_shared<FullScreen>();
            ad->service = "A";
            ad->format = "rewarded";
            ad->rewarded = true;
            ad->outcome = f.show;
            ad->seconds = f.showSeconds;
            ad->onEnd = [this, weak = WeakLife(life_)](bool watchedToEnd) {
                if (weak.expired()) return;
                // The reward is raised before closed, and only when the outcome is Finish and the
                // video ran its length. With showSeconds 15 and a close at 10 seconds, closed
                // comes alone.
                if (watchedToEnd) rewarded.raise(AdReward{"reward", 1.0});
                closed.raise();
            };
            // Only this format sets onClick, so clickShownAd() does nothing for the other ads.
            ad->onClick = [this, weak = WeakLife(life_)] {
                if (!weak.expired()) leftApplication.raise();
            };
            ads.beginFullScreen(std::move(ad));
        }

    private:
        ServiceA& service_;
        Life life_ = std::make_shared<char>();
        bool loading_ = false, loaded_ = false;
    };

    SimulatedAds& ads_;
    Rewarded rewarded_;
    bool initialized_ = false;
    std::string applicationId_;
};

// ---------------------------------------------------------------- service B

class SimulatedAds::ServiceB : public AdServiceB {
public:
    explicit ServiceB(SimulatedAds& ads) : ads_(ads) {
        // The settings fix the set of placements here; show() answers any other name as not ready.
        for (const auto& [name, f] : ads.settings().serviceB.placements) placements_[name].settings = f;
        setBannerPosition(BannerPositionB::BottomCenter);
    }

    bool isInitialized() const override { return initialized_; }

    // The placements start loading once the service has come up.
    void initialize(const std::string& gameId, bool /*testMode*/) override {
        if (initialized_) return;
        // Set before the start-up has ended, so a repeated call cannot post a second one.
        // isInitialized() thus turns true at once, while running_ waits for initSeconds and a
        // valid game id.
        initialized_ = true;
        ads_.engine().post(ads_.settings().serviceB.initSeconds, [this, weak = WeakLife(life_), gameId] {
            if (weak.expired()) return;
            if (!validGameId(gameId)) {
                tellError("initialisation failed: '" + gameId + "' is not a game id");
                return;
            }
            running_ = true;
            for (auto& [name, p] : placements_) load(name);
            // A showBanner() made before the service was running only recorded the wish; its load
            // starts here.
            if (bannerWanted_) loadBanner();
        });
    }

    // Adding a listener twice has no effect, so it hears each event once. The pointer is not
    // owned: a listener must remove itself before it is destroyed.
    void addListener(AdServiceBListener& listener) override {
        if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
            listeners_.push_back(&listener);
    }
    void removeListener(AdServiceBListener& listener) override { std::erase(listeners_, &listener); }
    size_t listenerCount() const { return listeners_.size(); }

    bool isReady() const override { return isReady(ads_.settings().serviceB.defaultPlacement); }
    bool isReady(const std::string& placementId) const override {
        auto it = placements_.find(placementId);
        // find() is used rather than operator[], so asking about an unknown placement does not
        // create it.
        return running_ && it != placements_.end() && it->second.ready;
    }

    void show(const std::string& placementId) override {
        auto it = placements_.find(placementId);
        if (!isReady(placementId) || ads_.screenBusy()) {
            // The service answers a show it cannot serve as a failed one.
            const char* format = it != placements_.end() && it->second.settings.rewarded ? "rewarded" : "interstitial";
            // The log event goes out now, while the listeners hear through the queue, first the
            // error and then the Failed result. An unknown placement is logged as an interstitial.
            ads_.emitAd("B", format, "failed", placementId);
            ads_.engine().post(0.0, [this, weak = WeakLife(life_), placementId] {
                if (weak.expired()) return;
                tellError("placement '" + placementId + "' is not ready");
                tellFinish(placementId, ShowResult::Failed);
            });
            return;
        }
        // isReady() has found the placement, so the iterator points at an entry. Clearing ready
        // spends the ad: another show is answered as failed until the next load succeeds.
        Placement& p = it->second;
        p.ready = false;
        ads_.engine().post(0.0, [this, weak = WeakLife(life_), placementId] {
            if (!weak.expired()) tellStart(placementId);
        });
        auto ad = std::make_shared<FullScreen>();
        ad->service = "B";
        ad->format = p.settings.rewarded ? "rewarded" : "interstitial";
        ad->placement = placementId;
        ad->rewarded = p.settings.rewarded;
        ad->outcome = p.settings.show;
        ad->seconds = p.settings.showSeconds;
        // Outcome and message are copied, so the end is reported under the settings the show began
        // with.
        ad->onEnd = [this, weak = WeakLife(life_), placementId, outcome = p.settings.show,
                     message = p.settings.showMessage](bool watchedToEnd) {
            if (weak.expired()) return;
            // An ad with outcome Finish that is closed early is neither watched to the end nor
            // failing, so it falls through to Skipped.
            if (watchedToEnd) {
                tellFinish(placementId, ShowResult::Finished);
            } else if (outcome == AdOutcome::Fail) {
                tellError(message);
                tellFinish(placementId, ShowResult::Failed);
            } else {
                tellFinish(placementId, ShowResult::Skipped);
            }
            // The service fetches the placement's next ad by itself.
            load(placementId);
        };
        ads_.beginFullScreen(std::move(ad));
    }

    void showBanner(const std::string& placementId) override {
        // The wish is recorded in every state. A loaded banner appears now, a running service
        // starts its load, and before that the end of the start-up picks the wish up.
        bannerWanted_ = true;
        bannerPlacement_ = placementId;
        if (bannerLoaded_) setBannerVisible(true);
        else if (running_) loadBanner();
    }
    void setBannerPosition(BannerPositionB position) override {
        auto& slot = ads_.bannerSlot(1);
        anchorOf(position, slot.anchorX, slot.anchorY, slot.position);
    }
    void hideBanner(bool destroy) override {
        bannerWanted_ = false;
        setBannerVisible(false);
        // Without destroy the loaded banner is kept and the next showBanner() shows it at once;
        // with destroy it has to load again.
        if (destroy) bannerLoaded_ = false;
    }

private:
    struct Placement {
        AdFormatSettings settings;
        bool ready = false;
        bool loading = false;
    };

    void load(const std::string& name) {
        // Callers pass names already in the map. An unknown one would make operator[] add a
        // placement with default settings.
        Placement& p = placements_[name];
        // A placement holds one ad at a time, so a load is pointless while one is under way or
        // waiting to be shown.
        if (p.loading || p.ready) return;
        p.loading = true;
        const char* format = p.settings.rewarded ? "rewarded" : "interstitial";
        ads_.emitAd("B", format, "requested", name);
        ads_.engine().post(p.settings.loadSeconds, [this, weak = WeakLife(life_), name, format] {
            if (weak.expired()) return;
            Placement& q = placements_[name];
            q.loading = false;
            // A placement without fill simply never becomes ready.
            if (q.settings.fill == AdFill::Never) return;
            if (q.settings.fill == AdFill::Fail) {
                ads_.emitAd("B", format, "failed", name);
                tellError(q.settings.failMessage);
                return;
            }
            // Set before the listeners are told, so onAdReady may call show() for this placement
            // directly.
            q.ready = true;
            ads_.emitAd("B", format, "loaded", name);
            tellReady(name);
        });
    }

    void loadBanner() {
        // showBanner() can be called repeatedly while the banner loads; only the first call starts
        // a load.
        if (bannerLoading_ || bannerLoaded_) return;
        bannerLoading_ = true;
        const auto& f = ads_.settings().serviceB.banner;
        ads_.emitAd("B", "banner", "requested", bannerPlacement_);
        ads_.engine().post(f.loadSeconds, [this, weak = WeakLife(life_)] {
            if (weak.expired()) return;
            bannerLoading_ = false;
            // The settings are read again when the load ends, so the fill that applies is the one
            // set at that moment, not at the request.
            const auto& s = ads_.settings().serviceB.banner;
            if (s.fill == AdFill::Never) return;
            if (s.fill == AdFill::Fail) {
                ads_.emitAd("B", "banner", "failed", bannerPlacement_);
                tellError(s.failMessage);
                return;
            }
            bannerLoaded_ = true;
            ads_.emitAd("B", "banner", "loaded", bannerPlacement_);
            // hideBanner() may have come during the load; the banner then stays loaded but hidden
            // until the next showBanner().
            if (bannerWanted_) setBannerVisible(true);
        });
    }

    void setBannerVisible(bool on) {
        auto& slot = ads_.bannerSlot(1);
        if (slot.visible == on) return;
        slot.visible = on;
        ads_.emitAd("B", "banner", on ? "shown" : "closed", bannerPlacement_);
    }

    // A listener that removes itself (or another) while being told is not
    // told afterwards.
    template <class Fn>
    void tell(Fn&& fn) {
        // Iterating over a copy keeps the loop valid when a listener changes the list. Each entry
        // is checked against the live list before its call, and a listener added meanwhile first
        // hears the next event.
        auto copy = listeners_;
        for (AdServiceBListener* l : copy)
            if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) fn(*l);
    }
    void tellReady(const std::string& p) {
        tell([&](AdServiceBListener& l) { l.onAdReady(p); });
    }
    void tellError(const std::string& m) {
        tell([&](AdServiceBListener& l) { l.onAdError(m); });
    }
    void tellStart(const std::string& p) {
        tell([&](AdServiceBListener& l) { l.onAdStart(p); });
    }
    void tellFinish(const std::string& p, ShowResult r) {
        tell([&](AdServiceBListener& l) { l.onAdFinish(p, r); });
    }

    SimulatedAds& ads_;
    Life life_ = std::make_shared<char>();
    std::map<std::string, Placement, std::less<>> placements_;
    std::vector<AdServiceBListener*> listeners_;
    bool initialized_ = false;
    bool running_ = false;
    bool bannerWanted_ = false, bannerLoading_ = false, bannerLoaded_ = false;
    std::string bannerPlacement_ = "Banner";
};

// ---------------------------------------------------------------- shared

SimulatedAds::SimulatedAds(Engine& engine, AdsSettings settings) : engine_(&engine), settings_(std::move(settings)) {
    // Both slots must exist before the services are built, because ServiceB's constructor already
    // writes its position into slot 1.
    banners_.push_back(std::make_unique<BannerSlot>());
    banners_.push_back(std::make_unique<BannerSlot>());
    a_ = std::make_unique<ServiceA>(*this);
    b_ = std::make_unique<ServiceB>(*this);
}

// Defined here because destroying a_ and b_ needs the complete ServiceA and ServiceB, which only
// this .cpp has.
SimulatedAds::~SimulatedAds() = default;

AdServiceA& SimulatedAds::serviceA() { return *a_; }
AdServiceB& SimulatedAds::serviceB() { return *b_; }

void SimulatedAds::provideTo(Engine& engine) {
    // The template argument must name the interface. Left to deduction it would be the concrete
    // ServiceA, which has another slot, and get<AdServiceA>() would find nothing.
    engine.services().provide<AdServiceA>(a_.get());
    engine.services().provide<AdServiceB>(b_.get());
    engine.services().provide<SimulatedAds>(this);
}

// Services keeps plain pointers, so this must run before the object is destroyed, on each engine
// it was provided to.
void SimulatedAds::withdrawFrom(Engine& engine) {
    engine.services().remove<AdServiceA>();
    engine.services().remove<AdServiceB>();
    engine.services().remove<SimulatedAds>();
}

// Unscaled time, so the remaining seconds of an ad go on falling while the time scale is 0.
double SimulatedAds::now() const { return engine_->time().unscaledTime(); }

void SimulatedAds::emitAd(const char* service, const char* format, const char* what, const std::string& placement) {
    nlohmann::json fields = {{"service", service}, {"format", format}, {"what", what}};
    // The field is left out rather than sent empty, so service A's events carry no placement.
    if (!placement.empty()) fields["placement"] = placement;
    engine_->events().emit("ad", std::move(fields));
}

std::vector<SimulatedAds::ShownBanner> SimulatedAds::banners() const {
    std::vector<ShownBanner> out;
    // One name per slot, in slot order; a third slot would need a third name here.
    const char* names[] = {"A", "B"};
    for (size_t i = 0; i < banners_.size(); ++i) {
        const BannerSlot& s = *banners_[i];
        if (!s.visible) continue;
        out.push_back({names[i], s.position, s.anchorX, s.anchorY, static_cast<float>(s.size.width),
                       static_cast<float>(s.size.height)});
    }
    return out;
}

std::optional<SimulatedAds::ShownAd> SimulatedAds::shownAd() const {
    if (!shown_) return std::nullopt;
    // The end is a posted call and may run a little after endsAt. With endsAt 12.0 and now 12.1
    // this reports 0 rather than -0.1.
    return ShownAd{shown_->service, shown_->format, shown_->placement, std::max(0.0, shown_->endsAt - now()),
                   shown_->rewarded};
}

void SimulatedAds::beginFullScreen(std::shared_ptr<FullScreen> ad) {
    // Each show gets a new id, by which endFullScreen recognises an end meant for an earlier ad.
    ad->id = ++nextShowId_;
    // A failing show ends at once; the others run their length.
    const double length = ad->outcome == AdOutcome::Fail ? 0.0 : ad->seconds;
    ad->endsAt = now() + length;
    // Stored before the event and the post, since endFullScreen only acts on the ad in shown_.
    shown_ = ad;
    emitAd(ad->service.c_str(), ad->format.c_str(), "shown", ad->placement);
    engine_->post(length, [this, weak = WeakLife(life_), id = ad->id] {
        if (!weak.expired()) endFullScreen(id, true);
    });
}

void SimulatedAds::endFullScreen(uint64_t id, bool ranItsLength) {
    // The timer and a close can both arrive, and the first one wins. If ad 1 of 5 seconds is
    // closed at 2 and ad 2 starts at 3, the timer at 5 brings id 1, does not match and leaves ad 2
    // running.
    if (!shown_ || shown_->id != id) return;
    // The local pointer keeps the ad alive for the events and onEnd, while shown_ is already
    // empty, so shownAd() reports nothing by the time a handler runs.
    const std::shared_ptr<FullScreen> ad = std::move(shown_);
    shown_.reset();
    // Both conditions count: a Finish ad closed early is "skipped", and so is a Skip ad that ran
    // its length. Only a Fail ad that ran its length of 0 is "failed".
    const bool watchedToEnd = ranItsLength && ad->outcome == AdOutcome::Finish;
    const char* what = watchedToEnd ? "finished"
                       : ranItsLength && ad->outcome == AdOutcome::Fail ? "failed"
                                                                        : "skipped";
    emitAd(ad->service.c_str(), ad->format.c_str(), what, ad->placement);
    emitAd(ad->service.c_str(), ad->format.c_str(), "closed", ad->placement);
    if (ad->onEnd) ad->onEnd(watchedToEnd);
}

void SimulatedAds::closeShownAd() {
    // The id is taken now, so a press that is handled after this ad has ended cannot close the
    // next one.
    if (!shown_) return;
    // The service hears the press and answers in the main queue step.
    engine_->post(0.0, [this, weak = WeakLife(life_), id = shown_->id] {
        if (!weak.expired()) endFullScreen(id, false);
    });
}

void SimulatedAds::clickShownAd() {
    // The function is copied into the post, so the click is still delivered if the ad ends first.
    // onClick itself checks whether its video object is still there.
    if (shown_ && shown_->onClick) engine_->post(0.0, [fn = shown_->onClick] { fn(); });
}

}  // namespace wobble
