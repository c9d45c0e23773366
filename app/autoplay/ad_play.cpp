/*
 * Turns a revive offer on screen into one mouse click spread over two frames. beforeFrame first
 * finishes a click under way, then times how long the offer has been up, and after the wait tries
 * the button once. pressFrame_ carries the click between calls: 0 means press due, 1 release due,
 * -1 idle.
 */
#include "app/autoplay/ad_play.h"

#include "engine/core/ads.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"

namespace wobble {

namespace {
constexpr const char* kOfferName = "Revive Offer";
constexpr const char* kButtonName = "Video Revive Button";
constexpr const char* kRewardedPlacement = "rewardedVideo";
}  // namespace

AdPlay::AdPlay(Engine& engine) : engine_(engine) {}

bool AdPlay::videoLoaded() const {
    const Services& s = engine_.services();
    if (auto* a = s.get<AdServiceA>(); a && a->rewardedVideo().isLoaded()) return true;
    auto* b = s.get<AdServiceB>();
    return b && b->isReady(kRewardedPlacement);
}

bool AdPlay::pressVideoRevive() {
    SceneObject* o = engine_.scene().findByName(kButtonName);
    auto* button = o ? o->getComponent<Button>() : nullptr;
    if (!button || !button->interactable) return false;
    const glm::vec4 r = button->screenRect();
    // The middle of the rect, whose z and w are width and height: x 100 with width 200 gives 200.
    pressAt_ = glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    pressFrame_ = 0;
    ++presses_;
    return true;
}

bool AdPlay::beforeFrame(bool lookAround) {
    InputFeed& feed = engine_.inputFeed();
    if (pressFrame_ == 0) {
        feed.mouseMove(pressAt_);
        feed.mouseButton(0, true);
        pressFrame_ = 1;
        return true;
    }
    if (pressFrame_ == 1) {
        feed.mouseButton(0, false);
        pressFrame_ = -1;
        return true;
    }
    if (!lookAround) return false;
    if (!engine_.scene().findByName(kOfferName)) {
        // With the offer gone, the next one gets its own wait and choice.
        offerSeenAt_ = -1.0;
        offerAnswered_ = false;
        return false;
    }
    const double now = engine_.time().unscaledTime();
    if (offerSeenAt_ < 0.0) offerSeenAt_ = now;
    if (offerAnswered_ || now - offerSeenAt_ < kReadSeconds) return false;
    // The choice is made once per offer, on what the death found.
    offerAnswered_ = true;
    if (!videoLoaded() || !pressVideoRevive()) return false;
    // pressFrame_ is now 0, so this call sends the press in the same frame.
    return beforeFrame();
}

}  // namespace wobble
