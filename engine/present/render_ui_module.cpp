/*
 * Ties the render and UI component types to the names that scene data uses for them. The string
 * stands apart from the C++ class name, so a class can be renamed without touching scenes while
 * its string stays.
 */
#include "engine/present/present_module.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/present/ui_cover.h"
#include "engine/scene/registry.h"

namespace wobble {

void registerRenderUiComponents() {
    registerComponent<MeshRenderer>("MeshRenderer");
    registerComponent<Camera>("Camera");
    registerComponent<DirectionalLight>("DirectionalLight");
    registerComponent<RenderSettings>("RenderSettings");
    registerComponent<Canvas>("Canvas");
    registerComponent<UIElement>("UIElement");
    registerComponent<Text>("Text");
    registerComponent<Image>("Image");
    registerComponent<Button>("Button");
    registerComponent<Slider>("Slider");
    registerComponent<EventSystem>("EventSystem");
    registerComponent<HideUnderCards>("HideUnderCards");
}

}  // namespace wobble
