#include "app/autoplay/menu_play.h"

#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"

namespace wobble {

namespace {
// Frames to leave between two clicks, so a panel has opened or closed and
// its labels are rewritten before the next look.
constexpr int32_t kSettleFrames = 20;
// No upgrade in the shop costs less; below it a visit only opens and closes.
constexpr int32_t kCheapestUpgrade = 500;
}  // namespace

Button* MenuPlay::visible(std::string_view name) const {
    SceneObject* o = engine_.scene().findByName(name);
    if (!o) return nullptr;
    Button* b = o->getComponent<Button>();
    return b && b->isActiveAndEnabled() && b->interactable ? b : nullptr;
}

int32_t MenuPlay::number(std::string_view label) const {
    const SceneObject* o = engine_.scene().findByName(label);
    const Text* t = o ? o->getComponent<Text>() : nullptr;
    if (!t || t->text.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(t->text.c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int32_t>(v) : -1;
}

bool MenuPlay::click(std::string_view name) {
    Button* b = visible(name);
    if (!b) return false;
    const glm::vec4 r = b->screenRect();
    at_ = glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    InputFeed& feed = engine_.inputFeed();
    feed.mouseMove(at_);
    feed.mouseButton(0, true);
    releasePending_ = true;
    waitFrames_ = kSettleFrames;
    return true;
}

bool MenuPlay::inShop() {
    if (!visible("Shop Close Button")) return false;
    shopSeenThisVisit_ = true;
    if (click("Not Enough OK")) return true;
    if (!visible("Booster Buy Button")) return click("Boosts Tab");
    const int32_t coins = number("Coins Total Text");
    const int32_t booster = number("Booster Price");
    const int32_t magnet = number("Magnet Price");
    // "Max" reads as no price: that upgrade is done.
    if (booster > 0 && coins >= booster) return click("Booster Buy Button");
    if (magnet > 0 && coins >= magnet) return click("Magnet Buy Button");
    return click("Shop Close Button");
}

bool MenuPlay::atGameOver() {
    if (!visible("Play Again Button")) return false;
    ++gameOvers_;
    // The game over card shows the stored coins under the run's own.
    if (number("Total Coins Text") >= kCheapestUpgrade && click("Shop Button")) return true;
    // Otherwise through the menu, with now and then a straight restart.
    if (gameOvers_ % 3 == 0 && click("Play Again Button")) return true;
    return click("Menu Button");
}

bool MenuPlay::beforeFrame(bool lookAround) {
    InputFeed& feed = engine_.inputFeed();
    if (releasePending_) {
        feed.mouseMove(at_);
        feed.mouseButton(0, false);
        releasePending_ = false;
        return true;
    }
    if (waitFrames_ > 0) {
        --waitFrames_;
        return engine_.scene().findWithTag("Player") == nullptr;
    }
    if (!lookAround) return false;
    // The lost-progress notice, the consent and the quit question sit over
    // everything else, the notice over the consent.
    if (click("Store Notice OK Button") || click("Accept Button") || click("Quit No Button")) return true;
    if (inShop()) return true;
    if (atGameOver()) return true;
    if (visible("Play Button")) {
        if (click("Free Reward Button")) return true;
        if (!shopSeenThisVisit_ && number("Coins Total Text") >= kCheapestUpgrade && click("Shop Button")) return true;
        shopSeenThisVisit_ = false;
        return click("Play Button");
    }
    return engine_.scene().findWithTag("Player") == nullptr;
}

}  // namespace wobble
