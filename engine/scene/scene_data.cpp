#include <memory>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/scene/blueprint.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template.h"
#include "engine/scene/template_library.h"

// The members of the core's Engine and Scene that deal in templates and
// scene files. They are declared with their classes, so game code asks the
// engine and the scene as before, and defined here, because only this layer
// knows what a template is: the core never includes it.

namespace wobble {

namespace {

// The scene-data layer's part of one engine.
class SceneData final : public EngineAddOn {
public:
    explicit SceneData(Engine& engine) : templates(engine), scenes(engine) {}

    void applySceneChange() override { scenes.applyPending(); }

    TemplateLibrary templates;
    SceneManager scenes;
};

SceneData& sceneData(Engine& engine, std::unique_ptr<EngineAddOn>& slot) {
    // Only this file fills the slot, so what is in it is always SceneData.
    if (!slot) slot = std::make_unique<SceneData>(engine);
    return static_cast<SceneData&>(*slot);
}

}  // namespace

TemplateLibrary& Engine::templates() { return sceneData(*this, sceneData_).templates; }

SceneManager& Engine::sceneManager() { return sceneData(*this, sceneData_).scenes; }

Ref<SceneObject> Scene::instantiate(const Template& tmpl, glm::vec3 position, glm::quat rotation) {
    if (!tmpl) return {};
    return tmpl.get()->instantiateRoot(*this, position, rotation);
}

}  // namespace wobble
