#pragma once

namespace wobble {

void registerAdsComponents();

}  // namespace wobble
