/*
 * Passes scene-bound operations on to whichever AdsManager the static instance pointer holds at
 * the moment of the call. The four reward operations share one helper, while the banner and
 * interstitial ones forward directly. With no live manager they do nothing.
 */
#include "game/ads/ad_loader.h"

#include "engine/scene/registry.h"
#include "game/ads/ads_manager.h"

namespace wobble {

void AdLoader::describe(Fields<AdLoader>& f) {
    f.operation("GiveShield", &AdLoader::GiveShield);
    f.operation("GiveJellies", &AdLoader::GiveJellies);
    f.operation("DoubleCoins", &AdLoader::DoubleCoins);
    f.operation("Revive", &AdLoader::Revive);
}

namespace {
// The flag goes up before the video is requested, since OnRewardedVideoComplete pays the flags it
// finds raised. Without a manager no flag is set, so nothing is left pending.
void ask(bool AdsManager::*grant) {
    AdsManager* m = AdsManager::instance;
    if (!m) return;
    m->*grant = true;
    m->ShowRewardedvideo();
}
}  // namespace

void AdLoader::GiveShield() { ask(&AdsManager::giveShield); }
void AdLoader::GiveJellies() { ask(&AdsManager::giveJelly); }
void AdLoader::DoubleCoins() { ask(&AdsManager::giveDoubleCoins); }
void AdLoader::Revive() { ask(&AdsManager::revivePlayer); }

void AdsManagerCalls::describe(Fields<AdsManagerCalls>& f) {
    f.operation("ShowBanner", &AdsManagerCalls::ShowBanner);
    f.operation("HideBanner", &AdsManagerCalls::HideBanner);
    f.operation("ShowInterstitial", &AdsManagerCalls::ShowInterstitial);
}

void AdsManagerCalls::ShowBanner() {
    if (AdsManager::instance) AdsManager::instance->ShowBanner();
}
void AdsManagerCalls::HideBanner() {
    if (AdsManager::instance) AdsManager::instance->HideBanner();
}
void AdsManagerCalls::ShowInterstitial() {
    if (AdsManager::instance) AdsManager::instance->ShowInterstitial();
}

}  // namespace wobble
