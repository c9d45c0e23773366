/*
 * Registers the presentation components by calling the two group functions.
 */
#include "engine/present/present_module.h"

namespace wobble {

void registerPresentComponents() {
    registerRenderUiComponents();
    registerAudioAnimEffectsComponents();
}

}  // namespace wobble
