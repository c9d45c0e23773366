/*
 * Builds the views for simulated banners and full-screen ads once, then redraws them each frame
 * from the SimulatedAds service. create() makes the lasting root object, and onCreate() has
 * build() make the child objects up front, hidden, keeping Refs to those that change later.
 * onFrame() reads the service and sets what is active, where it sits and what it says. The two
 * buttons send presses back to the service and change no view themselves, so an ad disappears only
 * once a later onFrame() finds it gone.
 */
#include "engine/present/ad_overlay.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/simulated_ads.h"
#include "engine/present/ui.h"

namespace wobble {

namespace {

// Reference pixels per density-independent pixel of a banner: a 320 dp
// banner spans most of a 1080-pixel-wide portrait canvas.
constexpr float kBannerScale = 3.0f;

// Creates the object in the parent's own scene. Callers reach the new object through the returned
// component's object(), which is how deeper children are nested.
template <class T>
T& child(SceneObject& parent, const std::string& name) {
    SceneObject& o = parent.scene().createObject(name);
    o.transform().setParent(&parent.transform(), false);
    return *o.addComponent<T>();
}

Text& label(SceneObject& parent, const std::string& name, const std::string& text, float size, glm::vec2 at,
            glm::vec2 box) {
    Text& t = child<Text>(parent, name);
    t.text = text;
    t.fontSize = size;
    t.position = at;
    t.size = box;
    t.shadow = false;
    return t;
}

}  // namespace

AdOverlay& AdOverlay::create(Scene& scene) {
    // The canvas goes on before the presenter, so it is already on the root whenever onCreate()
    // adds the children.
    SceneObject& root = scene.createObject("Simulated Ads");
    Canvas* canvas = root.addComponent<Canvas>();
    canvas->sortOrder = kSortOrder;
    scene.dontDestroyOnLoad(root);
    return *root.addComponent<AdOverlay>();
}

void AdOverlay::onCreate() { build(); }

void AdOverlay::build() {
    // A second run would add another set of children and leave the first set with no Refs to
    // update or hide it.
    if (built_) return;
    built_ = true;
    SceneObject& root = object();
    // The order here fixes the indices: 0 is A and 1 is B, and onFrame() must map services the
    // same way.
    const char* services[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        Image& strip = child<Image>(root, std::string("Ad Banner ") + services[i]);
        strip.sprite = "solid";
        strip.color = glm::vec4(0.16f, 0.16f, 0.2f, 0.95f);
        // Gives 960 by 150 reference pixels. It holds until onFrame() applies the size the service
        // reports.
        strip.size = glm::vec2(320.0f, 50.0f) * kBannerScale;
        Text& t = label(strip.object(), "Ad Banner Label", std::string("Simulated banner - ad service ") + services[i],
                        44.0f, glm::vec2(0.0f), strip.size);
        t.color = glm::vec4(1.0f, 0.86f, 0.3f, 1.0f);
        banners_[i] = Ref<SceneObject>(strip.object());
        bannerLabels_[i] = Ref<Text>(t);
        strip.object().setActive(false);
    }

    Image& cover = child<Image>(root, "Ad Cover");
    cover.sprite = "solid";
    cover.color = glm::vec4(0.07f, 0.07f, 0.1f, 0.97f);
    cover.stretch = true;
    cover.raycastTarget = true;  // nothing under the ad can be pressed
    // All the parts of the full-screen ad hang below this object, so switching it alone shows or
    // hides them together.
    SceneObject& c = cover.object();
    cover_ = Ref<SceneObject>(c);
    Image& frame = child<Image>(c, "Ad Frame");
    frame.sprite = "rounded";
    frame.color = glm::vec4(0.2f, 0.22f, 0.3f, 1.0f);
    frame.size = glm::vec2(900.0f, 900.0f);
    frame.raycastTarget = false;
    title_ = Ref<Text>(label(c, "Ad Title", "SIMULATED AD", 96.0f, glm::vec2(0.0f, 300.0f), glm::vec2(860, 160)));
    title_->color = glm::vec4(1.0f, 0.86f, 0.3f, 1.0f);
    title_->wrap = false;
    detail_ = Ref<Text>(label(c, "Ad Detail", "", 56.0f, glm::vec2(0.0f, 120.0f), glm::vec2(860, 200)));
    countdown_ = Ref<Text>(label(c, "Ad Countdown", "", 84.0f, glm::vec2(0.0f, -120.0f), glm::vec2(860, 140)));
    label(c, "Ad Note", "No real advertising service is connected", 40.0f, glm::vec2(0.0f, -300.0f),
          glm::vec2(860, 100))
        .color = glm::vec4(0.75f, 0.75f, 0.85f, 1.0f);

    Button& close = child<Button>(c, "Ad Close Button");
    // Both points are the top right corner, so the negative position pulls the button inwards: it
    // spans 300 to 40 pixels left of the right edge.
    close.anchor = close.pivot = glm::vec2(1.0f, 1.0f);
    close.position = glm::vec2(-40.0f, -80.0f);
    close.size = glm::vec2(260.0f, 120.0f);
    close.label = "Close X";
    close.fontSize = 52.0f;
    close.color = glm::vec4(0.9f, 0.9f, 0.95f, 1.0f);
    close.labelColor = glm::vec4(0.1f, 0.1f, 0.15f, 1.0f);
    // The service is looked up at each press, and without one the press does nothing.
    close.addListener([this] {
        if (auto* ads = engine().services().get<SimulatedAds>()) ads->closeShownAd();
    });
    close_ = Ref<Button>(close);

    Button& more = child<Button>(c, "Ad Learn More Button");
    more.position = glm::vec2(0.0f, -560.0f);
    more.size = glm::vec2(520.0f, 130.0f);
    more.label = "Learn more";
    more.fontSize = 52.0f;
    more.addListener([this] {
        if (auto* ads = engine().services().get<SimulatedAds>()) ads->clickShownAd();
    });
    learnMore_ = Ref<Button>(more);
    c.setActive(false);
}

void AdOverlay::onFrame() {
    // Without the service both banners and the cover are switched off below.
    SimulatedAds* ads = engine().services().get<SimulatedAds>();
    bool bannerOn[2] = {false, false};
    if (ads) {
        for (const auto& b : ads->banners()) {
            // Whatever is not "A" uses the second strip. If a service lists two banners, the later
            // one sets the layout.
            const int i = b.service == "A" ? 0 : 1;
            bannerOn[i] = true;
            auto* strip = banners_[i] ? banners_[i]->getComponent<Image>() : nullptr;
            if (!strip) continue;
            strip->anchor = strip->pivot = glm::vec2(b.anchorX, b.anchorY);
            strip->size = glm::vec2(b.width, b.height) * kBannerScale;
            if (bannerLabels_[i]) bannerLabels_[i]->size = strip->size;
        }
    }
    // Runs after the layout above, so a strip that appears is already in place. Comparing first
    // limits setActive() to real changes.
    for (int i = 0; i < 2; ++i)
        if (banners_[i] && banners_[i]->activeSelf() != bannerOn[i]) banners_[i]->setActive(bannerOn[i]);

    const auto shown = ads ? ads->shownAd() : std::nullopt;
    if (cover_ && cover_->activeSelf() != shown.has_value()) cover_->setActive(shown.has_value());
    // The texts keep their old words while hidden. That never shows, because the frame that
    // activates the cover also rewrites them below.
    if (!shown) return;
    const std::string what = shown->format == "rewarded" ? "rewarded video" : "interstitial";
    std::string detail = "Ad service " + shown->service + " - " + what;
    if (!shown->placement.empty()) detail += "\n\"" + shown->placement + "\"";
    if (detail_) detail_->setText(detail);
    // Rounded up, so 4.2 seconds left reads 5 and 0 appears only when the time has run out.
    const int seconds = static_cast<int>(std::ceil(shown->secondsLeft));
    if (countdown_)
        countdown_->setText((shown->rewarded ? "Reward in " : "Ends in ") + std::to_string(seconds));
    // Following the ad away from the game is only reported by service A's
    // rewarded video.
    const bool canLeave = shown->rewarded && shown->service == "A";
    if (learnMore_ && learnMore_->object().activeSelf() != canLeave) learnMore_->object().setActive(canLeave);
}

}  // namespace wobble
