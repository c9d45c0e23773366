#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/component_types.h"
#include "engine/core/scene_object.h"
#include "engine/core/sequence.h"
#include "engine/core/string_hash.h"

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
    // The same objects without a copy, for the many look-ups a frame makes.
    // The view holds until an object is activated, deactivated or retagged,
    // so nothing may do that while it is walked.
    std::span<SceneObject* const> withTag(std::string_view tag) const;
    SceneObject* findByName(std::string_view name) const;
    // The single live component of a type: on an active object, whether the
    // component itself is enabled or not.
    // Both answer from lists of the active components of each type, in the
    // order a walk over the active objects (and each one's components)
    // would meet them.
    template <class T>
    T* findComponent() const {
        const TypedEntry* first = nullptr;
        for (int32_t type : typesMatching<T>()) {
            const TypedEntry* front = activeByType_[static_cast<size_t>(type)].front();
            if (front && (!first || front->before(*first))) first = front;
        }
        return first ? typeCache_.as<T>(*first->component) : nullptr;
    }
    template <class T>
    std::vector<T*> findComponents() const {
        std::vector<T*> out;
        const std::vector<int32_t>& types = typesMatching<T>();
        size_t lists = 0;
        const TypedList* only = nullptr;
        for (int32_t type : types)
            if (const TypedList& list = activeByType_[static_cast<size_t>(type)]; list.live > 0) {
                ++lists;
                only = &list;
            }
        if (lists == 1) {
            out.reserve(only->live);
            for (size_t i = only->head; i < only->entries.size(); ++i)
                if (Component* c = only->entries[i].component) out.push_back(typeCache_.as<T>(*c));
            return out;
        }
        if (lists == 0) return out;
        std::vector<TypedEntry> merged;
        for (int32_t type : types)
            for (const TypedEntry& e : activeByType_[static_cast<size_t>(type)].entries)
                if (e.component) merged.push_back(e);
        std::sort(merged.begin(), merged.end(), [](const TypedEntry& a, const TypedEntry& b) { return a.before(b); });
        out.reserve(merged.size());
        for (const TypedEntry& e : merged) out.push_back(typeCache_.as<T>(*e.component));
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
    void objectRenamed(SceneObject& o, const std::string& oldName);

    uint64_t nextCreationIndex() { return ++creationCounter_; }
    ComponentTypeCache& componentTypeCache() { return typeCache_; }

private:
    friend class SceneObject;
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
        // A share the last look found held, in a tree without registered
        // reference fields, with what its own shares are and what the tree
        // and the types were then: safe to read while neither has changed.
        const std::shared_ptr<Liveness>* witness = nullptr;
        long witnessOwn = 0;
        uint64_t witnessTree = 0;  // the root's treeVersion_
        const ComponentTypes* witnessTypes = nullptr;
        uint64_t witnessTypesGeneration = 0;
    };
    struct HeldShare {
        const std::shared_ptr<Liveness>* share;
        long own;
        long extra;  // shares beyond its own not yet accounted for
    };
    enum class ReleaseOutcome { Dropped, Released, Waiting };
    // An active component in the lists by type, with where a walk over the
    // active objects meets it.
    struct TypedEntry {
        uint64_t activation;  // its object's activationOrder_
        uint64_t creation;    // its own creation index
        Component* component;
        bool before(const TypedEntry& o) const {
            return activation != o.activation ? activation < o.activation : creation < o.creation;
        }
    };
    // The active components of one type in walk order. Objects leave play
    // oldest first all the time (the road behind the camera), so an entry
    // that leaves is only blanked: erasing it would move the whole list.
    // Blanks keep their keys, so the list stays sorted for the searches,
    // and are swept out once they are the greater part.
    struct TypedList {
        std::vector<TypedEntry> entries;
        size_t head = 0;  // entries before it are all blank
        size_t live = 0;
        const TypedEntry* front() const { return live > 0 ? &entries[head] : nullptr; }
    };
    // For one type looked up: the component types known to be one, and the
    // types not yet asked about (none of theirs has been active since).
    struct TypeQuery {
        std::vector<int32_t> matching;
        std::vector<int32_t> undecided;
        size_t typesSeen = 0;
    };

    template <class T>
    const std::vector<int32_t>& typesMatching() const {
        const auto q = static_cast<size_t>(componentQueryId<T>());
        if (q >= typeQueries_.size()) typeQueries_.resize(q + 1);
        TypeQuery& query = typeQueries_[q];
        const size_t known = activeByType_.size();
        for (; query.typesSeen < known; ++query.typesSeen) query.undecided.push_back(static_cast<int32_t>(query.typesSeen));
        // Asked of one active component of the type: the answer holds for
        // every component of that type.
        std::erase_if(query.undecided, [&](int32_t type) {
            const TypedEntry* front = activeByType_[static_cast<size_t>(type)].front();
            if (!front) return false;
            if (typeCache_.as<T>(*front->component)) query.matching.push_back(type);
            return true;
        });
        return query.matching;
    }
    void listByType(Component& c);
    void unlistByType(Component& c);

    void resume(Task& task);
    void endSequencesOf(const SceneObject& o);
    void destroyTask(Task& task);
    void notifyEnableState(Component& c);
    // The components that tick, one list for frames and one for physics
    // steps, each in creation order with holes as nullptr: the started,
    // enabled components on active objects.
    struct TickList {
        std::vector<Component*> items;
        size_t holes = 0;
        bool unsorted = false;
        uint64_t lastAdded = 0;  // creation index of the last one added
        void add(Component& c, int64_t Component::*slot);
        void remove(Component& c, int64_t Component::*slot);
        void compact(int64_t Component::*slot);
    };
    void addTicking(Component& c);
    void removeTicking(Component& c);
    void compactTicking();
    void destroyNow(SceneObject& o);
    static void collectSubtree(SceneObject& o, std::vector<SceneObject*>& out);
    void eraseDead();
    void drainDestroyQueue();
    void runReleases();
    ReleaseOutcome tryRelease(Releasing& r);
    bool referencedFromOutside(SceneObject& root, Releasing& r);
    // The registered reference fields of a component's type, asked of the
    // types once per type rather than once per component looked at.
    const ComponentTypes::RefFields* refFieldsOf(const ComponentTypes& types, const Component& c);
    // The name the installed types know a component's type by, or null;
    // asked of the types once per type, since every spawn asks it.
    const std::string* registeredNameOf(const Component& c);
    void addToObjects(std::unique_ptr<SceneObject> o);
    void addToTag(SceneObject& o);
    void removeFromTag(SceneObject& o, std::string_view tag);
    void addToName(SceneObject& o);
    void removeFromName(SceneObject& o, std::string_view name);

    Engine* engine_;
    std::string name_;
    std::list<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> dead_;  // destroyed, waiting to be erased
    std::vector<SceneObject*> active_;  // holes are nullptr
    size_t activeHoles_ = 0;
    // Active objects by tag, in activation order: tag lookups run every
    // frame and must not walk the whole scene.
    StringMap<std::vector<SceneObject*>> byTag_;
    // Active objects by name, in activation order (the order of active_):
    // the first is the one a walk over active_ would find.
    StringMap<std::vector<SceneObject*>> byName_;
    mutable ComponentTypeCache typeCache_;
    // Active, not destroyed components by their own type (ComponentTypeCache's
    // numbers), each list in walk order.
    std::vector<TypedList> activeByType_;
    mutable std::vector<TypeQuery> typeQueries_;
    uint64_t activationCounter_ = 0;
    TickList frameTicking_;
    TickList physicsTicking_;
    std::vector<Ref<Component>> pendingStart_;
    // The storage of queues drained each frame, kept between the passes.
    std::vector<Ref<Component>> pendingStartSpare_;
    std::vector<SceneObject*> deadSpare_;
    std::vector<SceneObject*> destroyQueueSpare_;
    std::vector<Releasing> releaseAskedSpare_;
    // The trees being destroyed, innermost destruction last.
    std::vector<SceneObject*> doomedStack_;
    // The children of the objects whose activity is being refreshed,
    // innermost last: a handler may re-parent them meanwhile.
    std::vector<Transform*> refreshStack_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::vector<DelayedCall> delayed_;
    std::vector<DelayedCall> delayedAdded_;
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Ref<SceneObject>> componentSweep_;
    std::vector<Releasing> releaseAsked_;     // this frame
    std::deque<Releasing> releaseWaiting_;    // still referred to
    // Kept between release checks so a check allocates nothing.
    std::vector<SceneObject*> releaseTree_;
    std::vector<HeldShare> releaseHeld_;
    // A registry's answer for each of the scene's component types, asked
    // once per type and forgotten as soon as another registry, or a changed
    // one, is asked. A component without a type number is asked every time.
    template <class T>
    class AnswerByType {
    public:
        template <class Ask>
        const T* of(const ComponentTypes& types, int32_t typeNumber, Ask ask) {
            if (&types != from_ || types.generation() != generation_) {
                from_ = &types;
                generation_ = types.generation();
                known_.clear();
            }
            if (typeNumber < 0) return ask();
            const auto type = static_cast<size_t>(typeNumber);
            if (type >= known_.size()) known_.resize(type + 1);
            Known& known = known_[type];
            if (!known.asked) {
                known.asked = true;
                known.answer = ask();
            }
            return known.answer;
        }

    private:
        struct Known {
            bool asked = false;
            const T* answer = nullptr;
        };
        std::vector<Known> known_;  // by the scene's type number
        const ComponentTypes* from_ = nullptr;
        uint64_t generation_ = 0;
    };
    AnswerByType<ComponentTypes::RefFields> refFieldsByType_;
    AnswerByType<std::string> namesByType_;
    uint64_t releasedCount_ = 0;
    bool releaseEnabled_ = true;
    uint64_t creationCounter_ = 0;
    uint64_t nextTaskId_ = 0;
    bool runningSchedulers_ = false;
    int tickDepth_ = 0;
};

}  // namespace wobble
