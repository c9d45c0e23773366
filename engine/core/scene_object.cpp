#include "engine/core/scene_object.h"

#include <utility>

#include "engine/core/component_types.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace wobble {

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), typeCache_(&scene.componentTypeCache()), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
    markDead();
    for (auto& c : components_) c->markDead();
}

void SceneObject::setName(std::string name) {
    if (name == name_) return;
    std::string old = std::exchange(name_, std::move(name));
    if (activeInHierarchy_) scene_->objectRenamed(*this, old);
}

void SceneObject::setTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::exchange(tag_, std::move(tag));
    if (activeInHierarchy_) scene_->objectRetagged(*this, old);
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const Transform* p = transform_.parent();
    refreshHierarchyActive(p ? p->object().activeInHierarchy() : true);
}

void SceneObject::refreshHierarchyActive(bool parentActive) {
    const bool now = live_ && !destroyRequested_ && parentActive && activeSelf_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        scene_->objectActiveChanged(*this);
    }
    // Copy: a handler may re-parent children.
    auto children = transform_.children();
    for (Transform* child : children) child->object().refreshHierarchyActive(activeInHierarchy_);
}

Component* SceneObject::attach(std::unique_ptr<Component> component, std::string typeName) {
    Component* raw = component.get();
    raw->object_ = this;
    raw->dynamicType_ = typeCache_->idOf(typeid(*raw));
    const ComponentTypes* types = ComponentTypes::installed();
    if (const std::string* registered = types ? types->nameOf(typeid(*raw)) : nullptr)
        raw->typeName_ = *registered;
    else
        raw->typeName_ = std::move(typeName);
    raw->creationIndex_ = scene_->nextCreationIndex();
    components_.push_back(std::move(component));
    treeChanged();
    if (live_) scene_->componentAttached(*raw);
    return raw;
}

SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (Transform* child : at->transform_.children())
            if (child->object().name() == part) {
                next = &child->object();
                break;
            }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

}  // namespace wobble
