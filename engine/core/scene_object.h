#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/component_type_cache.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"

namespace wobble {

class Scene;

class SceneObject : public Lifetime {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    uint64_t creationIndex() const { return creationIndex_; }
    // Larger for an object that became active in the hierarchy later.
    uint64_t activationOrder() const { return activationOrder_; }
    bool destroyRequested() const { return destroyRequested_; }

    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c), defaultTypeName<T>());
        return raw;
    }
    Component* attach(std::unique_ptr<Component> component, std::string typeName);
    // Room for this many components in all, for a builder that knows.
    void reserveComponents(size_t count) { components_.reserve(count); }

    template <class T>
    T* getComponent() const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (T* t = typeCache_->as<T>(*c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        appendComponents(out);
        return out;
    }
    // getComponents without a vector of its own.
    template <class T>
    void appendComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (T* t = typeCache_->as<T>(*c)) out.push_back(t);
    }
    // Depth first, this object first; inactive objects are skipped unless asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (auto* t = child->object().getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->object().getComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Finds a descendant by name ("a/b" walks a path).
    SceneObject* findChild(std::string_view path) const;

    // Kept across scene loads (only for root objects).
    bool persistent() const { return persistent_; }

private:
    friend class Scene;
    friend class Component;
    friend class Transform;

    template <class T>
    static std::string defaultTypeName() {
        return typeid(T).name();
    }
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        appendComponents(out);
        for (Transform* child : transform_.children())
            child->object().collectInChildren<T>(out, includeInactive);
    }
    void refreshHierarchyActive(bool parentActive);
    // Marks the tree this object is in as changed: an object joined or
    // left it, or a component was attached to or removed from one of its
    // objects.
    void treeChanged() { ++transform_.root()->object().treeVersion_; }

    Scene* scene_;
    ComponentTypeCache* typeCache_;  // the scene's
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t creationIndex_ = 0;
    uint64_t activationOrder_ = 0;  // when it last became active in the hierarchy
    int64_t activeSlot_ = -1;
    int64_t tagSlot_ = -1;
    // The scene's lists of active objects under its tag and under its name
    // that it is in while active: leaving them then needs no look-up.
    std::vector<SceneObject*>* tagBucket_ = nullptr;
    std::vector<SceneObject*>* nameBucket_ = nullptr;
    // Whether a sequence or delayed call ever belonged to it: if none did,
    // there is none to end when it leaves play.
    bool hadSchedules_ = false;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool live_ = false;  // part of the scene (false while being built)
    bool destroyRequested_ = false;
    bool persistent_ = false;
    bool comingToLife_ = false;  // among the objects Scene::bringToLife is given
    // Its place in the scene's list of objects, for erasing it in O(1).
    std::list<std::unique_ptr<SceneObject>>::iterator objectsSlot_;
    bool inObjects_ = false;
    bool releaseQueued_ = false;  // asked to be released and not yet decided
    uint64_t treeVersion_ = 0;    // a root's: moves with every treeChanged() in its tree
};

template <class T>
T* Component::getComponent() const {
    return object_->getComponent<T>();
}

}  // namespace wobble
