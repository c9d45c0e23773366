#include "engine/core/scene.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/core/component_types.h"
#include "engine/core/engine.h"

namespace wobble {

namespace {
// Waits compare clocks that are sums of float frame times; a little slack
// keeps a 0.1 s wait at 60 frames per second from ending a frame late.
constexpr double kTimeSlack = 1e-6;
// Objects waiting for release that are looked at again per frame: enough to
// keep up with the road, few enough that a frame's cost does not depend on
// how many wait.
constexpr size_t kReleaseChecksPerFrame = 4;

// Takes the items queued in `queue` for a pass over them, leaving `queue`
// empty but holding the storage the last pass gave back: queues that fill
// and empty every frame then allocate nothing once they have grown. A pass
// started inside another (a handler draining the same queue) takes fresh
// storage, so the outer one's items are never touched.
template <class T>
std::vector<T> takeQueued(std::vector<T>& queue, std::vector<T>& spare) {
    std::vector<T> batch = std::move(spare);
    spare = {};
    batch.swap(queue);
    return batch;
}

// Ends a pass begun by takeQueued: its items go, its storage is kept.
template <class T>
void giveBack(std::vector<T>& batch, std::vector<T>& spare) {
    batch.clear();
    if (batch.capacity() > spare.capacity()) spare = std::move(batch);
}
}  // namespace

Scene::Scene(Engine& engine) : engine_(&engine) {}

Scene::~Scene() { clear(); }

SceneObject& Scene::createObject(std::string name) {
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *obj;
    ref.creationIndex_ = nextCreationIndex();
    ref.live_ = true;
    addToObjects(std::move(obj));
    ref.refreshHierarchyActive(true);
    return ref;
}

std::unique_ptr<SceneObject> Scene::makeDetached(std::string name) {
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    obj->creationIndex_ = nextCreationIndex();
    return obj;
}

void Scene::addToObjects(std::unique_ptr<SceneObject> o) {
    SceneObject& ref = *o;
    objects_.push_back(std::move(o));
    ref.objectsSlot_ = std::prev(objects_.end());
    ref.inObjects_ = true;
}

void Scene::adopt(std::vector<std::unique_ptr<SceneObject>> objects) {
    for (auto& o : objects) addToObjects(std::move(o));
}

void Scene::bringToLife(const std::vector<SceneObject*>& objects) {
    for (SceneObject* o : objects) {
        o->live_ = true;
        o->comingToLife_ = true;
    }
    // Objects join the active lists first, so onCreate can already find
    // them by tag or type and start sequences; components are told nothing
    // yet, since none of them is created. Each tree is refreshed from its
    // top, the objects whose parent is not among those coming to life.
    for (SceneObject* o : objects) {
        const Transform* p = o->transform().parent();
        if (p && p->object().comingToLife_) continue;
        o->refreshHierarchyActive(p ? p->object().activeInHierarchy() : true);
    }
    for (SceneObject* o : objects) o->comingToLife_ = false;
    // Every component hears onCreate only after the whole tree exists and
    // its references are bound.
    for (SceneObject* o : objects)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.created_) continue;
            c.created_ = true;
            c.onCreate();
        }
    for (SceneObject* o : objects) {
        if (!o->alive() || o->destroyRequested_ || !o->activeInHierarchy_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) notifyEnableState(*o->components_[i]);
    }
}

void Scene::destroy(SceneObject& object, float delay) {
    if (delay > 0.0f) {
        timedDestroys_.push_back({Ref<SceneObject>(object), engine_->time().time() + delay});
        return;
    }
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.push_back(&object);
}

void Scene::destroy(Component& component) {
    if (component.destroyed_) return;
    component.destroyed_ = true;
    unlistByType(component);
    notifyEnableState(component);
    stopSequencesOf(component);
    cancelDelayedCallsOf(component);
    component.onDestroy();
    component.markDead();
    // The object keeps the dead component until the frame's destruction step
    // so that loops over its components stay valid.
    componentSweep_.emplace_back(&component.object());
}

