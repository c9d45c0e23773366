#pragma once

namespace wobble {
// Makes the moving hazards and props loadable from scene data.
void registerHazardComponents();
}  // namespace wobble
