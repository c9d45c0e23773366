#pragma once

namespace wobble {
// Makes every game component loadable from scene data.
void registerGameComponents();
}  // namespace wobble
