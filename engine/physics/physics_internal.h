#pragma once

// Shared by the physics layer's sources only: the Bullet side of bodies,
// colliders and the world.

#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/box_face_contact.h"
#include "engine/physics/trigger_overlap.h"

namespace wobble {

inline btVector3 toBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline glm::quat toGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    bool operator==(const Pose&) const = default;
};

// The same values Transform::position(), rotation() and lossyScale() give,
// without walking the parent chain for root objects.
Pose worldPose(const Transform& t);

// A transform's world pose as last worked out, with the change count
// of every transform up its chain then. While they are all the same, so is
// the pose: the road's standing pickups and hazards are asked for theirs at
// every step, and mostly they have not moved, so an unmoved one costs a walk
// up its short chain and no pose work. A transform's count moves when its
// parent changes, so a matching count also means the next link is still
// its parent.
struct KeptPose {
    static constexpr int kMaxLinks = 4;
    struct Link {
        const Transform* transform = nullptr;
        uint64_t changes = 0;
    };
    Link links[kMaxLinks];
    int count = 0;  // 0: nothing kept
    Pose pose;
    // The first link's own position and scale when the pose was worked out.
    // A spinning pickup or blade changes only its own turn at each step: the
    // rest of its chain and these unchanged, its world position (the
    // parent's matrix applied to its own position) and scale are what they
    // were, and only the rotation is worked out again.
    glm::vec3 ownPosition{0.0f};
    glm::vec3 ownScale{1.0f};
    // Whether nothing on t's chain changed since the pose was kept.
    bool holds(const Transform& t) const { return count > 0 && links[0].transform == &t && holds(); }
    // The same for the transform it was last kept for.
    bool holds() const;
    // The same value worldPose(t) gives.
    const Pose& of(const Transform& t);

private:
    // Whether the chain from links[from] on is still what was kept, starting
    // at the transform given.
    bool holdsFrom(int from, const Transform* at) const;
};

// One Bullet object: a rigid body's, or a static or trigger collider's own.
struct Proxy {
    enum class Kind { Body, Fixed };
    Kind kind = Kind::Fixed;
    std::unique_ptr<btRigidBody> object;
    // Body: the RigidBody. Fixed: the body a trigger moves with, if any.
    RigidBody* body = nullptr;
    // Body: its solid colliders by registration order (compound child i is
    // colliders[i]). Fixed: exactly one.
    std::vector<Collider*> colliders;
    std::unique_ptr<btCompoundShape> compound;
    // Collider shapes replaced while the compound still pointed at them;
    // let go of when the body is rebuilt.
    std::vector<std::shared_ptr<btCollisionShape>> retired;
    // The pose the proxy was last put at (Fixed, kinematic) or wrote back
    // (dynamic), to notice when game code moved the Transform.
    Pose pose;
    // Fixed: where its collider's transform is, and whether pose is that
    // place (so that a collider whose chain did not change is known to be
    // where it was put without comparing poses).
    KeptPose current;
    bool atKeptPose = false;
    // Body: the scale and child placements its shape was built with.
    std::vector<Pose> built;
    glm::vec3 preLinear{0.0f};
    glm::vec3 preAngular{0.0f};
    size_t slot = 0;
    bool inWorld = false;
    bool trigger = false;
    bool dynamic = false;
    bool movedLastStep = false;
    bool shapeDirty = true;
    // Its broadphase bounds run ahead of it along the way it moves and are
    // sent again only when it leaves them (see WobbleDynamicsWorld).
    bool looseBounds = false;

    Collider* colliderAt(int childIndex) const;
};

struct Collider::Impl {
    PhysicsWorld::Impl* world = nullptr;
    uint64_t serial = 0;
    std::shared_ptr<btCollisionShape> shape;  // maybe shared with other colliders
    Proxy* proxy = nullptr;  // its own (Fixed) or its body's
    size_t slot = 0;         // in the world's registered colliders
    bool pending = false;    // waiting for placement at the next flush
    bool warnedNoShape = false;
};

struct RigidBody::Impl {
    PhysicsWorld::Impl* world = nullptr;
    Proxy* proxy = nullptr;
    size_t slot = 0;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool kinematic = false;
    bool continuous = true;
    int32_t constraints = FreezeNone;
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
};

