#pragma once

namespace wobble {
// Makes the economy's counters, the sound settings and the run overlays
// loadable from scene data.
void registerEconomyAndUiComponents();
}  // namespace wobble
