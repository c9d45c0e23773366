#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <string_view>

#include "engine/core/ref.h"
#include "engine/core/sequence.h"

namespace wobble {

class Engine;
class Input;
class Log;
class Prefs;
class Random;
class Scene;
class SceneObject;
class Time;
class Transform;

// What a collision begin reports about the other side.
struct Collision {
    SceneObject* other = nullptr;  // valid for the duration of the callback
    std::string otherTag;
    glm::vec3 point{0.0f};
    glm::vec3 relativeVelocity{0.0f};
};

// Handle of a started sequence, for stopping it early.
struct SequenceId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

// A piece of behaviour on a scene object. See ARCHITECTURE.md for exactly
// when each hook runs.
class Component : public Lifetime {
public:
    Component() = default;
    ~Component() override = default;

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    // The defaults only note that this component has nothing to do there, so
    // the scene stops calling it. An override never calls them.
    virtual void onFrame() { noFrameWork_ = true; }
    virtual void onPhysics() { noPhysicsWork_ = true; }
    virtual void onCollisionBegin(const Collision&) {}
    virtual void onTriggerBegin(SceneObject&) {}
    virtual void onTriggerStay(SceneObject&) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Animation clips drive a component's value by property name ("color",
    // "alpha", "bend"...). Returns false if the component has no such property.
    virtual bool setAnimatedValue(std::string_view /*property*/, float /*value*/) { return false; }
    virtual bool setAnimatedColor(std::string_view /*property*/, glm::vec4 /*rgba*/) { return false; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object active in the hierarchy: the state in which
    // the component ticks and hears contacts.
    bool isActiveAndEnabled() const;

    SceneObject& object() const { return *object_; }
    // Asked by most ticks, many times: kept, rather than asked of the object.
    Transform& transform() const { return *transform_; }
    Scene& scene() const;
    Engine& engine() const;
    Time& time() const;
    Input& input() const;
    Random& random() const;
    Log& log() const;
    Prefs& prefs() const;

    template <class T>
    T* getComponent() const;

    // Runs the first step now; the rest belongs to this component's object.
    SequenceId startSequence(Sequence sequence);
    void stopSequence(SequenceId id);
    // Stops the sequences this component started.
    void stopAllSequences();

    // Calls fn after the given scaled seconds (0: at the end of this frame's
    // ticks), even if this component was disabled meanwhile.
    void invoke(std::function<void()> fn, float seconds);
    void invokeRepeating(std::function<void()> fn, float delay, float interval);
    // Calls an operation this type registered, by name (scene data binds
    // buttons and animation events this way).
    void invoke(std::string_view operation, float seconds);
    void cancelInvoke();
    bool isInvoking() const;

    // Runs a registered operation of this component now; false if the type
    // has none of that name.
    bool callOperation(std::string_view operation);

    const std::string& typeName() const { return typeName_; }
    uint64_t creationIndex() const { return creationIndex_; }
    bool started() const { return started_; }

private:
    friend class SceneObject;
    friend class Scene;
    friend class ComponentTypeCache;
    SceneObject* object_ = nullptr;
    Transform* transform_ = nullptr;  // its object's, which it never leaves
    std::string typeName_;
    uint64_t creationIndex_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enableNotified_ = false;  // onEnable sent and onDisable not yet
    bool destroyed_ = false;
    // Set by the default onFrame / onPhysics: a type that does not override
    // them is left out of that tick list from then on.
    bool noFrameWork_ = false;
    bool noPhysicsWork_ = false;
    int64_t frameSlot_ = -1;
    int64_t physicsSlot_ = -1;
    // Set when attached: the scene's number for the component's own (most
    // derived) type.
    int32_t dynamicType_ = -1;
    bool listedByType_ = false;  // in the scene's lists of active components by type
};

}  // namespace wobble
