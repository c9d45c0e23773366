/*
 * Holds an object's name, tag, active state and components, and tells the scene about changes its
 * lookup lists depend on. Each setter stores the new value before notifying the scene, passing the
 * old one for names and tags. Activity flows down from parent to children, while attached
 * components reach the scene at once only if the object is already live.
 */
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
    // The scene lists only active objects by name, so an inactive one has no entry to move.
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
    // A root counts as having an active parent.
    refreshHierarchyActive(p ? p->object().activeInHierarchy() : true);
}

void SceneObject::refreshHierarchyActive(bool parentActive) {
    const bool now = live_ && !destroyRequested_ && parentActive && activeSelf_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        scene_->objectActiveChanged(*this);
    }
    // The children as they are now, on the scene's kept stack: a handler may
    // re-parent them while they are walked.
    const std::vector<Transform*>& children = transform_.children();
    if (children.empty()) return;
    std::vector<Transform*>& stack = scene_->refreshStack_;
    const size_t first = stack.size();
    stack.insert(stack.end(), children.begin(), children.end());
    const size_t end = stack.size();
    // Nested calls push onto this same stack and may reallocate it, hence indices rather than
    // iterators. With three children at 0 to 2, a child's own two use 3 and 4, then are cut off
    // again.
    for (size_t i = first; i < end; ++i) stack[i]->object().refreshHierarchyActive(activeInHierarchy_);
    stack.resize(first);
}

Component* SceneObject::attach(std::unique_ptr<Component> component, std::string typeName) {
    Component* raw = component.get();
    raw->object_ = this;
    raw->dynamicType_ = typeCache_->idOf(typeid(*raw));
    if (const std::string* registered = scene_->registeredNameOf(*raw))
        raw->typeName_ = *registered;
    else
        raw->typeName_ = std::move(typeName);
    raw->creationIndex_ = scene_->nextCreationIndex();
    components_.push_back(std::move(component));
    treeChanged();
    // On an object still being built, components wait for Scene::bringToLife.
    if (live_) scene_->componentAttached(*raw);
    return raw;
}

SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        // For "a/b", part is "a" and path becomes "b". The first child with a matching name is
        // taken without backtracking, and an empty path yields this object.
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