void Scene::release(SceneObject& object) {
    if (!releaseEnabled_ || object.releaseQueued_ || !object.live_ || !object.alive() || object.destroyRequested_ ||
        object.persistent_ || object.activeSelf_ || object.transform().parent())
        return;
    object.releaseQueued_ = true;
    releaseAsked_.push_back({&object, object.liveness()});
}

bool Scene::referencedFromOutside(SceneObject& root, Releasing& r) {
    const ComponentTypes* types = ComponentTypes::installed();
    const uint64_t typesGeneration = types ? types->generation() : 0;
    // A tree nothing could have changed since the last look, none of whose
    // components has a registered reference field, is held for as long as
    // the share found held then still is: the full look would say the same.
    if (r.witness && r.witnessTree == root.treeVersion_ && r.witnessTypes == types &&
        r.witnessTypesGeneration == typesGeneration && r.witness->use_count() > r.witnessOwn)
        return true;
    r.witness = nullptr;

    std::vector<SceneObject*>& tree = releaseTree_;
    tree.clear();
    collectSubtree(root, tree);
    // Shares beyond the target's own (and, for the root, the one tryRelease
    // holds): each is a Ref or a pending call somewhere.
    std::vector<HeldShare>& held = releaseHeld_;
    held.clear();
    bool anyRefFields = false;
    for (SceneObject* o : tree) {
        const long own = o == &root ? 2 : 1;
        if (o->liveness().use_count() > own) held.push_back({&o->liveness(), own, o->liveness().use_count() - own});
        for (const auto& c : o->components_) {
            if (c->liveness().use_count() > 1) held.push_back({&c->liveness(), 1, c->liveness().use_count() - 1});
            if (types && !anyRefFields && refFieldsOf(*types, *c)) anyRefFields = true;
        }
    }
    if (held.empty()) return false;
    if (!anyRefFields) {
        r.witness = held.front().share;
        r.witnessOwn = held.front().own;
        r.witnessTree = root.treeVersion_;
        r.witnessTypes = types;
        r.witnessTypesGeneration = typesGeneration;
        return true;
    }
    // A tree's own parts often refer to each other (a launcher to its muzzle,
    // a trigger to the ground it swaps). Those go with the tree and cannot
    // tell it is gone, so references held in the registered fields of the
    // tree's own components do not keep it. Anything else does: a Ref in an
    // unregistered member or outside the tree cannot be told apart. Each
    // such reference is taken off the count of the share it accounts for.
    const std::function<void(const Liveness*)> countInside = [&held](const Liveness* l) {
        for (auto& h : held)
            if (h.share->get() == l) {
                --h.extra;
                return;
            }
    };
    for (SceneObject* o : tree)
        for (const auto& c : o->components_)
            if (const ComponentTypes::RefFields* fields = refFieldsOf(*types, *c))
                types->visitRefFields(*fields, *c, countInside);
    for (const auto& h : held)
        if (h.extra > 0) return true;
    return false;
}

const ComponentTypes::RefFields* Scene::refFieldsOf(const ComponentTypes& types, const Component& c) {
    return refFieldsByType_.of(types, c.dynamicType_, [&] { return types.refFieldsOf(typeid(c)); });
}

const std::string* Scene::registeredNameOf(const Component& c) {
    const ComponentTypes* types = ComponentTypes::installed();
    if (!types) return nullptr;
    return namesByType_.of(*types, c.dynamicType_, [&] { return types->nameOf(typeid(c)); });
}

Scene::ReleaseOutcome Scene::tryRelease(Releasing& r) {
    // The raw pointer is only followed while the object is known to exist.
    const std::shared_ptr<Liveness> life = r.life.lock();
    if (!life || !life->alive) return ReleaseOutcome::Dropped;
    SceneObject& o = *r.object;
    if (o.destroyRequested_ || o.activeSelf_ || o.persistent_ || o.transform().parent()) {
        o.releaseQueued_ = false;
        return ReleaseOutcome::Dropped;
    }
    // The object's own share and the one just taken above: any other is a
    // Ref (or a pending call) that could still tell the object is there.
    if (referencedFromOutside(o, r)) return ReleaseOutcome::Waiting;
    o.releaseQueued_ = false;
    destroyNow(o);
    ++releasedCount_;
    return ReleaseOutcome::Released;
}

