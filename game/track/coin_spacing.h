#pragma once

#include "engine/core/ref.h"

namespace wobble {

class Scene;
class SceneObject;

// The width of a drawn coin: two coins whose centres are nearer than this
// read as one sunk into the other.
constexpr float kCoinWidth = 0.62f;

// Coin rows from different templates share the road (a jump arc beside the
// end of a lane line): the coins of `placed` that would stand within
// `apart` of a coin already on the road are left out, so the coins there
// first keep their places. A template's own layout is never thinned.
void leaveOutCrowdedCoins(Scene& scene, const Ref<SceneObject>& placed, float apart = kCoinWidth);

}  // namespace wobble
