/*
 * Keeps Bullet's objects in step with the scene's bodies and colliders, and turns Bullet's
 * contacts into begin and stay events. Enabling a collider only queues it; flush() later places it
 * in its body's shape or in a fixed proxy of its own. A step flushes, carries Transforms into
 * Bullet, simulates, writes poses back, collects contacts and delivers events, in that order.
 * While handlers run, living components that are switched on or off wait in resync until delivery
 * ends. A Bullet object's user pointer leads back to its Proxy.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_internal.h"

namespace wobble {

namespace {

// A manifold point closer than this counts as touching. It matches Bullet's
// contact breaking threshold, so a point Bullet keeps is a touching point.
constexpr float kTouchDistance = 0.02f;
// A pair must stay apart this long before it ends: resting and sliding
// contacts lose their points for a step now and then.
constexpr float kReleaseSeconds = 0.05f;
// Below this tangential speed two surfaces grip with static friction.
constexpr float kSlideSpeed = 0.05f;
// Holds down the product of two frictions: two materials of 10 would multiply to 100 and are cut
// to 10.
constexpr float kMaxFriction = 10.0f;
// Bullet takes a mass of zero to mean a static object, so a dynamic body is given at least this
// much.
constexpr float kMinMass = 1e-4f;

constexpr int kGroupDynamic = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStill = btBroadphaseProxy::StaticFilter;
constexpr int kGroupTrigger = btBroadphaseProxy::SensorTrigger;
constexpr int kMaskAll = btBroadphaseProxy::AllFilter;

const PhysicsMaterial& defaultMaterial() {
    static const PhysicsMaterial m;
    return m;
}

// A null collider gets the default material too, so a child index that leads to no collider still
// has friction to combine.
const PhysicsMaterial& materialOf(const Collider* c) {
    if (c && c->material()) return *c->material();
    return defaultMaterial();
}

// Needs at least one collider in the proxy; mayTouch() checks that before it asks.
const SceneObject& rootOf(const Proxy& p) { return p.colliders.front()->object().transform().root()->object(); }

// Refuses three kinds of pair: two solids of which neither is dynamic, two proxies of one body
// (its shape and a trigger that moves with it), and two proxies without a body under the same
// scene root. A trigger can so meet a still wall, but not one in its own object tree.
bool mayTouch(const Proxy& a, const Proxy& b) {
    if (!a.trigger && !b.trigger && !a.dynamic && !b.dynamic) return false;
    if (a.body && a.body == b.body) return false;
    if (!a.body && !b.body && !a.colliders.empty() && !b.colliders.empty() && &rootOf(a) == &rootOf(b)) return false;
    return true;
}

// Bullet asks this when two bounds start to overlap, and a refused pair does not enter the pair
// cache. A callback of one's own replaces Bullet's group and mask test, so that test is made here
// first.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const Proxy* a = proxyOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const Proxy* b = proxyOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        return !a || !b || mayTouch(*a, *b);
    }
};

// Linear velocity plus the spin's share at the arm from the centre of mass. An object that is not
// a rigid body counts as still.
btVector3 pointVelocity(const btCollisionObject* o, const btVector3& point) {
    const btRigidBody* rb = btRigidBody::upcast(o);
    return rb ? rb->getVelocityInLocalPoint(point - rb->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

// The material rule of the whole layer, for new points (through Bullet's
// callback) and for kept points (after each step).
void combineMaterials(btManifoldPoint& cp, const btCollisionObject* o0, const Collider* c0,
                      const btCollisionObject* o1, const Collider* c1) {
    const PhysicsMaterial& m0 = materialOf(c0);
    const PhysicsMaterial& m1 = materialOf(c1);
    btVector3 rel = pointVelocity(o0, cp.getPositionWorldOnA()) - pointVelocity(o1, cp.getPositionWorldOnB());
    // Takes out the part along the normal and leaves the tangential motion. With normal (0, 1, 0)
    // and rel (3, -4, 0) the dot product is -4 and rel becomes (3, 0, 0); its squared length 9 is
    // above 0.0025, so the pair slides.
    rel -= cp.m_normalWorldOnB * rel.dot(cp.m_normalWorldOnB);
    const bool sliding = rel.length2() > kSlideSpeed * kSlideSpeed;
    const float f0 = sliding ? m0.dynamicFriction : m0.staticFriction;
    const float f1 = sliding ? m1.dynamicFriction : m1.staticFriction;
    // Frictions multiply, while the larger bounciness wins: frictions 0.5 and 0.6 give 0.3, and
    // bounciness 0 and 0.8 gives 0.8, so one bouncy side is enough.
    cp.m_combinedFriction = std::clamp(f0 * f1, 0.0f, kMaxFriction);
    cp.m_combinedRestitution = std::clamp(std::max(m0.bounciness, m1.bounciness), 0.0f, 1.0f);
}

// Bullet calls this for new points on objects flagged CF_CUSTOM_MATERIAL_CALLBACK, which
// makeFixed() and applyBodySettings() both set. The wrapper's m_index is the child's number within
// a compound, and colliderAt() turns it into the collider whose material counts.
bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                    const btCollisionObjectWrapper* w1, int, int) {
    const Proxy* p0 = proxyOf(w0->getCollisionObject());
    const Proxy* p1 = proxyOf(w1->getCollisionObject());
    if (!p0 || !p1) return false;
    // A trigger's points are never solved: no friction to work out.
    if (!w0->getCollisionObject()->hasContactResponse() || !w1->getCollisionObject()->hasContactResponse())
        return true;
    combineMaterials(cp, w0->getCollisionObject(), p0->colliderAt(w0->m_index), w1->getCollisionObject(),
                     p1->colliderAt(w1->m_index));
    return true;
}

// Bullet's damping multiplies the velocity by (1 - damping) per second of
// step, so an exponential decay rate maps onto it exactly at any step length.
float dampingFor(float drag) { return std::clamp(1.0f - std::exp(-drag), 0.0f, 1.0f); }

// Reads three constraint bits in a row from first on; a set bit gives 0, a clear one 1. Callers
// pass 0 for movement and 3 for turning: with only bit 4 set, first = 3 gives (1, 0, 1).
glm::vec3 freeAxes(int32_t flags, int first) {
    return {flags & (1 << first) ? 0.0f : 1.0f, flags & (1 << (first + 1)) ? 0.0f : 1.0f,
            flags & (1 << (first + 2)) ? 0.0f : 1.0f};
}

// Scale is left out on purpose of the comparison: a new scale needs a new shape, which
// syncBeforeStep() checks separately.
bool samePlace(const Pose& a, const Pose& b) { return a.position == b.position && a.rotation == b.rotation; }

btTransform toBt(const Pose& p) { return btTransform(wobble::toBt(p.rotation), wobble::toBt(p.position)); }

}  // namespace

// A root's local values are its world values already. For a child, column 3 of the world matrix
// holds its world position.
Pose worldPose(const Transform& t) {
    if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
    return {glm::vec3(t.worldMatrix()[3]), t.rotation(), t.lossyScale()};
}

// Walks the kept links and the live parent chain side by side. A null transform fails the first
// comparison, as kept links are never null, so changeCount() is not asked of it. The last test
// makes sure the live chain ends where the kept one did, which catches a new parent above the old
// root.
bool KeptPose::holdsFrom(int from, const Transform* at) const {
    for (int i = from; i < count; ++i) {
        if (at != links[i].transform || links[i].changes != at->changeCount()) return false;
        at = at->parent();
    }
    return !at;
}

// Follows the first stored pointer, so the transform the pose was kept for must still exist. The
// pointers further up are only compared with the live parents, never followed.
bool KeptPose::holds() const { return count > 0 && holdsFrom(0, links[0].transform); }

namespace {
// Compares bits rather than values: 0.0 and -0.0 count as different, while a NaN with the same
// bits counts as unchanged.
bool sameBits(glm::vec3 a, glm::vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

// Tries the cheapest way first: nothing changed, so the kept pose is returned; only this
// transform's rotation changed, so that alone is worked out; otherwise the whole pose and its
// chain are taken anew. A chain of four transforms is kept. A fifth leaves count at 0, and the
// pose is then computed at each call.
const Pose& KeptPose::of(const Transform& t) {
    if (count > 0 && links[0].transform == &t) {
        if (links[0].changes == t.changeCount()) {
            if (holdsFrom(1, t.parent())) return pose;
        } else if (sameBits(t.localPosition(), ownPosition) && sameBits(t.localScale(), ownScale) &&
                   holdsFrom(1, t.parent())) {
            pose.rotation = t.parent() ? t.rotation() : t.localRotation();
            links[0].changes = t.changeCount();
            return pose;
        }
    }
    pose = worldPose(t);
    ownPosition = t.localPosition();
    ownScale = t.localScale();
    // Cleared before the links are overwritten, so that the early return below cannot leave a
    // partly written chain marked as kept.
    count = 0;
    int n = 0;
    for (const Transform* at = &t; at; at = at->parent(), ++n) {
        if (n == kMaxLinks) return pose;  // too deep to keep
        links[n] = {at, at->changeCount()};
    }
    count = n;
    return pose;
}

Proxy* proxyOf(const btCollisionObject* o) { return o ? static_cast<Proxy*>(o->getUserPointer()) : nullptr; }

// Sleeping objects keep the bounds they last had, so code that moves one must wake it or send its
// bounds itself; teleport() does both.
void WobbleDynamicsWorld::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
        const Proxy* p = proxyOf(o);
        if (p && p->looseBounds && o->getBroadphaseHandle()) {
            updateLooseAabb(*o);
        } else {
            updateSingleAabb(o);
        }
    }
}

namespace {
// How far loose bounds run ahead: a quarter of the object's size along the
// axis, at most this much. The ground then sends new bounds about once a
// second instead of at every step.
constexpr float kLooseReach = 20.0f;
}  // namespace

// Compares the tight bounds with those last sent and sends new ones only when an axis sticks out.
// For bounds 40 long, reach is min(20, 10) = 10: a move from a sent 0..40 to 1..41 sends 1..51 on
// that axis, and nothing more until the object passes 51 or drops below 1.
void WobbleDynamicsWorld::updateLooseAabb(btCollisionObject& o) {
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    // The same margin Bullet adds, so that contacts start where they would.
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
    btBroadphaseProxy& handle = *o.getBroadphaseHandle();
    btVector3 sentLo = handle.m_aabbMin;
    btVector3 sentHi = handle.m_aabbMax;
    bool left = false;
    for (int a = 0; a < 3; ++a) {
        const float reach = std::min(kLooseReach, 0.25f * (hi[a] - lo[a]));
        // Along an axis it has left its bounds on, they are drawn tight
        // behind it and run ahead; along the others they stay.
        if (lo[a] < sentLo[a]) {
            sentLo[a] = lo[a] - reach;
            sentHi[a] = hi[a];
            left = true;
        } else if (hi[a] > sentHi[a]) {
            sentLo[a] = lo[a];
            sentHi[a] = hi[a] + reach;
            left = true;
        }
    }
    // Bullet stores the bounds it is given in the handle, so the next call compares against these
    // loose ones.
    if (left) getBroadphase()->setAabb(&handle, sentLo, sentHi, getDispatcher());
}

// The object's shape is either the compound, whose child index picks the collider, or the one
// collider's own shape, for which the index is ignored. For a compound an index out of range, such
// as -1, gives null.
Collider* Proxy::colliderAt(int childIndex) const {
    if (colliders.empty()) return nullptr;
    if (object && object->getCollisionShape() == compound.get()) {
        if (childIndex < 0 || static_cast<size_t>(childIndex) >= colliders.size()) return nullptr;
        return colliders[static_cast<size_t>(childIndex)];
    }
    return colliders.front();
}

// The parts are built in the order they depend on each other, and Bullet keeps bare pointers to
// them. Members are destroyed in reverse order of declaration, so the world goes before the
// solver, broadphase, dispatcher and create functions it uses.
PhysicsWorld::Impl::Impl(Engine& e) : engine(e) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    // Bullet leaves spheres against boxes to its general convex test, whose
    // float precision loses a resting sphere on a box hundreds of units
    // long; the exact sphere-box test does not.
    sphereBox = std::make_unique<btSphereBoxCollisionAlgorithm::CreateFunc>();
    // The same algorithm for pairs that come box first; m_swapped tells it which side is the
    // sphere.
    boxSphere = std::make_unique<btSphereBoxCollisionAlgorithm::CreateFunc>();
    boxSphere->m_swapped = true;
    dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, sphereBox.get());
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, boxSphere.get());
    // Pairs with a trigger in them skip the general convex test's depth
    // search. Boxes and spheres among themselves keep their exact tests,
    // which cost little.
    const int convexTypes[] = {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE,
                               CONVEX_HULL_SHAPE_PROXYTYPE};
    auto exact = [](int t) { return t == BOX_SHAPE_PROXYTYPE || t == SPHERE_SHAPE_PROXYTYPE; };
    // The dispatcher looks functions up by first and second type, so both orders need an entry. Of
    // the 16 ordered pairs the 4 exact ones are skipped, which leaves 12, two of them with a
    // box-face function in between. Each wrapper is given the function it stands in front of.
    for (int a : convexTypes) {
        for (int b : convexTypes) {
            if (exact(a) && exact(b)) continue;
            btCollisionAlgorithmCreateFunc* solid = config->getCollisionAlgorithmCreateFunc(a, b);
            // A hull on a box face (the jelly on the ground, at most steps)
            // skips the search for the axis of least overlap.
            if ((a == CONVEX_HULL_SHAPE_PROXYTYPE && b == BOX_SHAPE_PROXYTYPE) ||
                (a == BOX_SHAPE_PROXYTYPE && b == CONVEX_HULL_SHAPE_PROXYTYPE)) {
                boxFaceContact.push_back(std::make_unique<BoxFaceContactCreateFunc>(solid));
                solid = boxFaceContact.back().get();
            }
            triggerOverlap.push_back(std::make_unique<TriggerOverlapCreateFunc>(solid));
            dispatcher->registerCollisionCreateFunc(a, b, triggerOverlap.back().get());
        }
    }
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<WobbleDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(wobble::toBt(gravity));
    // Only objects that moved need new bounds: most of the road stands still.
    world->setForceUpdateAllAabbs(false);
    // For the same reason hulls and boxes meet by separating axes, which
    // stay exact at any size ratio.
    world->getDispatchInfo().m_enableSatConvex = true;
    filter = std::make_unique<PairFilter>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    // This is a global of Bullet's, shared by all worlds in the process. The callback finds what
    // it needs through the objects' user pointers and so is tied to no single world.
    gContactAddedCallback = &onContactAdded;
}

PhysicsWorld::Impl::~Impl() { detachEverything(); }

// Components may outlive the world, so their world and proxy pointers are cleared and a later
// disable call returns early. Objects leave Bullet's world before their proxies are freed, because
// it holds bare pointers to them. It runs from both destructors; the second time the lists are
// already empty.
void PhysicsWorld::Impl::detachEverything() {
    for (Collider* c : colliders) {
        Collider::Impl& ci = c->impl();
        ci.world = nullptr;
        ci.proxy = nullptr;
        ci.pending = false;
    }
    for (RigidBody* rb : rigidBodies) {
        rb->impl().world = nullptr;
        rb->impl().proxy = nullptr;
    }
    for (auto& p : fixed) removeFromWorld(*p);
    for (auto& p : bodies) removeFromWorld(*p);
    colliders.clear();
    rigidBodies.clear();
    pendingColliders.clear();
    shapeless.clear();
    contacts.clear();
    events.clear();
    resync.clear();
    fixed.clear();
    bodies.clear();
}

namespace {
// Past this many kinds of shape, those no collider uses are let go of: a
// collider scaled at every step would otherwise add a kind each time.
constexpr size_t kSharedShapeBound = 512;
}  // namespace

// Gives null when the collider cannot make a shape; that is not cached, so a later call tries
// again. A use count of 1 means the cache alone holds the shape, and such entries are swept before
// a new kind joins 512 others. The bound is soft: if all are in use, the cache grows past it.
std::shared_ptr<btCollisionShape> PhysicsWorld::Impl::shapeFor(const Collider& c, glm::vec3 scale) {
    Collider::ShapeKey key;
    if (!shareShapes || !c.shapeKey(scale, key)) return c.createShape(scale);
    if (auto it = sharedShapes.find(key); it != sharedShapes.end()) return it->second;
    std::shared_ptr<btCollisionShape> shape = c.createShape(scale);
    if (!shape) return shape;
    if (sharedShapes.size() >= kSharedShapeBound)
        std::erase_if(sharedShapes, [](const auto& entry) { return entry.second.use_count() == 1; });
    sharedShapes.emplace(key, shape);
    return shape;
}

// ---- registration -----------------------------------------------------

void PhysicsWorld::Impl::colliderEnabled(Collider& c) {
    if (delivering) {
        resync.push_back(&c);
        return;
    }
    Collider::Impl& ci = c.impl();
    // A second call for a registered collider does nothing, so it cannot be listed twice.
    if (ci.world) return;
    ci.world = this;
    // Serials only go up, and a collider that leaves and returns gets a new one. They order a
    // body's children and form the key of a contact pair.
    ci.serial = ++nextSerial;
    ci.slot = colliders.size();
    colliders.push_back(&c);
    ci.pending = true;
    pendingColliders.push_back(&c);
}

void PhysicsWorld::Impl::colliderDisabled(Collider& c) {
    // A handler may be running against this collider's contacts: it leaves
    // once delivery is over (its events are dropped meanwhile).
    if (delivering && c.alive()) {
        resync.push_back(&c);
        return;
    }
    // A collider that dies during delivery may still be queued here; no list may keep its pointer.
    std::erase(resync, static_cast<Component*>(&c));
    Collider::Impl& ci = c.impl();
    if (ci.world != this) return;
    if (ci.pending) std::erase(pendingColliders, &c);
    ci.pending = false;
    std::erase(shapeless, &c);
    detach(c, true);
    // The last collider takes over the freed slot and learns its new index, so nothing else in the
    // list has to shift. If this one is the last, it is simply put back onto itself and popped.
    colliders[ci.slot] = colliders.back();
    colliders[ci.slot]->impl().slot = ci.slot;
    colliders.pop_back();
    ci.world = nullptr;
}

// The pending flag keeps a collider from being queued twice, so several changes between two
// flushes lead to one placement.
void PhysicsWorld::Impl::colliderChanged(Collider& c) {
    Collider::Impl& ci = c.impl();
    if (ci.world != this || ci.pending) return;
    ci.pending = true;
    pendingColliders.push_back(&c);
}

namespace {
// Queues the colliders of this object and those below it, to have their owner looked up again. It
// stops at a child object with a registered body of its own, since the nearest body owns a
// collider and nothing changes below there. The top object is exempt because it carries the body
// just registered.
void markSubtree(PhysicsWorld::Impl& w, SceneObject& o, bool top) {
    if (!top)
        if (auto* rb = o.getComponent<RigidBody>(); rb && rb->impl().world) return;
    for (auto* c : o.getComponents<Collider>()) w.colliderChanged(*c);
    for (Transform* child : o.transform().children()) markSubtree(w, child->object(), false);
}
}  // namespace

// The body gets its Bullet object at once but stays out of the Bullet world. Its proxy starts out
// with shapeDirty set, so the next flush() builds the shape from the colliders placed by then and
// adds it.
void PhysicsWorld::Impl::bodyEnabled(RigidBody& rb) {
    if (delivering) {
        resync.push_back(&rb);
        return;
    }
    RigidBody::Impl& ri = rb.impl();
    if (ri.world) return;
    auto p = std::make_unique<Proxy>();
    p->kind = Proxy::Kind::Body;
    p->body = &rb;
    p->compound = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(ri.mass, nullptr, p->compound.get());
    p->object = std::make_unique<btRigidBody>(info);
    p->object->setUserPointer(p.get());
    p->pose = worldPose(rb.transform());
    p->object->setWorldTransform(toBt(p->pose));
    p->object->setInterpolationWorldTransform(toBt(p->pose));
    p->slot = bodies.size();
    ri.world = this;
    ri.proxy = p.get();
    ri.slot = rigidBodies.size();
    rigidBodies.push_back(&rb);
    applyBodySettings(*p);
    bodies.push_back(std::move(p));
    // The colliders below it now belong to it.
    markSubtree(*this, rb.object(), true);
}

void PhysicsWorld::Impl::bodyDisabled(RigidBody& rb) {
    if (delivering && rb.alive()) {
        resync.push_back(&rb);
        return;
    }
    std::erase(resync, static_cast<Component*>(&rb));
    RigidBody::Impl& ri = rb.impl();
    if (ri.world != this) return;
    Proxy* p = ri.proxy;
    // Saved so that a body switched off and on again goes on at its old speed: rebuildBody()
    // starts the new Bullet object from these values.
    if (!ri.kinematic) {
        ri.velocity = toGlm(p->object->getLinearVelocity());
        ri.angularVelocity = toGlm(p->object->getAngularVelocity());
    }
    // Its colliders leave with it, and find a new holder at the next flush
    // if they are still enabled.
    for (Collider* c : p->colliders) {
        endContactsOf(*c);
        c->impl().proxy = nullptr;
        colliderChanged(*c);
    }
    p->colliders.clear();
    // Triggers that move with this body have fixed proxies naming it as their body, and those must
    // go too. The collider is read first, as destroyFixed() frees f. It also moves the last proxy
    // into slot i, so i advances only when nothing was removed.
    for (size_t i = 0; i < fixed.size();) {
        Proxy& f = *fixed[i];
        if (f.body == &rb) {
            Collider* c = f.colliders.front();
            endContactsOf(*c);
            c->impl().proxy = nullptr;
            destroyFixed(f);
            colliderChanged(*c);
        } else {
            ++i;
        }
    }
    removeFromWorld(*p);
    const size_t slot = p->slot;
    // Overwriting the slot frees p. If p is itself the last entry, moving the unique_ptr onto
    // itself keeps the object, and pop_back() frees it.
    bodies[slot] = std::move(bodies.back());
    bodies[slot]->slot = slot;
    bodies.pop_back();
    rigidBodies[ri.slot] = rigidBodies.back();
    rigidBodies[ri.slot]->impl().slot = ri.slot;
    rigidBodies.pop_back();
    ri.world = nullptr;
    ri.proxy = nullptr;
}

void PhysicsWorld::Impl::bodyChanged(RigidBody& rb) {
    if (Proxy* p = rb.impl().proxy) rebuildBody(*p);
}

// ---- placement of colliders ------------------------------------------

RigidBody* PhysicsWorld::Impl::ownerBodyOf(const Collider& c) const {
    // The search starts at the collider's own object and goes up, so the nearest body wins. One
    // that is not registered in this world is passed over.
    for (const Transform* t = &c.transform(); t; t = t->parent())
        for (auto* rb : t->object().getComponents<RigidBody>())
            if (rb->impl().world == this) return rb;
    return nullptr;
}

// Decides what holds a collider: a solid one below a registered body joins that body's shape,
// while a trigger, or a collider without a body, gets a fixed proxy. If the holder stays the same
// body, only the shape is exchanged; otherwise the old holder is left first. A body that gains a
// collider is only marked dirty, so flush() rebuilds it once after the whole queue is placed.
void PhysicsWorld::Impl::place(Collider& c) {
    Collider::Impl& ci = c.impl();
    RigidBody* owner = ownerBodyOf(c);
    Proxy* target = (!c.isTrigger() && owner) ? owner->impl().proxy : nullptr;
    Proxy* current = ci.proxy;
    if (current && current == target) {
        // Same body, new shape: the old one stays alive until the body is
        // rebuilt, since the compound still points at it.
        auto shape = shapeFor(c, worldPose(c.transform()).scale);
        if (!shape) {
            detach(c, true);
            return;
        }
        std::swap(shape, ci.shape);
        current->retired.push_back(std::move(shape));
        current->shapeDirty = true;
        return;
    }
    // A fixed collider always comes through here and gets a new proxy. Its contacts live on unless
    // it changed between solid and trigger: a contact takes its kind when it is first made, so a
    // kept one would go on as the wrong kind.
    if (current) detach(c, current->trigger != c.isTrigger());
    ci.shape = shapeFor(c, worldPose(c.transform()).scale);
    if (!ci.shape) {
        shapeless.push_back(&c);
        // Shapeless colliders are tried again at each flush, so without this flag the warning
        // would come back at every step.
        if (!ci.warnedNoShape) {
            ci.warnedNoShape = true;
            engine.log().warning("physics: " + c.typeName() + " on '" + c.object().name() +
                                 "' has no shape (a mesh collider needs a mesh on its object)");
        }
        return;
    }
    if (target) {
        auto& list = target->colliders;
        // Inserting by serial keeps the children in the same order however the queue was ordered:
        // with serials 2 and 5 in the list, 4 goes between them.
        list.insert(std::upper_bound(list.begin(), list.end(), &c,
                                     [](const Collider* a, const Collider* b) {
                                         return a->impl().serial < b->impl().serial;
                                     }),
                    &c);
        ci.proxy = target;
        target->shapeDirty = true;
    } else {
        makeFixed(c, owner);
    }
}

// Takes the collider from its holder but leaves it registered. A fixed proxy goes with its only
// collider; a body lives on and is rebuilt at once, so that its compound no longer points at this
// collider's shape.
void PhysicsWorld::Impl::detach(Collider& c, bool endContacts) {
    Collider::Impl& ci = c.impl();
    if (endContacts) endContactsOf(c);
    Proxy* p = ci.proxy;
    if (!p) return;
    ci.proxy = nullptr;
    if (p->kind == Proxy::Kind::Fixed) {
        destroyFixed(*p);
    } else {
        std::erase(p->colliders, &c);
        rebuildBody(*p);
    }
}

// The centre is scaled, turned, then added to the position: with position (10, 0, 0), scale 2, a
// quarter turn about z and centre (1, 0, 0), the origin is (10, 2, 0). The scale itself is not in
// the transform, since the shape was made for it.
btTransform PhysicsWorld::Impl::fixedTransform(const Collider& c, const Pose& pose) const {
    const glm::vec3 origin = pose.position + pose.rotation * (pose.scale * c.center());
    return btTransform(wobble::toBt(pose.rotation), wobble::toBt(origin));
}

void PhysicsWorld::Impl::makeFixed(Collider& c, RigidBody* owner) {
    auto p = std::make_unique<Proxy>();
    p->kind = Proxy::Kind::Fixed;
    // Set only for triggers, as a solid collider with an owner joins the body's shape. Through it
    // the pair filter keeps the trigger off its own body, deliverTo() reaches the body's object,
    // and bodyDisabled() finds the proxy.
    p->body = owner;
    p->colliders = {&c};
    p->trigger = c.isTrigger();
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, c.impl().shape.get());
    info.m_friction = materialOf(&c).dynamicFriction;
    p->object = std::make_unique<btRigidBody>(info);
    btRigidBody& o = *p->object;
    // A solid one moves as a kinematic object, so that Bullet gives it the
    // velocity of its motion and it carries what rests on it. A trigger
    // pushes nothing and its velocity is never asked for: it stays a static
    // object, which Bullet leaves out of its per-step passes over moving
    // bodies.
    int flags = o.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    flags |= p->trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : btCollisionObject::CF_KINEMATIC_OBJECT;
    o.setCollisionFlags(flags);
    o.setUserPointer(p.get());
    p->pose = worldPose(c.transform());
    const btTransform t = fixedTransform(c, p->pose);
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(t);
    c.impl().proxy = p.get();
    p->slot = fixed.size();
    Proxy& ref = *p;
    fixed.push_back(std::move(p));
    // Comes last: adding the object makes Bullet take its bounds from the transform and ask the
    // pair filter, which needs the user pointer. p was moved from above, so the proxy is reached
    // through ref.
    addToWorld(ref);
}

// Frees p, so neither it nor a pointer to it may be used afterwards. The last proxy moves into its
// slot, and a loop over fixed has to look at the same index again.
void PhysicsWorld::Impl::destroyFixed(Proxy& p) {
    removeFromWorld(p);
    const size_t slot = p.slot;
    fixed[slot] = std::move(fixed.back());
    fixed[slot]->slot = slot;
    fixed.pop_back();
}

// The key is a pair of serials with the lower one first, so one collider's contacts can lie
// anywhere in the map and all of it is searched. The contacts go without an event.
void PhysicsWorld::Impl::endContactsOf(const Collider& c) {
    for (auto it = contacts.begin(); it != contacts.end();) {
        const Contact& k = it->second;
        if (k.a.get() == &c || k.b.get() == &c) {
            // Whatever rested on it must notice that it is gone.
            const Collider* other = k.a.get() == &c ? k.b.get() : k.a.get();
            if (other) wakeProxy(other->impl().proxy);
            it = contacts.erase(it);
        } else {
            ++it;
        }
    }
}

// Accepts null. Fixed and kinematic objects are left out because syncBeforeStep() decides when
// those are awake.
void PhysicsWorld::Impl::wakeProxy(Proxy* p) {
    if (p && p->kind == Proxy::Kind::Body && !p->body->impl().kinematic) p->object->activate(true);
}

// ---- bodies -------------------------------------------------------------

void PhysicsWorld::Impl::setBodyGravity(Proxy& p) {
    const RigidBody::Impl& s = p.body->impl();
    btRigidBody& o = *p.object;
    if (s.useGravity && !s.kinematic) {
        o.setFlags(o.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        o.setGravity(wobble::toBt(gravity));
    } else {
        // The flag keeps Bullet from giving this body the world's gravity later on. The body also
        // holds a gravity of its own, which has to be zeroed separately.
        o.setFlags(o.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        o.setGravity(btVector3(0, 0, 0));
    }
}

void PhysicsWorld::Impl::applyBodySettings(Proxy& p) {
    // Works from the collider list and the shape the object has now, so rebuildBody() sets both
    // before it calls this.
    const RigidBody::Impl& s = p.body->impl();
    btRigidBody& o = *p.object;
    const bool solid = !p.colliders.empty();
    int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (s.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (!solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    if (s.kinematic) {
        o.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        const float mass = std::max(s.mass, kMinMass);
        btVector3 inertia(0, 0, 0);
        if (solid) {
            o.getCollisionShape()->calculateLocalInertia(mass, inertia);
        } else {
            // A body without solid colliders still turns when told to: give it
            // the inertia of a small ball.
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        }
        o.setMassProps(mass, inertia);
    }
    // Setting the mass changes only the inertia in the body's own frame; the world-space tensor
    // has to be worked out from it again.
    o.updateInertiaTensor();
    // This is what mayTouch() and addToWorld() go by. A body without solid colliders does not
    // count as dynamic there, though Bullet still moves it.
    p.dynamic = !s.kinematic && solid;
    o.setLinearFactor(wobble::toBt(freeAxes(s.constraints, 0)));
    o.setAngularFactor(wobble::toBt(freeAxes(s.constraints, 3)));
    o.setDamping(dampingFor(s.drag), dampingFor(s.angularDrag));
    setBodyGravity(p);
    // Continuous detection sweeps a sphere inside the body; Bullet does it
    // only for a single convex shape.
    const btCollisionShape* shape = o.getCollisionShape();
    if (s.continuous && !s.kinematic && solid && shape->isConvex()) {
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * 0.5f;
        // For bounds of 2 by 1 by 4 this is 0.5: sweeping starts when a step moves the body
        // further than 0.5, with a sphere of radius 0.4. A threshold of zero, as set below, turns
        // sweeping off.
        const float inner = std::min({half.x(), half.y(), half.z()});
        o.setCcdMotionThreshold(inner);
        o.setCcdSweptSphereRadius(0.8f * inner);
    } else {
        o.setCcdMotionThreshold(0.0f);
    }
    if (const Collider* c = p.colliderAt(0)) o.setFriction(materialOf(c).dynamicFriction);
}

// The Bullet object stays the same but leaves the world, gets a new shape and settings, and is
// added again. Its broadphase pairs are therefore found anew and mayTouch() judges them by the new
// state. The velocity is carried over in the component's own fields.
void PhysicsWorld::Impl::rebuildBody(Proxy& p) {
    RigidBody::Impl& s = p.body->impl();
    btRigidBody& o = *p.object;
    // Asks the Bullet object and not the setting: its flag still tells how the body was before the
    // change. A body that has just been made kinematic so keeps its last simulated velocity in the
    // component.
    if (p.inWorld && !o.isKinematicObject()) {
        s.velocity = toGlm(o.getLinearVelocity());
        s.angularVelocity = toGlm(o.getAngularVelocity());
    }
    removeFromWorld(p);
    const Pose bodyPose = worldPose(p.body->transform());
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(p.colliders.size()));
    p.built.clear();
    // The first entry is the body's own and holds its scale; collider k is at built[k + 1], which
    // is where syncBeforeStep() looks.
    p.built.push_back({glm::vec3(0.0f), glm::quat(1, 0, 0, 0), bodyPose.scale});
    bool offset = false;
    const glm::quat inv = glm::inverse(bodyPose.rotation);
    for (Collider* c : p.colliders) {
        const Pose cp = worldPose(c->transform());
        Pose rel;
        // A collider on the body's own object needs no rotation worked out. The exact identity
        // matters, since rounding would make the test for an offset below see one.
        if (&c->object() == &p.body->object()) {
            rel.position = bodyPose.scale * c->center();
        } else {
            // The child's centre is worked out in world space, then brought into the body's frame:
            // an unturned body at (5, 0, 0) and an unturned child at (7, 0, 0) with scale 1 and
            // centre (0, 1, 0) give (2, 1, 0).
            rel.position = inv * (cp.position + cp.rotation * (cp.scale * c->center()) - bodyPose.position);
            rel.rotation = glm::normalize(inv * cp.rotation);
        }
        rel.scale = cp.scale;
        p.built.push_back(rel);
        if (rel.position != glm::vec3(0.0f) || rel.rotation != glm::quat(1, 0, 0, 0)) offset = true;
        compound->addChildShape(btTransform(wobble::toBt(rel.rotation), wobble::toBt(rel.position)),
                                c->impl().shape.get());
    }
    // One collider without an offset is used directly, which keeps a convex shape convex and so
    // lets applyBodySettings() switch on continuous detection. An offset, several colliders or
    // none need the compound.
    if (p.colliders.size() == 1 && !offset) {
        o.setCollisionShape(p.colliders.front()->impl().shape.get());
    } else {
        o.setCollisionShape(compound.get());
    }
    // The old compound and the retired shapes may be let go of only now that the object points at
    // its new shape.
    p.compound = std::move(compound);
    p.retired.clear();
    applyBodySettings(p);
    // Frozen axes are zeroed here because Bullet's factors act on forces and impulses, and would
    // not stop a velocity the body already has.
    if (!s.kinematic) {
        o.setLinearVelocity(wobble::toBt(s.velocity * freeAxes(s.constraints, 0)));
        o.setAngularVelocity(wobble::toBt(s.angularVelocity * freeAxes(s.constraints, 3)));
    } else {
        o.setLinearVelocity(btVector3(0, 0, 0));
        o.setAngularVelocity(btVector3(0, 0, 0));
    }
    p.pose = worldPose(p.body->transform());
    // Both transforms are set alike, as Bullet would take a difference between them for motion of
    // a kinematic body and derive a velocity from it.
    o.setWorldTransform(toBt(p.pose));
    o.setInterpolationWorldTransform(toBt(p.pose));
    p.shapeDirty = false;
    addToWorld(p);
}

// Triggers and dynamic bodies may meet all groups, while still and kinematic solids may meet all
// but their own. A body without solid colliders gets an empty mask: it meets nothing, but has to
// be in the world for Bullet to move it.
void PhysicsWorld::Impl::addToWorld(Proxy& p) {
    if (p.inWorld) return;
    btRigidBody& o = *p.object;
    int group = kGroupStill;
    int mask = kMaskAll ^ kGroupStill;
    if (p.trigger) {
        group = kGroupTrigger;
        mask = kMaskAll;
    } else if (p.kind == Proxy::Kind::Body && p.colliders.empty()) {
        group = kGroupDynamic;
        mask = 0;
    } else if (p.dynamic) {
        group = kGroupDynamic;
        mask = kMaskAll;
    } else if (p.kind == Proxy::Kind::Fixed && p.colliders.front()->ignoresTriggers()) {
        // Dropped in the broadphase: such pairs never reach the narrowphase.
        mask ^= kGroupTrigger;
        // It meets dynamic bodies only, so bounds larger than its shape
        // cost no more than a few empty pair tests.
        p.looseBounds = true;
    }
    world->addRigidBody(&o, group, mask);
    p.inWorld = true;
    if (o.isStaticOrKinematicObject()) {
        // One step awake to find what it already overlaps; the sync puts it
        // to sleep while it stands still.
        o.forceActivationState(ACTIVE_TAG);
        p.movedLastStep = true;
    } else {
        o.activate(true);
    }
    if (p.kind == Proxy::Kind::Body) setBodyGravity(p);
}

void PhysicsWorld::Impl::removeFromWorld(Proxy& p) {
    if (!p.inWorld) return;
    world->removeRigidBody(p.object.get());
    p.inWorld = false;
}

// For a move made by game code. Both transforms jump together, so Bullet derives no velocity from
// the distance, and a dynamic body keeps the velocity it had.
void PhysicsWorld::Impl::teleport(Proxy& p, const Pose& pose) {
    btRigidBody& o = *p.object;
    const btTransform t = toBt(pose);
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(t);
    p.pose = pose;
    if (o.isStaticOrKinematicObject()) {
        o.forceActivationState(ACTIVE_TAG);
        p.movedLastStep = true;
    } else {
        o.activate(true);
    }
    if (p.inWorld) world->updateSingleAabb(&o);
}

// ---- the step ------------------------------------------------------------

void PhysicsWorld::Impl::flush() {
    // A mesh collider may get its mesh after it was enabled.
    for (Collider* c : std::exchange(shapeless, {})) colliderChanged(*c);
    if (!pendingColliders.empty()) {
        // Moved out first, so that a collider queued while these are placed lands in the emptied
        // list and waits for the next flush, instead of changing the list being walked.
        auto pending = std::move(pendingColliders);
        pendingColliders.clear();
        for (Collider* c : pending) {
            if (!c->impl().pending) continue;
            c->impl().pending = false;
            place(*c);
        }
    }
    // Runs after all placements, so a body with many new colliders is rebuilt once. It also brings
    // in newly enabled bodies that have no colliders.
    for (auto& p : bodies)
        if (p->shapeDirty || !p->inWorld) rebuildBody(*p);
}

// Carries what game code did to Transforms since the last step into Bullet, bodies first and fixed
// proxies after. It also puts kinematic and fixed objects that stand still to sleep, which spares
// Bullet testing pairs of sleeping objects.
void PhysicsWorld::Impl::syncBeforeStep() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        Proxy& p = *bodies[i];
        const Pose now = worldPose(p.body->transform());
        bool stale = p.built.empty() || p.built.front().scale != now.scale;
        for (size_t k = 0; !stale && k < p.colliders.size(); ++k) {
            const Collider* c = p.colliders[k];
            if (&c->object() == &p.body->object()) continue;
            // A child collider moved against its body (or was rescaled).
            const Pose cp = worldPose(c->transform());
            const glm::quat inv = glm::inverse(now.rotation);
            const Pose& was = p.built[k + 1];
            // Small tolerances keep rounding in a moving parent chain from rebuilding the body at
            // each step. The dot product of two unit quaternions is 1 for the same turn, and fabs
            // lets q and -q match, as both stand for one rotation.
            stale = cp.scale != was.scale ||
                    glm::length(inv * (cp.position + cp.rotation * (cp.scale * c->center()) - now.position) -
                                was.position) > 1e-4f ||
                    std::fabs(glm::dot(glm::normalize(inv * cp.rotation), was.rotation)) < 1.0f - 1e-6f;
        }
        if (stale) {
            // The replaced shapes go to retired because the old compound points at them until
            // rebuildBody() puts a new one in place. Where no new shape can be made, the old one
            // stays.
            for (Collider* c : p.colliders)
                if (auto shape = shapeFor(*c, worldPose(c->transform()).scale)) {
                    p.retired.push_back(std::move(c->impl().shape));
                    c->impl().shape = std::move(shape);
                }
            rebuildBody(p);
        }
        btRigidBody& o = *p.object;
        if (p.body->impl().kinematic) {
            if (!samePlace(now, p.pose)) {
                // Only the world transform moves: Bullet derives the
                // kinematic velocity from the last one.
                o.setWorldTransform(toBt(now));
                o.forceActivationState(ACTIVE_TAG);
                p.movedLastStep = true;
            } else if (p.movedLastStep) {
                // Stays awake for one more step after its last motion: Bullet then sees no
                // movement and brings the kinematic velocity down to zero. Sleep follows at the
                // step after that.
                p.movedLastStep = false;
            } else if (o.getActivationState() != ISLAND_SLEEPING) {
                o.forceActivationState(ISLAND_SLEEPING);
                o.setLinearVelocity(btVector3(0, 0, 0));
                o.setAngularVelocity(btVector3(0, 0, 0));
            }
            p.pose = now;
        } else {
            // p.pose is what writeBack() read after the last step, so a difference means that
            // something else moved the Transform.
            if (!samePlace(now, p.pose)) teleport(p, now);
            // Kept because the solver will have changed them by the time collectContacts() works
            // out how fast two things met.
            p.preLinear = toGlm(o.getLinearVelocity());
            p.preAngular = toGlm(o.getAngularVelocity());
        }
    }
    for (size_t i = 0; i < fixed.size(); ++i) {
        Proxy& p = *fixed[i];
        btRigidBody& o = *p.object;
        // Most of the road stands still: a collider with nothing changed on
        // its chain since the last step is where it was put then. Its pose
        // was kept for its own transform, which a collider never changes.
        if ((p.atKeptPose && p.current.holds()) || p.current.of(p.colliders.front()->transform()) == p.pose) {
            p.atKeptPose = true;
            if (p.movedLastStep) {
                p.movedLastStep = false;
            } else if (o.getActivationState() != ISLAND_SLEEPING) {
                o.forceActivationState(ISLAND_SLEEPING);
                o.setLinearVelocity(btVector3(0, 0, 0));
                o.setAngularVelocity(btVector3(0, 0, 0));
            }
            continue;
        }
        Collider& c = *p.colliders.front();
        // The test above failed, so p.current.of() has just run and this is the collider's pose as
        // of now.
        const Pose& now = p.current.pose;
        if (now.scale != p.pose.scale) {
            // Bullet's pairs hold contact points found with the old shape, so the object leaves
            // the world for the exchange. If no shape can be made for the new scale, the old one
            // stays and only the pose is updated.
            if (auto shape = shapeFor(c, now.scale)) {
                removeFromWorld(p);
                o.setCollisionShape(shape.get());
                c.impl().shape = std::move(shape);
                addToWorld(p);
            }
        }
        o.setWorldTransform(fixedTransform(c, now));
        o.forceActivationState(ACTIVE_TAG);
        p.movedLastStep = true;
        p.pose = now;
        p.atKeptPose = p.pose == now;  // not for a pose with a NaN in it
    }
}

void PhysicsWorld::Impl::clearTriggerManifolds() {
    // A trigger's points are never solved, and a point kept from the step it
    // entered stays valid for Bullet while the other side moves straight
    // through, so the overlap would outlast the real one. A trigger pair
    // that is tested again this step starts from an empty manifold.
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        // Pairs with both sides asleep are left alone: Bullet will not test them in this step, so
        // an emptied manifold would stay empty and a standing overlap would seem to end.
        if ((!a->hasContactResponse() || !b->hasContactResponse()) && (a->isActive() || b->isActive()))
            m->clearManifold();
    }
}

void PhysicsWorld::Impl::writeBack() {
    for (auto& pp : bodies) {
        Proxy& p = *pp;
        // A sleeping body has not moved, and a kinematic one follows its Transform rather than
        // leading it.
        if (!p.inWorld || p.body->impl().kinematic || !p.object->isActive()) continue;
        const btTransform& t = p.object->getWorldTransform();
        Transform& tr = p.body->transform();
        tr.setPosition(toGlm(t.getOrigin()));
        tr.setRotation(toGlm(t.getRotation()));
        // Read back, so that a Transform that nobody touched compares equal
        // at the next step despite rounding in the parent chain.
        p.pose = worldPose(tr);
    }
}

// Folds Bullet's points into one lasting Contact for each pair of colliders, then walks the
// contacts to make events. A pair begins once and is forgotten only after more than 0.05 seconds
// apart: with steps of 0.02 that is the third step without a touch. Touching again before then
// gives no second begin.
void PhysicsWorld::Impl::collectContacts(float seconds) {
    ++stepIndex;
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const Proxy* pa = proxyOf(m->getBody0());
        const Proxy* pb = proxyOf(m->getBody1());
        if (!pa || !pb) continue;
        const bool solved = m->getBody0()->hasContactResponse() && m->getBody1()->hasContactResponse();
        for (int j = 0; j < points; ++j) {
            btManifoldPoint& pt = m->getContactPoint(j);
            // Looked up for each point, since a body can have several colliders and one manifold
            // may then cover several pairs.
            Collider* ca = pa->colliderAt(pt.m_index0);
            Collider* cb = pb->colliderAt(pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            // Kept points carry the friction of the step they were found in;
            // refresh them so a material changed at run time acts at once.
            if (solved) combineMaterials(pt, m->getBody0(), ca, m->getBody1(), cb);
            // Positive when the shapes overlap. A gap of 0.01 gives a depth of -0.01 and still
            // counts as touching; a gap of 0.03 does not.
            const float depth = -pt.getDistance();
            if (-depth > kTouchDistance) continue;
            // Bullet may report a pair either way round; ordering by serial gives 7 and 3 the key
            // (3, 7) in both cases.
            const bool swap = ca->impl().serial > cb->impl().serial;
            Collider* first = swap ? cb : ca;
            Collider* second = swap ? ca : cb;
            auto [it, inserted] =
                contacts.try_emplace({first->impl().serial, second->impl().serial}, Contact{first, second});
            Contact& k = it->second;
            if (inserted) k.trigger = ca->isTrigger() || cb->isTrigger();
            // Of several points in one step the deepest is kept. The first point of a step is
            // taken whatever its depth, since k.depth then dates from an earlier step.
            if (k.seenStep == stepIndex && depth <= k.depth) continue;
            k.seenStep = stepIndex;
            k.depth = depth;
            // Handlers are given a point and a velocity only when a collision begins, so these are
            // not worked out again for a pair already known.
            if (!k.fresh) continue;
            const btVector3 onA = pt.getPositionWorldOnA();
            const btVector3 onB = pt.getPositionWorldOnB();
            k.point = toGlm((onA + onB) * 0.5f);
            // After the step a dynamic body's velocity already contains the bounce, so the one
            // saved by syncBeforeStep() is used. Other objects are not pushed by the impact, and
            // their present velocity will do.
            auto velocityAt = [&](const Proxy* p, const btCollisionObject* o, glm::vec3 at) {
                if (p->kind == Proxy::Kind::Body && !p->body->impl().kinematic) {
                    const glm::vec3 r = at - toGlm(o->getWorldTransform().getOrigin());
                    return p->preLinear + glm::cross(p->preAngular, r);
                }
                return toGlm(pointVelocity(o, wobble::toBt(at)));
            };
            const glm::vec3 va = velocityAt(pa, m->getBody0(), k.point);
            const glm::vec3 vb = velocityAt(pb, m->getBody1(), k.point);
            // The result has to be b's velocity relative to a, where a is the collider with the
            // lower serial. When the order was swapped, pa is on b's side and the difference turns
            // round.
            k.relativeVelocity = swap ? va - vb : vb - va;
        }
    }
    events.clear();
    for (auto it = contacts.begin(); it != contacts.end();) {
        Contact& k = it->second;
        if (!k.a || !k.b) {
            it = contacts.erase(it);
            continue;
        }
        if (k.seenStep == stepIndex) {
            k.apartSeconds = 0.0f;
            if (k.fresh) {
                k.fresh = false;
                events.push_back({k.trigger ? EventKind::TriggerBegin : EventKind::CollisionBegin, k.a, k.b, k.point,
                                  k.relativeVelocity});
            }
            // The step in which a trigger is entered therefore gives a begin and a stay, in that
            // order.
            if (k.trigger) events.push_back({EventKind::TriggerStay, k.a, k.b, k.point, glm::vec3(0.0f)});
            ++it;
        } else {
            k.apartSeconds += seconds;
            if (k.apartSeconds > kReleaseSeconds) {
                it = contacts.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Gives one event to one of its two sides. The components on the collider's own object hear it
// first, then those on its body's object if that is a different one.
void PhysicsWorld::Impl::deliverTo(const Event& e, bool toA) {
    Collider* self = toA ? e.a.get() : e.b.get();
    Collider* other = toA ? e.b.get() : e.a.get();
    if (!self || !other) return;
    SceneObject* receivers[2] = {&self->object(), nullptr};
    if (const Proxy* p = self->impl().proxy; p && p->body && &p->body->object() != receivers[0])
        receivers[1] = &p->body->object();
    // Each side gets the other's velocity relative to itself. The event holds b's relative to a,
    // so it is negated for b.
    const Collision collision{&other->object(), other->object().tag(), e.point,
                              toA ? e.relativeVelocity : -e.relativeVelocity};
    for (SceneObject* o : receivers) {
        if (!o) continue;
        // Counted once, so components that a handler adds do not get this event. The list is
        // indexed afresh each time round because adding to it may move its storage.
        const size_t count = o->components().size();
        for (size_t i = 0; i < count; ++i) {
            // Checked before every call: an earlier handler may have switched
            // either side off.
            if (!self->isActiveAndEnabled() || !other->isActiveAndEnabled()) return;
            Component* c = o->components()[i].get();
            if (!c->isActiveAndEnabled()) continue;
            switch (e.kind) {
                case EventKind::CollisionBegin: c->onCollisionBegin(collision); break;
                case EventKind::TriggerBegin: c->onTriggerBegin(other->object()); break;
                case EventKind::TriggerStay: c->onTriggerStay(other->object()); break;
            }
        }
    }
}

void PhysicsWorld::Impl::deliver() {
    if (events.empty()) return;
    delivering = true;
    const size_t n = events.size();
    for (size_t i = 0; i < n; ++i) {
        deliverTo(events[i], true);
        deliverTo(events[i], false);
    }
    // Cleared before finishDelivery(), whose enable and disable calls would otherwise queue
    // themselves again without end.
    delivering = false;
    events.clear();
    finishDelivery();
}

void PhysicsWorld::Impl::finishDelivery() {
    // Goes by each component's state now, not by the change that queued it: one switched off and
    // on again needs nothing, and one queued twice is handled once. The list is moved out first
    // because the disable calls erase from resync.
    while (!resync.empty()) {
        auto list = std::move(resync);
        resync.clear();
        for (Component* comp : list) {
            const bool on = comp->isActiveAndEnabled();
            if (auto* c = dynamic_cast<Collider*>(comp)) {
                if (on && !c->impl().world) colliderEnabled(*c);
                if (!on && c->impl().world == this) colliderDisabled(*c);
            } else if (auto* rb = dynamic_cast<RigidBody*>(comp)) {
                if (on && !rb->impl().world) bodyEnabled(*rb);
                if (!on && rb->impl().world == this) bodyDisabled(*rb);
            }
        }
    }
}

void PhysicsWorld::Impl::step(float seconds) {
    // Written this way round so that a NaN is turned away along with zero and negative lengths.
    if (!(seconds > 0.0f)) return;
    flush();
    syncBeforeStep();
    clearTriggerManifolds();
    // One internal step of exactly this length: the engine owns the clock.
    world->stepSimulation(seconds, 0, seconds);
    world->dropPredictiveContacts();
    // Done before the events go out, so that handlers find the bodies where this step left them.
    writeBack();
    collectContacts(seconds);
    deliver();
}

// ---- PhysicsWorld ---------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {
    engine.setPhysics(this);
    engine.services().provide<PhysicsWorld>(this);
    // Components that were enabled before the world existed join it now.
    for (const auto& o : engine.scene().objects()) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (!c->isActiveAndEnabled()) continue;
            // The order in which bodies and colliders join does not matter here: colliders are
            // only queued, and their owners are looked up at the first flush.
            if (auto* rb = dynamic_cast<RigidBody*>(c.get())) impl_->bodyEnabled(*rb);
            if (auto* col = dynamic_cast<Collider*>(c.get())) impl_->colliderEnabled(*col);
        }
    }
}

PhysicsWorld::~PhysicsWorld() {
    Engine& engine = impl_->engine;
    // Gives up its places in the engine only if it still holds them, so that another world which
    // took them over stays in place.
    if (engine.physics() == this) engine.setPhysics(nullptr);
    if (engine.services().get<PhysicsWorld>() == this) engine.services().remove<PhysicsWorld>();
    impl_->detachEverything();
}

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(glm::vec3 g) {
    impl_->gravity = g;
    impl_->world->setGravity(toBt(g));
    // Bullet skips sleeping bodies; they would wake with the old gravity.
    for (auto& p : impl_->bodies) {
        impl_->setBodyGravity(*p);
        impl_->wakeProxy(p.get());
    }
}

void PhysicsWorld::step(float seconds) { impl_->step(seconds); }

void PhysicsWorld::setShapeSharing(bool on) {
    // Clearing ends only the cache's own hold. Colliders keep the shapes they have until they are
    // next given a new one.
    impl_->shareShapes = on;
    if (!on) impl_->sharedShapes.clear();
}

// Flips a flag on the create functions made in the constructor, so their registration with the
// dispatcher stays as it is.
void PhysicsWorld::setTriggerOverlapTests(bool on) {
    for (auto& f : impl_->triggerOverlap) f->enabled = on;
}

void PhysicsWorld::setBoxFaceContacts(bool on) {
    for (auto& f : impl_->boxFaceContact) f->enabled = on;
}

// Colliders that share a shape count as one, and neither compounds nor cached shapes without a
// user are included. It flushes first, as a newly enabled collider has no shape until it is
// placed.
size_t PhysicsWorld::shapeCount() const {
    impl_->flush();
    std::set<const btCollisionShape*> shapes;
    for (const Collider* c : impl_->colliders)
        if (c->impl().shape) shapes.insert(c->impl().shape.get());
    return shapes.size();
}

// A body counts once however many solid colliders it has, and also when it has none.
size_t PhysicsWorld::collisionObjectCount() const {
    impl_->flush();
    return static_cast<size_t>(impl_->world->getNumCollisionObjects());
}

// Reports the closest hit and writes to hit only when it returns true. The flush brings in
// colliders enabled or changed since the last step, but a Transform that was merely moved reaches
// Bullet at the next step.
bool PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit,
                           bool includeTriggers) const {
    // The direction need not have unit length, but one shorter than about 1e-6 (1e-12 squared)
    // cannot be normalised sensibly. A NaN distance is turned away as well.
    if (!(maxDistance > 0.0f) || glm::dot(direction, direction) < 1e-12f) return false;
    impl_->flush();
    const glm::vec3 to = origin + glm::normalize(direction) * maxDistance;
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        bool triggers = false;
        int child = -1;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
            const Proxy* p = proxyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return p && !p->colliders.empty() && (triggers || !p->trigger);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            const btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
            // For a compound Bullet reports the child's number here, which colliderAt() needs.
            // Without it -1 will do, as a single shape ignores the index. It is set again at each
            // accepted hit, so it belongs to the closest one.
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return f;
        }
    } cb(toBt(origin), toBt(to));
    cb.triggers = includeTriggers;
    impl_->world->rayTest(toBt(origin), toBt(to), cb);
    if (!cb.hasHit()) return false;
    const Proxy* p = proxyOf(cb.m_collisionObject);
    const Collider* c = p ? p->colliderAt(cb.child) : nullptr;
    if (!c) return false;
    hit.object = &c->object();
    hit.point = toGlm(cb.m_hitPointWorld);
    hit.normal = toGlm(cb.m_hitNormalWorld.normalized());
    // The fraction runs from 0 to 1 along a ray of length maxDistance: 0.25 on a ray of 80 is a
    // distance of 20.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    return true;
}

}  // namespace wobble