void Scene::runReleases() {
    // Those still referred to after a look wait at the back of the line;
    // those asked this frame join behind them.
    const size_t checks = std::min(kReleaseChecksPerFrame, releaseWaiting_.size());
    for (size_t i = 0; i < checks; ++i) {
        Releasing r = std::move(releaseWaiting_.front());
        releaseWaiting_.pop_front();
        if (tryRelease(r) == ReleaseOutcome::Waiting) releaseWaiting_.push_back(std::move(r));
    }
    auto asked = takeQueued(releaseAsked_, releaseAskedSpare_);
    for (auto& r : asked)
        if (tryRelease(r) == ReleaseOutcome::Waiting) releaseWaiting_.push_back(std::move(r));
    giveBack(asked, releaseAskedSpare_);
}

void Scene::dontDestroyOnLoad(SceneObject& object) {
    object.transform().root()->object().persistent_ = true;
}

SceneObject* Scene::findWithTag(std::string_view tag) const {
    auto it = byTag_.find(tag);
    return it == byTag_.end() || it->second.empty() ? nullptr : it->second.front();
}

std::vector<SceneObject*> Scene::findAllWithTag(std::string_view tag) const {
    const auto found = withTag(tag);
    return {found.begin(), found.end()};
}

std::span<SceneObject* const> Scene::withTag(std::string_view tag) const {
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) return {};
    return it->second;
}

void Scene::objectRetagged(SceneObject& o, const std::string& oldTag) {
    removeFromTag(o, oldTag);
    addToTag(o);
}

void Scene::addToTag(SceneObject& o) {
    auto& bucket = byTag_[o.tag_];
    o.tagBucket_ = &bucket;
    o.tagSlot_ = static_cast<int64_t>(bucket.size());
    bucket.push_back(&o);
}

// Swap-remove keeps deactivation O(1) even in the huge untagged bucket.
// The object leaves the list it joined under `tag`, which it kept: the
// map's values stay where they are while the map grows.
void Scene::removeFromTag(SceneObject& o, std::string_view /*tag*/) {
    std::vector<SceneObject*>* found = std::exchange(o.tagBucket_, nullptr);
    if (!found || o.tagSlot_ < 0) return;
    auto& bucket = *found;
    const auto slot = static_cast<size_t>(o.tagSlot_);
    if (slot < bucket.size() && bucket[slot] == &o) {
        bucket[slot] = bucket.back();
        bucket[slot]->tagSlot_ = static_cast<int64_t>(slot);
        bucket.pop_back();
    }
    o.tagSlot_ = -1;
}

SceneObject* Scene::findByName(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() || it->second.empty() ? nullptr : it->second.front();
}

namespace {
bool activatedBefore(const SceneObject* a, const SceneObject* b) { return a->activationOrder() < b->activationOrder(); }
}  // namespace

void Scene::addToName(SceneObject& o) {
    auto it = byName_.find(o.name_);
    if (it == byName_.end()) it = byName_.emplace(o.name_, std::vector<SceneObject*>{}).first;
    auto& bucket = it->second;
    o.nameBucket_ = &bucket;
    // Newly active objects come last; a renamed one takes its old place.
    if (bucket.empty() || activatedBefore(bucket.back(), &o))
        bucket.push_back(&o);
    else
        bucket.insert(std::upper_bound(bucket.begin(), bucket.end(), &o, activatedBefore), &o);
}

// Like tags, the list joined under `name` is the one kept.
void Scene::removeFromName(SceneObject& o, std::string_view /*name*/) {
    std::vector<SceneObject*>* found = std::exchange(o.nameBucket_, nullptr);
    if (!found) return;
    auto& bucket = *found;
    auto at = std::lower_bound(bucket.begin(), bucket.end(), &o, activatedBefore);
    if (at != bucket.end() && *at == &o) bucket.erase(at);
}

void Scene::objectRenamed(SceneObject& o, const std::string& oldName) {
    removeFromName(o, oldName);
    addToName(o);
}

size_t Scene::activeObjectCount() const { return active_.size() - activeHoles_; }

