/*
 * Counts how long the menu has been visible and asks the AdsManager for a banner once per showing.
 */
#include "game/ads/banner_slot.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/scene/registry.h"
#include "game/ads/ads_manager.h"

namespace wobble {

void BannerSlot::describe(Fields<BannerSlot>& f) {
    f.field("panel", &BannerSlot::panel);
    f.field("showAfter", &BannerSlot::showAfter);
}

void BannerSlot::onEnable() { shownFor_ = 0.0f; }

void BannerSlot::onFrame() {
    const bool menuShown = panel ? panel->activeInHierarchy() : true;
    if (!menuShown) {
        hide();
        shownFor_ = 0.0f;
        return;
    }
    if (showing_) return;
    // Real time: a paused menu still shows its banner.
    shownFor_ += time().unscaledDeltaTime();
    // The time keeps adding up while there is no manager, so a late one is asked on the first
    // frame it is found.
    if (shownFor_ < showAfter || !AdsManager::instance) return;
    AdsManager::instance->ShowBanner();
    showing_ = true;
}

void BannerSlot::onDisable() { hide(); }

void BannerSlot::hide() {
    // HideBanner goes out just when this slot asked for the banner before.
    if (!showing_) return;
    showing_ = false;
    if (AdsManager::instance) AdsManager::instance->HideBanner();
}

}  // namespace wobble
