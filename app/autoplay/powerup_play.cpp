#include "app/autoplay/powerup_play.h"

#include <cctype>
#include <string>

#include "app/autoplay/autoplay.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/storage/prefs_store.h"

namespace wobble {

namespace {

constexpr int kTapFinger = 5;

// The revive button is the one that calls Revive; its price is the number
// printed on it.
Button* reviveButton(Scene& scene) {
    for (Button* b : scene.findComponents<Button>())
        if (b->operation == "Revive" && b->isActiveAndEnabled() && b->interactable) return b;
    return nullptr;
}

int32_t priceOn(const Button& button) {
    for (const Text* t : button.object().getComponentsInChildren<Text>()) {
        const std::string& s = t->getText();
        if (s.empty() || s.size() > 9) continue;
        bool digits = true;
        for (char c : s) digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (digits) return std::stoi(s);
    }
    return 1;
}

}  // namespace

PowerUpPlay::PowerUpPlay(Engine& engine, bool lapses) : engine_(engine), lapses_(lapses) {}

int32_t PowerUpPlay::storedInt(const char* key) const {
    return engine_.hasPrefs() ? engine_.prefs().getInt(key, 0) : 0;
}

bool PowerUpPlay::shieldUp() const {
    const SceneObject* bubble = engine_.scene().findWithTag("Shield");
    const auto* look = bubble ? bubble->getComponent<MeshRenderer>() : nullptr;
    return look && look->enabled();
}

glm::vec2 PowerUpPlay::tapPoint() const {
    glm::vec2 screen(540.0f, 1170.0f);
    if (const auto* canvas = engine_.scene().findComponent<Canvas>()) screen = canvas->screenSize();
    // Where the swipes start too: no control sits there during a run.
    return {screen.x * 0.5f, screen.y * 0.32f};
}

void PowerUpPlay::stepTap(InputFeed& feed) {
    const glm::vec2 p = tapPoint();
    // Down, up, down, up on four frames: the second touch begins well
    // inside the double-tap time, on the same spot.
    if (tapFrame_ == 0 || tapFrame_ == 2)
        feed.touchDown(kTapFinger, p);
    else
        feed.touchUp(kTapFinger, p);
    if (++tapFrame_ >= 4) tapFrame_ = -1;
}

bool PowerUpPlay::reviveOfferStep() {
    Button* button = reviveButton(engine_.scene());
    if (!button) {
        offerSeenAt_ = -1.0;
        offerAnswered_ = false;
        return false;
    }
    // A slip that cost a life ends the lapse; the next one comes a whole
    // interval after the offer, so a revived jelly gets its chance first.
    lapseEndsAt_ = -1.0;
    nextLapseAt_ = engine_.time().time() + kLapseEvery;
    if (offerAnswered_ || engine_.time().timeScale() <= 0.0f) return false;
    const double now = engine_.time().unscaledTime();
    if (offerSeenAt_ < 0.0) offerSeenAt_ = now;
    if (now - offerSeenAt_ < kReviveReadSeconds) return false;
    offerAnswered_ = true;
    // A balance only equal to the price is refused; then the offer is let go.
    if (storedInt("Jellies") <= priceOn(*button)) return false;
    const glm::vec4 r = button->screenRect();
    pressAt_ = glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    pressFrame_ = 0;
    ++revivePresses_;
    return true;
}

bool PowerUpPlay::lookingAway() {
    if (!lapses_) return false;
    const double now = engine_.time().time();
    if (lapseEndsAt_ < 0.0 && now >= nextLapseAt_) lapseEndsAt_ = now + kLapseSeconds;
    if (lapseEndsAt_ < 0.0) return false;
    if (now < lapseEndsAt_) return true;
    lapseEndsAt_ = -1.0;
    nextLapseAt_ = now + kLapseEvery;
    return false;
}

bool PowerUpPlay::beforeFrame(bool lookAround) {
    InputFeed& feed = engine_.inputFeed();
    if (tapFrame_ >= 0) {
        stepTap(feed);
        return true;
    }
    if (pressFrame_ < 0 && (!lookAround || !reviveOfferStep())) return lookingAway();
    // Press on one frame and release on the next, as a finger would.
    if (pressFrame_ == 0) {
        feed.mouseMove(pressAt_);
        feed.mouseButton(0, true);
        pressFrame_ = 1;
    } else {
        feed.mouseButton(0, false);
        pressFrame_ = -1;
    }
    return true;
}

bool PowerUpPlay::afterDecision(const RoadView& view, const RoadDecision& decision) {
    if (shieldUp() || storedInt("ShieldCount") <= 0) return false;
    const float speed = view.speed > 1.0f ? view.speed : 1.0f;
    const float halfWidth = (view.jellyMax.x - view.jellyMin.x) * 0.5f + 0.05f;
    const float nowX = (view.jellyMin.x + view.jellyMax.x) * 0.5f;
    const float laneX = LanePlanner::kLaneX[decision.lane < 0 ? 0 : decision.lane > 2 ? 2 : decision.lane];
    // Where it is heading, and, for the next moments, where it still is.
    auto blocked = [&](float x, float seconds) {
        for (const RoadObstacle& o : view.obstacles) {
            if (o.jumpable) continue;
            if (o.max.x < x - halfWidth || o.min.x > x + halfWidth) continue;
            if (o.max.z < view.jellyMin.z) continue;
            if (o.min.z - view.jellyMax.z < speed * seconds) return true;
        }
        return false;
    };
    if (!blocked(laneX, kNoWayOutSeconds) && !blocked(nowX, kNoWayOutSeconds * 0.5f)) return false;
    tapFrame_ = 0;
    stepTap(engine_.inputFeed());
    ++shieldTaps_;
    return true;
}

}  // namespace wobble