// Bullet keeps its speculative contacts in the dispatcher until the next
// step; dropping them after the step leaves only real contacts to report.
class WobbleDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void dropPredictiveContacts() { releasePredictiveContacts(); }
    // Active objects get new bounds, as Bullet gives them, except those with
    // loose bounds: the road's ground follows the jelly at every step and
    // overlaps everything on the road, so each new box it sent would be
    // searched against the whole tree.
    void updateAabbs() override;

private:
    void updateLooseAabb(btCollisionObject& o);
};

struct PhysicsWorld::Impl {
    explicit Impl(Engine& engine);
    ~Impl();

    Engine& engine;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> sphereBox, boxSphere;
    std::vector<std::unique_ptr<TriggerOverlapCreateFunc>> triggerOverlap;
    std::vector<std::unique_ptr<BoxFaceContactCreateFunc>> boxFaceContact;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<WobbleDynamicsWorld> world;
    std::unique_ptr<btOverlapFilterCallback> filter;

    std::vector<std::unique_ptr<Proxy>> bodies;  // Kind::Body
    std::vector<std::unique_ptr<Proxy>> fixed;   // Kind::Fixed
    std::vector<Collider*> colliders;            // registered
    std::vector<RigidBody*> rigidBodies;         // registered
    std::vector<Collider*> pendingColliders;
    std::vector<Collider*> shapeless;  // registered, retried at each flush
    // Shapes by key, for colliders alike in shape and size (the road lays
    // the same few hundred times). An entry no collider uses any more stays
    // for the next one, until the cache outgrows its bound.
    std::map<Collider::ShapeKey, std::shared_ptr<btCollisionShape>> sharedShapes;
    bool shareShapes = true;
    std::shared_ptr<btCollisionShape> shapeFor(const Collider& c, glm::vec3 scale);
    uint64_t nextSerial = 0;

    struct Contact {
        Ref<Collider> a, b;
        bool trigger = false;
        bool fresh = true;
        int64_t seenStep = -1;
        float apartSeconds = 0.0f;
        glm::vec3 point{0.0f};
        glm::vec3 relativeVelocity{0.0f};  // of b relative to a
        float depth = 0.0f;
    };
    std::map<std::pair<uint64_t, uint64_t>, Contact> contacts;
    int64_t stepIndex = 0;

    enum class EventKind { CollisionBegin, TriggerBegin, TriggerStay };
    struct Event {
        EventKind kind;
        Ref<Collider> a, b;
        glm::vec3 point;
        glm::vec3 relativeVelocity;
    };
    std::vector<Event> events;
    bool delivering = false;
    std::vector<Component*> resync;  // enable changes during delivery

    // Component hooks.
    void colliderEnabled(Collider& c);
    void colliderDisabled(Collider& c);
    void colliderChanged(Collider& c);
    void bodyEnabled(RigidBody& rb);
    void bodyDisabled(RigidBody& rb);
    void bodyChanged(RigidBody& rb);  // kinematic flag: rebuild its Bullet body

    void step(float seconds);
    void flush();

    // Body side.
    void applyBodySettings(Proxy& p);
    void rebuildBody(Proxy& p);
    void addToWorld(Proxy& p);
    void removeFromWorld(Proxy& p);
    void teleport(Proxy& p, const Pose& pose);
    void setBodyGravity(Proxy& p);

    // Collider side.
    void place(Collider& c);
    void detach(Collider& c, bool endContacts);
    RigidBody* ownerBodyOf(const Collider& c) const;
    void makeFixed(Collider& c, RigidBody* owner);
    void destroyFixed(Proxy& p);
    btTransform fixedTransform(const Collider& c, const Pose& objectPose) const;

    void endContactsOf(const Collider& c);
    void wakeProxy(Proxy* p);

    void syncBeforeStep();
    void clearTriggerManifolds();
    void writeBack();
    void collectContacts(float seconds);
    void deliver();
    void deliverTo(const Event& e, bool toA);
    void finishDelivery();

    void detachEverything();
};

Proxy* proxyOf(const btCollisionObject* o);

}  // namespace wobble
