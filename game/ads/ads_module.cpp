/*
 * Registers the four advertising components with the component registry, each under a name equal
 * to its class name.
 */
#include "game/ads/ads_module.h"

#include "engine/scene/registry.h"
#include "game/ads/ad_loader.h"
#include "game/ads/ads_manager.h"
#include "game/ads/banner_slot.h"

namespace wobble {

void registerAdsComponents() {
    registerComponent<AdsManager>("AdsManager");
    registerComponent<AdLoader>("AdLoader");
    registerComponent<AdsManagerCalls>("AdsManagerCalls");
    registerComponent<BannerSlot>("BannerSlot");
}

}  // namespace wobble