std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (o->live_ && !o->transform().parent()) out.push_back(o.get());
    std::sort(out.begin(), out.end(),
              [](const SceneObject* a, const SceneObject* b) { return a->creationIndex_ < b->creationIndex_; });
    return out;
}

void Scene::componentAttached(Component& c) {
    if (c.object_->activeInHierarchy_) listByType(c);
    c.created_ = true;
    c.onCreate();
    notifyEnableState(c);
}

void Scene::componentEnabledChanged(Component& c) { notifyEnableState(c); }

void Scene::listByType(Component& c) {
    if (c.listedByType_ || c.dynamicType_ < 0) return;
    c.listedByType_ = true;
    const auto type = static_cast<size_t>(c.dynamicType_);
    if (type >= activeByType_.size()) activeByType_.resize(type + 1);
    TypedList& list = activeByType_[type];
    const TypedEntry entry{c.object_->activationOrder_, c.creationIndex_, &c};
    if (list.live++ == 0) {
        list.entries.assign(1, entry);
        list.head = 0;
        return;
    }
    // Objects mostly become active in order, so the entry mostly goes last.
    if (list.entries.back().before(entry)) {
        list.entries.push_back(entry);
        return;
    }
    // Only [head, end) is searched, so the blanks before head may hold any key.
    const auto head = list.entries.begin() + static_cast<std::ptrdiff_t>(list.head);
    const auto at = std::upper_bound(head, list.entries.end(), entry,
                                     [](const TypedEntry& a, const TypedEntry& b) { return a.before(b); });
    if (at == head && list.head > 0) {
        --list.head;
        list.entries[list.head] = entry;
    } else {
        list.entries.insert(at, entry);
    }
}

void Scene::unlistByType(Component& c) {
    if (!c.listedByType_) return;
    c.listedByType_ = false;
    if (static_cast<size_t>(c.dynamicType_) >= activeByType_.size()) return;  // after clear()
    TypedList& list = activeByType_[static_cast<size_t>(c.dynamicType_)];
    const TypedEntry entry{c.object_->activationOrder_, c.creationIndex_, &c};
    auto it = std::lower_bound(list.entries.begin() + static_cast<std::ptrdiff_t>(list.head), list.entries.end(),
                               entry, [](const TypedEntry& a, const TypedEntry& b) { return a.before(b); });
    // A blank left by the same component under the same key may come first.
    while (it != list.entries.end() && !it->component && !entry.before(*it)) ++it;
    if (it == list.entries.end() || it->component != &c) return;
    it->component = nullptr;
    --list.live;
    if (list.live == 0) {
        list.entries.clear();
        list.head = 0;
        return;
    }
    while (!list.entries[list.head].component) ++list.head;
    const size_t blanks = list.entries.size() - list.live;
    if (blanks > 32 && blanks > list.live) {
        std::erase_if(list.entries, [](const TypedEntry& e) { return !e.component; });
        list.head = 0;
    }
}

void Scene::objectActiveChanged(SceneObject& o) {
    if (o.activeInHierarchy_) {
        o.activeSlot_ = static_cast<int64_t>(active_.size());
        active_.push_back(&o);
        addToTag(o);
        o.activationOrder_ = ++activationCounter_;
        addToName(o);
        for (const auto& c : o.components_)
            if (!c->destroyed_) listByType(*c);
    } else if (o.activeSlot_ >= 0) {
        for (const auto& c : o.components_) unlistByType(*c);
        removeFromName(o, o.name_);
        removeFromTag(o, o.tag_);
        active_[static_cast<size_t>(o.activeSlot_)] = nullptr;
        ++activeHoles_;
        o.activeSlot_ = -1;
        if (activeHoles_ > 64 && activeHoles_ * 2 > active_.size()) {
            std::erase(active_, nullptr);
            activeHoles_ = 0;
            for (size_t i = 0; i < active_.size(); ++i) active_[i]->activeSlot_ = static_cast<int64_t>(i);
        }
    }
    for (size_t i = 0; i < o.components_.size(); ++i) notifyEnableState(*o.components_[i]);
    if (!o.activeInHierarchy_ && o.hadSchedules_) endSequencesOf(o);
}

