/*
 * Fills the component registry with one entry per hazard or prop class, pairing a text name with
 * the type so that data holding only the name can lead to the right class.
 */
#include "game/hazards/hazards_module.h"

#include "engine/scene/registry.h"
#include "game/hazards/movers.h"
#include "game/hazards/props.h"

namespace wobble {

void registerHazardComponents() {
    registerComponent<RollerRotation>("RollerRotation");
    registerComponent<SwingerRotation>("SwingerRotation");
    registerComponent<SwingerHorizontal>("SwingerHorizontal");
    registerComponent<Pie>("Pie");
    registerComponent<TransformForward>("TransformForward");
    registerComponent<translate>("translate");
    // Rotate, Rotator and RotatorY are three separate classes with different motion, so a near
    // miss in the name selects the wrong behaviour.
    registerComponent<Rotate>("Rotate");
    registerComponent<Rotator>("Rotator");
    registerComponent<RotatorY>("RotatorY");
    registerComponent<CoinRotation>("CoinRotation");
    registerComponent<Positioner>("Positioner");
    registerComponent<ReTransform>("ReTransform");
    registerComponent<ReTransformHori>("ReTransformHori");
    registerComponent<Scaler>("Scaler");
    registerComponent<MaterialAnimator>("MaterialAnimator");
    registerComponent<SlicingBlades>("SlicingBlades");
    registerComponent<destroySelf>("destroySelf");
    registerComponent<DestroyCoins>("DestroyCoins");
    registerComponent<SelfAw>("SelfAw");
    // The types from here down add nothing to Component, so an object carrying one gets no
    // behaviour from it.
    registerComponent<localRotation>("localRotation");
    registerComponent<gameplay>("gameplay");
    registerComponent<poly>("poly");
    registerComponent<RendererScript>("RendererScript");
    registerComponent<JellyGenerator>("JellyGenerator");
    registerComponent<Jetpack>("Jetpack");
}

}  // namespace wobble
