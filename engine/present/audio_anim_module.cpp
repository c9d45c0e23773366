/*
 * Registers the sound, animation and effect component types in one call, each under a string
 * spelled like its class.
 */
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/present_module.h"
#include "engine/scene/registry.h"

namespace wobble {

void registerAudioAnimEffectsComponents() {
    // Animation tracks and events refer to components by type name, so these strings need to stay
    // stable.
    registerComponent<AudioSource>("AudioSource");
    registerComponent<Animator>("Animator");
    registerComponent<ParticleEmitter>("ParticleEmitter");
    registerComponent<TrailRenderer>("TrailRenderer");
    registerComponent<CameraShake>("CameraShake");
    registerComponent<Fracture>("Fracture");
    registerComponent<EffectSpawner>("EffectSpawner");
}

}  // namespace wobble