void Scene::notifyEnableState(Component& c) {
    const bool should = c.created_ && !c.destroyed_ && c.enabled_ && c.object_->activeInHierarchy_;
    if (should == c.enableNotified_) return;
    c.enableNotified_ = should;
    if (should) {
        // One not yet started joins the tick lists when it starts: until
        // then it would only be passed over, every tick.
        if (c.started_)
            addTicking(c);
        else
            pendingStart_.emplace_back(&c);
        c.onEnable();
    } else {
        removeTicking(c);
        c.onDisable();
    }
}

void Scene::TickList::add(Component& c, int64_t Component::*slot) {
    if (c.*slot >= 0) return;
    // Compared with the last one added even if it has left since: the one
    // before it in the list may come after the new one as well.
    if (!items.empty() && lastAdded > c.creationIndex()) unsorted = true;
    lastAdded = c.creationIndex();
    c.*slot = static_cast<int64_t>(items.size());
    items.push_back(&c);
}

void Scene::TickList::remove(Component& c, int64_t Component::*slot) {
    if (c.*slot < 0) return;
    items[static_cast<size_t>(c.*slot)] = nullptr;
    c.*slot = -1;
    ++holes;
}

void Scene::TickList::compact(int64_t Component::*slot) {
    if (holes == 0 && !unsorted) return;
    if (holes > 0) {
        std::erase(items, nullptr);
        holes = 0;
    }
    if (unsorted) {
        std::stable_sort(items.begin(), items.end(),
                         [](const Component* a, const Component* b) { return a->creationIndex() < b->creationIndex(); });
        unsorted = false;
    }
    lastAdded = items.empty() ? 0 : items.back()->creationIndex();
    for (size_t i = 0; i < items.size(); ++i) items[i]->*slot = static_cast<int64_t>(i);
}

void Scene::addTicking(Component& c) {
    // A component known to do nothing in a tick stays out of that list.
    if (!c.noFrameWork_) frameTicking_.add(c, &Component::frameSlot_);
    if (!c.noPhysicsWork_) physicsTicking_.add(c, &Component::physicsSlot_);
}

void Scene::removeTicking(Component& c) {
    frameTicking_.remove(c, &Component::frameSlot_);
    physicsTicking_.remove(c, &Component::physicsSlot_);
}

void Scene::compactTicking() {
    if (tickDepth_ > 0) return;
    frameTicking_.compact(&Component::frameSlot_);
    physicsTicking_.compact(&Component::physicsSlot_);
}

void Scene::runPendingStarts() {
    // Starts may enable more components; keep going until none is left.
    while (!pendingStart_.empty()) {
        auto pending = takeQueued(pendingStart_, pendingStartSpare_);
        for (auto& ref : pending) {
            Component* c = ref.get();
            if (!c || c->started_ || !c->enableNotified_) continue;
            c->started_ = true;
            c->onStart();
            // Unless onStart turned it off. The lists are put back in
            // creation order before the next tick walks them.
            if (c->enableNotified_) addTicking(*c);
        }
        giveBack(pending, pendingStartSpare_);
    }
}

void Scene::physicsTick() {
    runPendingStarts();
    compactTicking();
    ++tickDepth_;
    std::vector<Component*>& items = physicsTicking_.items;
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = items[i];
        if (!c) continue;
        c->onPhysics();
        // Still in its slot means still alive (leaving the list comes before
        // being freed), so its flag can be read.
        if (items[i] == c && c->noPhysicsWork_) physicsTicking_.remove(*c, &Component::physicsSlot_);
    }
    --tickDepth_;
}

void Scene::frameTick() {
    compactTicking();
    ++tickDepth_;
    std::vector<Component*>& items = frameTicking_.items;
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = items[i];
        if (!c) continue;
        c->onFrame();
        if (items[i] == c && c->noFrameWork_) frameTicking_.remove(*c, &Component::frameSlot_);
    }
    --tickDepth_;
}

