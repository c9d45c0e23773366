#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/sequence.h"

namespace wobble {

class Engine;
class Blueprint;
struct Template;

// Every live scene object, the tick lists and the schedulers. Objects that
// survive scene loads live here too, marked persistent.
class Scene {
public:
    explicit Scene(Engine& engine);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // A new empty root object, live at once.
    SceneObject& createObject(std::string name);
    // The template's object tree as a new root object at a position.
    Ref<SceneObject> instantiate(const Template& tmpl, glm::vec3 position,
                                 glm::quat rotation = glm::quat(1, 0, 0, 0));
    // Destroys at the end of this frame (or after `delay` scaled seconds);
    // children go with their parent.
    void destroy(SceneObject& object, float delay = 0.0f);
    void destroy(Component& component);
    void dontDestroyOnLoad(SceneObject& object);
    // Frees an object that has left play for good, once nothing can tell:
    // the object must be an inactive (setActive(false)) root, not
    // persistent, and nothing may hold a Ref to it, to an object under it or
    // to any of their components. Then it is destroyed in this frame's
    // destruction step (its components, told onDisable when it left play,
    // hear onDestroy). While something still refers to it, it waits and is
    // looked at again a few objects per frame; an object that is active
    // again, has a parent or was destroyed meanwhile is simply dropped.
    // Release is for the road behind the camera: an endless run would
    // otherwise keep everything it ever placed.
    void release(SceneObject& object);
    // Off, release() does nothing: tests compare a run with and without it.
    void setReleaseEnabled(bool on) { releaseEnabled_ = on; }
    // Objects asked to be released that something still refers to.
    size_t releaseWaitingCount() const { return releaseWaiting_.size(); }
    // Objects freed by release since the scene was made.
    uint64_t releasedCount() const { return releasedCount_; }

    // Lookups see only objects active in the hierarchy.
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    SceneObject* findByName(std::string_view name) const;
    // The single live component of a type: on an active object, whether the
    // component itself is enabled or not.
    template <class T>
    T* findComponent() const {
        for (SceneObject* o : active_)
            if (o)
                if (auto* c = o->getComponent<T>()) return c;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents() const {
        std::vector<T*> out;
        for (SceneObject* o : active_)
            if (o)
                for (auto* c : o->getComponents<T>()) out.push_back(c);
        return out;
    }

    // Every live object, active or not, in the order they joined the scene.
    size_t objectCount() const { return objects_.size(); }
    size_t activeObjectCount() const;
    const std::list<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    // Root objects in creation order.
    std::vector<SceneObject*> roots() const;

    // Frame steps, called by Engine::frame in the fixed order.
    void runPendingStarts();
    void physicsTick();
    void frameTick();
    void runSchedulers();
    void runDestruction();

    // Destroys every object that is not persistent, now (scene unload).
    void unloadNonPersistent();
    // Destroys everything, now (shutdown).
    void clear();

    // Building objects in two phases: a loader creates a detached tree, and
    // goes live only when all of it was built without error.
    std::unique_ptr<SceneObject> makeDetached(std::string name);
    void adopt(std::vector<std::unique_ptr<SceneObject>> objects);
    // Runs onCreate for every component of the given objects, then enables.
    void bringToLife(const std::vector<SceneObject*>& objects);

    // Scheduler plumbing used by Component.
    SequenceId startSequence(Component& owner, Sequence sequence);
    void stopSequence(SequenceId id);
    void stopSequencesOf(const Component& owner);
    void addDelayedCall(Component& owner, std::function<void()> fn, float delay, float interval);
    void cancelDelayedCallsOf(const Component& owner);
    bool hasDelayedCalls(const Component& owner) const;

    // Lifecycle plumbing used by SceneObject and Component.
    void componentAttached(Component& c);
    void componentEnabledChanged(Component& c);
    void objectActiveChanged(SceneObject& o);
    void objectRetagged(SceneObject& o, const std::string& oldTag);

    uint64_t nextCreationIndex() { return ++creationCounter_; }

private:
    struct Task {
        uint64_t id;
        SceneObject* owner;
        std::shared_ptr<Liveness> ownerLife;
        const Component* starter;
        std::unique_ptr<SequenceTask> state;
        Sequence::Handle root;
        int64_t armedFrame = 0;
    };
    struct DelayedCall {
        SceneObject* owner;
        std::shared_ptr<Liveness> ownerLife;
        const Component* starter;
        std::function<void()> fn;
        double due;
        float interval;  // < 0: once
        bool cancelled = false;
    };
    struct TimedDestroy {
        Ref<SceneObject> object;
        double due;
    };
    // Not a Ref: a Ref would itself keep the object from release.
    struct Releasing {
        SceneObject* object;
        std::weak_ptr<Liveness> life;
    };
    enum class ReleaseOutcome { Dropped, Released, Waiting };

    void resume(Task& task);
    void endSequencesOf(const SceneObject& o);
    void destroyTask(Task& task);
    void notifyEnableState(Component& c);
    void addTicking(Component& c);
    void removeTicking(Component& c);
    void compactTicking();
    void destroyNow(SceneObject& o);
    static void collectSubtree(SceneObject& o, std::vector<SceneObject*>& out);
    void eraseDead();
    void drainDestroyQueue();
    void runReleases();
    ReleaseOutcome tryRelease(const Releasing& r);
    bool referencedFromOutside(SceneObject& root) const;
    void addToObjects(std::unique_ptr<SceneObject> o);
    void addToTag(SceneObject& o);
    void removeFromTag(SceneObject& o, std::string_view tag);

    Engine* engine_;
    std::string name_;
    std::list<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> dead_;  // destroyed, waiting to be erased
    std::vector<SceneObject*> active_;  // holes are nullptr
    size_t activeHoles_ = 0;
    // Active objects by tag, in activation order: tag lookups run every
    // frame and must not walk the whole scene.
    std::map<std::string, std::vector<SceneObject*>, std::less<>> byTag_;
    std::vector<Component*> ticking_;   // creation order; holes are nullptr
    size_t tickingHoles_ = 0;
    bool tickingUnsorted_ = false;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::vector<DelayedCall> delayed_;
    std::vector<DelayedCall> delayedAdded_;
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Ref<SceneObject>> componentSweep_;
    std::vector<Releasing> releaseAsked_;     // this frame
    std::deque<Releasing> releaseWaiting_;    // still referred to
    uint64_t releasedCount_ = 0;
    bool releaseEnabled_ = true;
    uint64_t creationCounter_ = 0;
    uint64_t nextTaskId_ = 0;
    bool runningSchedulers_ = false;
    int tickDepth_ = 0;
};

}  // namespace wobble
