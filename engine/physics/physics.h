#pragma once

// The physics layer's public interface, on Bullet 3. Game code uses only
// what is declared here.
//
// How bodies and colliders come together:
// - A collider belongs to the nearest enabled RigidBody on its own object or
//   up its parent chain; the solid colliders of a body form its shape (a
//   compound when there are several, or a center offset). Colliders with no
//   body are static: they follow their Transform when game code moves it.
// - A trigger never pushes anything. It reports every collider it overlaps,
//   static ones included; parts of one body, and body-less parts of one object
//   tree, never report each other.
// - Solid pairs report a collision only when at least one side is a dynamic
//   (non-kinematic) body.
// - The body's origin is its object's origin, which is also its center of
//   mass. The object's world scale scales every shape.
// - Continuous detection needs a single convex shape: a body whose shape is a
//   compound moves without it.
// - A solid collider with no body that ignores triggers (the road's ground,
//   which every pickup and hazard trigger overlaps) is never tested against
//   a trigger at all, so no trigger reports it.
// - A pair with a trigger in it is only tested for overlap (margins and the
//   touching distance included), never for how deep the overlap is.
// - A mesh hull whose reach lies in front of one face of a solid box, well
//   inside that face's edges (the jelly on the ground), meets the box through
//   that face alone: the contact the general polyhedral test finds there,
//   without searching every face and edge pair for it.
// - Boxes, spheres and mesh hulls meet boxes through exact tests. A capsule
//   uses Bullet's general convex test, which loses precision against a box
//   many hundreds of units long: keep such grounds in road-tile lengths.
// - Friction and bounciness are read from the colliders' shared materials at
//   every contact, so a material changed at run time acts at once. Friction
//   is the product of the two materials' values: dynamic friction while the
//   surfaces slide, static friction while they almost rest. Bounciness is the
//   larger of the two.
//
// Contact events are delivered after each step, in a fixed order, to every
// active and enabled component of the object that owns the collider, and
// also of the rigid body's object when the collider sits on a child of it.
// `other` is the object of the other collider (a child object, when the
// collider is on a child). Collision::relativeVelocity is the other side's
// velocity relative to this one at the first point of contact, as it was
// before the step that brought them together. onCollisionBegin and
// onTriggerBegin fire once per entry; onTriggerStay fires at every step on
// which the overlap is found, the entry step included, right after the
// begin. A pair counts as apart only after it has been separated for a few
// steps (0.05 s), so a body resting on or running along a surface keeps one
// contact even when the solver lifts it for a step. Once a collider stops
// being active and enabled (even from inside a handler) it leaves the world
// and its remaining events of the step are dropped, on both sides.

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/engine.h"

class btCollisionShape;