SequenceId Scene::startSequence(Component& owner, Sequence sequence) {
    if (!sequence) return {};
    SceneObject& o = owner.object();
    // A sequence needs a live, active object to belong to.
    if (!o.activeInHierarchy_) return {};
    o.hadSchedules_ = true;
    auto task = std::make_unique<Task>();
    task->id = ++nextTaskId_;
    task->owner = &o;
    task->ownerLife = o.liveness();
    task->starter = &owner;
    task->state = std::make_unique<SequenceTask>();
    task->state->scene = this;
    task->root = sequence.release();
    task->root.promise().task = task->state.get();
    task->state->current = task->root;
    Task& ref = *task;
    tasks_.push_back(std::move(task));
    const uint64_t id = ref.id;
    resume(ref);
    return SequenceId{id};
}

void Scene::resume(Task& task) {
    SequenceTask& s = *task.state;
    if (!task.root || s.running) return;
    s.running = true;
    s.wait = {};
    s.current.resume();
    s.running = false;
    if (s.done || s.cancelled) destroyTask(task);
}

void Scene::destroyTask(Task& task) {
    if (!task.root) return;
    if (task.state->running) {
        task.state->cancelled = true;
        return;
    }
    // Destroying the outermost frame destroys the nested sequences it awaits.
    auto h = task.root;
    task.root = {};
    task.owner = nullptr;
    h.destroy();
}

void Scene::stopSequence(SequenceId id) {
    for (auto& t : tasks_)
        if (t->id == id.value) destroyTask(*t);
}

void Scene::stopSequencesOf(const Component& owner) {
    for (auto& t : tasks_)
        if (t->root && t->starter == &owner) destroyTask(*t);
}

void Scene::endSequencesOf(const SceneObject& o) {
    for (auto& t : tasks_)
        if (t->root && t->owner == &o) destroyTask(*t);
    for (auto* list : {&delayed_, &delayedAdded_})
        for (auto& d : *list)
            if (d.owner == &o) d.cancelled = true;
}

void Scene::addDelayedCall(Component& owner, std::function<void()> fn, float delay, float interval) {
    if (!owner.object().activeInHierarchy_) return;
    owner.object().hadSchedules_ = true;
    DelayedCall d{&owner.object(), owner.object().liveness(), &owner, std::move(fn),
                  engine_->time().time() + std::max(0.0f, delay), interval};
    (runningSchedulers_ ? delayedAdded_ : delayed_).push_back(std::move(d));
}

void Scene::cancelDelayedCallsOf(const Component& owner) {
    for (auto* list : {&delayed_, &delayedAdded_})
        for (auto& d : *list)
            if (d.starter == &owner) d.cancelled = true;
}

bool Scene::hasDelayedCalls(const Component& owner) const {
    for (const auto* list : {&delayed_, &delayedAdded_})
        for (const auto& d : *list)
            if (d.starter == &owner && !d.cancelled) return true;
    return false;
}

void Scene::runSchedulers() {
    const Time& time = engine_->time();
    const double now = time.time();
    const double unscaledNow = time.unscaledTime();
    const int64_t frame = time.frameCount();
    runningSchedulers_ = true;

    const size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        Task& t = *tasks_[i];
        if (!t.root || t.state->running) continue;
        const SequenceWait& w = t.state->wait;
        if (w.frame >= frame) continue;
        bool due = false;
        switch (w.kind) {
            case SequenceWait::Kind::None:
            case SequenceWait::Kind::NextFrame: due = true; break;
            case SequenceWait::Kind::ScaledUntil: due = now + kTimeSlack >= w.until; break;
            case SequenceWait::Kind::UnscaledUntil: due = unscaledNow + kTimeSlack >= w.until; break;
            case SequenceWait::Kind::Condition: due = !w.condition || w.condition(); break;
        }
        if (due) resume(t);
    }
    std::erase_if(tasks_, [](const std::unique_ptr<Task>& t) { return !t->root; });

    for (size_t i = 0; i < delayed_.size(); ++i) {
        DelayedCall& d = delayed_[i];
        if (d.cancelled || !d.ownerLife->alive) {
            d.cancelled = true;
            continue;
        }
        if (now + kTimeSlack < d.due) continue;
        auto fn = d.fn;  // the call may add calls and move the vector
        if (delayed_[i].interval >= 0.0f) {
            delayed_[i].due += std::max(delayed_[i].interval, 1e-4f);
        } else {
            delayed_[i].cancelled = true;
        }
        fn();
    }
    std::erase_if(delayed_, [](const DelayedCall& d) { return d.cancelled; });
    for (auto& d : delayedAdded_) delayed_.push_back(std::move(d));
    delayedAdded_.clear();

    for (auto& td : timedDestroys_)
        if (td.object && now + kTimeSlack >= td.due) {
            destroy(*td.object);
            td.object.reset();
        }
    std::erase_if(timedDestroys_, [](const TimedDestroy& td) { return !td.object; });
    runningSchedulers_ = false;
}

void Scene::collectSubtree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (Transform* child : o.transform().children()) collectSubtree(child->object(), out);
}

void Scene::destroyNow(SceneObject& root) {
    // The tree goes on the kept stack: a destruction started from inside
    // this one adds its own tree above and takes it off again.
    const size_t first = doomedStack_.size();
    collectSubtree(root, doomedStack_);
    const size_t end = doomedStack_.size();
    for (size_t i = first; i < end; ++i) doomedStack_[i]->destroyRequested_ = true;
    // Leaving the hierarchy first sends onDisable and ends the sequences
    // and delayed calls of every object that was active. One that was not
    // has none: both are only taken on for an active object, so none of
    // them is left to end here, and onDestroy cannot start new ones.
    root.refreshHierarchyActive(false);
    for (size_t i = first; i < end; ++i) {
        SceneObject* o = doomedStack_[i];
        for (auto& c : o->components_) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            unlistByType(*c);
            c->onDestroy();
        }
        for (auto& c : o->components_) c->markDead();
        o->markDead();
        dead_.push_back(o);
    }
    doomedStack_.resize(first);
    root.transform().setParent(nullptr, false);
}

void Scene::eraseDead() {
    // Only the objects destroyed since the last erase are visited, in the
    // order they joined the scene (the order a scan of the list frees them).
    auto dead = takeQueued(dead_, deadSpare_);
    std::sort(dead.begin(), dead.end(),
              [](const SceneObject* a, const SceneObject* b) { return a->creationIndex_ < b->creationIndex_; });
    for (SceneObject* o : dead)
        if (o->inObjects_) {
            o->inObjects_ = false;
            objects_.erase(o->objectsSlot_);
        }
    giveBack(dead, deadSpare_);
}

void Scene::drainDestroyQueue() {
    // Destroying may queue more (onDestroy handlers); loop until quiet.
    while (!destroyQueue_.empty()) {
        auto queue = takeQueued(destroyQueue_, destroyQueueSpare_);
        for (SceneObject* o : queue)
            if (o && o->alive()) destroyNow(*o);
        giveBack(queue, destroyQueueSpare_);
    }
}

void Scene::runDestruction() {
    drainDestroyQueue();
    runReleases();
    drainDestroyQueue();
    if (!dead_.empty()) eraseDead();
    for (auto& ref : componentSweep_)
        if (SceneObject* o = ref.get()) {
            std::erase_if(o->components_, [](const auto& c) { return c->destroyed_; });
            o->treeChanged();
        }
    componentSweep_.clear();
    std::erase_if(tasks_, [](const std::unique_ptr<Task>& t) { return !t->root; });
}

void Scene::unloadNonPersistent() {
    for (SceneObject* r : roots())
        if (!r->persistent_) {
            destroyNow(*r);
        }
    eraseDead();
    std::erase_if(timedDestroys_, [](const TimedDestroy& td) { return !td.object; });
    std::erase(destroyQueue_, nullptr);
}

void Scene::clear() {
    for (SceneObject* r : roots()) destroyNow(*r);
    componentSweep_.clear();
    // Objects still detached (a failed load) go as well.
    dead_.clear();
    for (auto& o : objects_) o->inObjects_ = false;
    objects_.clear();
    releaseAsked_.clear();
    releaseWaiting_.clear();
    tasks_.clear();
    delayed_.clear();
    delayedAdded_.clear();
    destroyQueue_.clear();
    timedDestroys_.clear();
    byTag_.clear();
    byName_.clear();
    activeByType_.clear();
}

}  // namespace wobble