namespace wobble {

class PhysicsWorld;
template <class T>
class Fields;

// Shared by name: changing it at run time changes every collider using it.
struct PhysicsMaterial {
    std::string name;
    float staticFriction = 0.6f;
    float dynamicFriction = 0.6f;
    float bounciness = 0.0f;
};

// Freeze flags for RigidBody::setConstraints.
enum RigidBodyConstraints : int32_t {
    FreezeNone = 0,
    FreezePositionX = 1 << 0,
    FreezePositionY = 1 << 1,
    FreezePositionZ = 1 << 2,
    FreezeRotationX = 1 << 3,
    FreezeRotationY = 1 << 4,
    FreezeRotationZ = 1 << 5,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};
// Scene data names the flags: "FreezeAll", or several joined by '|'
// ("FreezePositionY|FreezeRotation").
std::optional<RigidBodyConstraints> enumFromName(RigidBodyConstraints*, std::string_view name);

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class RigidBody : public Component {
public:
    RigidBody();
    ~RigidBody() override;

    float mass() const;
    void setMass(float mass);
    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    glm::vec3 angularVelocity() const;  // radians per second
    void setAngularVelocity(glm::vec3 w);
    // Per-second slowing factors, the same at any step length.
    float drag() const;
    void setDrag(float drag);
    float angularDrag() const;
    void setAngularDrag(float drag);
    bool useGravity() const;
    void setUseGravity(bool on);
    bool isKinematic() const;
    void setKinematic(bool on);
    int32_t constraints() const;
    void setConstraints(int32_t flags);
    void setConstraintFlags(RigidBodyConstraints flags) { setConstraints(flags); }
    bool continuousDetection() const;
    void setContinuousDetection(bool on);

    void addForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    // Teleports the body; sticks (no snap back on the next step).
    void setPosition(glm::vec3 p);
    void setRotation(glm::quat q);
    glm::vec3 position() const;
    glm::quat rotation() const;

    static void describe(Fields<RigidBody>& f);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return trigger_; }
    void setTrigger(bool on);
    const std::shared_ptr<PhysicsMaterial>& material() const { return material_; }
    void setMaterial(std::shared_ptr<PhysicsMaterial> m);
    glm::vec3 center() const { return center_; }
    void setCenter(glm::vec3 c);
    bool ignoresTriggers() const { return ignoresTriggers_; }
    void setIgnoresTriggers(bool on);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The world builds the Bullet shape through this, with the object's
    // world scale; null when the collider has nothing to collide with.
    virtual std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const;
    // What makes the shape at this scale what it is, when that is a few
    // numbers: colliders with equal keys get one shared Bullet shape. False
    // for a shape that depends on more (a mesh).
    struct ShapeKey {
        int32_t kind = 0;
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        bool operator<(const ShapeKey& o) const;
    };
    virtual bool shapeKey(glm::vec3 scale, ShapeKey& key) const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

protected:
    // Called when a shape parameter changed: rebuilds the collision shape.
    void shapeChanged();

    bool trigger_ = false;
    std::shared_ptr<PhysicsMaterial> material_;
    glm::vec3 center_{0.0f};
    bool ignoresTriggers_ = false;

private:
    std::unique_ptr<Impl> impl_;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size() const { return size_; }
    void setSize(glm::vec3 s);
    static void describe(Fields<BoxCollider>& f);
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;
    bool shapeKey(glm::vec3 scale, ShapeKey& key) const override;

private:
    glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    static void describe(Fields<SphereCollider>& f);
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;
    bool shapeKey(glm::vec3 scale, ShapeKey& key) const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }
    void setHeight(float h);
    // 0 = x, 1 = y, 2 = z
    int32_t direction() const { return direction_; }
    void setDirection(int32_t d);
    static void describe(Fields<CapsuleCollider>& f);
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;
    bool shapeKey(glm::vec3 scale, ShapeKey& key) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int32_t direction_ = 1;
};

// Convex hull of the mesh of a MeshSource component on the same object.
class MeshCollider : public Collider {
public:
    static void describe(Fields<MeshCollider>& f);
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;
};

struct RaycastHit {
    SceneObject* object = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

// The rigid-body world; registered as the engine's PhysicsSystem and as a
// service (engine.services().get<PhysicsWorld>()). Create it after the
// engine and destroy it before; components enabled before it existed join
// it when it is created.
class PhysicsWorld : public PhysicsSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);
    void step(float seconds) override;
    bool raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit,
                 bool includeTriggers = false) const;
    // Bullet objects in the world now: inactive objects have none.
    size_t collisionObjectCount() const;
    // Colliders of the same shape and size share one Bullet shape, kept
    // while the road lays them again and again (on by default). Off, every
    // collider builds its own; a run must be the same either way.
    void setShapeSharing(bool on);
    // A pair with a trigger in it is tested for overlap only, without the
    // depth of the overlap (on by default); off, it takes the solid pairs'
    // test. Set it before colliders are placed; a run must be the same
    // either way.
    void setTriggerOverlapTests(bool on);
    // A convex hull against a solid box is tested against the one box face
    // it lies in front of, when it is well inside that face's edges (on by
    // default); off, every such pair takes the general polyhedral test. The
    // contacts are the same up to rounding. Set it before colliders are
    // placed.
    void setBoxFaceContacts(bool on);
    // Bullet shapes alive for the colliders now, shared ones counted once.
    size_t shapeCount() const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace wobble
