/*
 * Stores a body's physics settings in impl_ and forwards them to a Bullet body while impl_ has a
 * proxy for it. Without a proxy, setters just keep the value and getters return what was kept, so
 * a component can be configured before it joins the simulation. With one, velocities are read back
 * from Bullet, because stepping moves them away from the stored values. Kinematic bodies take
 * their pose from the Transform and ignore forces.
 */
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/registry.h"

namespace wobble {

namespace {

// Bullet treats a zero mass as static, so a dynamic body never gets less.
constexpr float kMinMass = 1e-4f;

// Builds a per-axis multiplier from three consecutive bits starting at first: a set bit gives 0, a
// clear one 1. Callers pass 0 for linear axes and 3 for angular ones. With only bit 4 set, first =
// 3 yields (1, 0, 1), while first = 0 yields (1, 1, 1).
glm::vec3 freeAxes(int32_t flags, int first) {
    return {flags & (1 << first) ? 0.0f : 1.0f, flags & (1 << (first + 1)) ? 0.0f : 1.0f,
            flags & (1 << (first + 2)) ? 0.0f : 1.0f};
}

}  // namespace

RigidBody::RigidBody() : impl_(std::make_unique<Impl>()) {}

RigidBody::~RigidBody() {
    // Runs while impl_ is still alive, since members are destroyed only after the destructor body.
    // The check skips bodies that hold no world.
    if (impl_->world) impl_->world->bodyDisabled(*this);
}

void RigidBody::describe(Fields<RigidBody>& f) {
    f.property("mass", &RigidBody::setMass);
    f.property("drag", &RigidBody::setDrag);
    f.property("angularDrag", &RigidBody::setAngularDrag);
    f.property("useGravity", &RigidBody::setUseGravity);
    f.property("isKinematic", &RigidBody::setKinematic);
    f.property("constraints", &RigidBody::setConstraintFlags);
    f.property("continuous", &RigidBody::setContinuousDetection);
    f.property("velocity", &RigidBody::setVelocity);
    f.property("angularVelocity", &RigidBody::setAngularVelocity);
}

void RigidBody::onEnable() {
    // With no PhysicsWorld service registered, enabling does nothing and the setters go on storing
    // values.
    if (auto* world = engine().services().get<PhysicsWorld>()) world->impl().bodyEnabled(*this);
}

void RigidBody::onDisable() {
    if (impl_->world) impl_->world->bodyDisabled(*this);
}

void RigidBody::onDestroy() {}

float RigidBody::mass() const { return impl_->mass; }

void RigidBody::setMass(float mass) {
    // Clamp before comparing, so that passing 0 to a body already at kMinMass counts as unchanged
    // and returns early.
    mass = std::max(mass, kMinMass);
    if (mass == impl_->mass) return;
    impl_->mass = mass;
    if (impl_->proxy && !impl_->kinematic) impl_->world->applyBodySettings(*impl_->proxy);
}

glm::vec3 RigidBody::velocity() const {
    // A kinematic body reports the velocity Bullet derives from its motion.
    if (impl_->proxy) return toGlm(impl_->proxy->object->getLinearVelocity());
    return impl_->velocity;
}

void RigidBody::setVelocity(glm::vec3 v) {
    // Stored ahead of the proxy check so the value is kept without a Bullet body. Frozen axes are
    // zeroed first: with bit 1 set, (3, 4, 5) is stored as (3, 0, 5).
    impl_->velocity = v * freeAxes(impl_->constraints, 0);
    if (!impl_->proxy || impl_->kinematic) return;
    btRigidBody& o = *impl_->proxy->object;
    o.setLinearVelocity(toBt(impl_->velocity));
    // Setting a velocity does not wake a sleeping Bullet body, and a sleeping body is not moved.
    o.activate(true);
}

glm::vec3 RigidBody::angularVelocity() const {
    if (impl_->proxy) return toGlm(impl_->proxy->object->getAngularVelocity());
    return impl_->angularVelocity;
}

void RigidBody::setAngularVelocity(glm::vec3 w) {
    impl_->angularVelocity = w * freeAxes(impl_->constraints, 3);
    if (!impl_->proxy || impl_->kinematic) return;
    btRigidBody& o = *impl_->proxy->object;
    o.setAngularVelocity(toBt(impl_->angularVelocity));
    o.activate(true);
}

float RigidBody::drag() const { return impl_->drag; }

void RigidBody::setDrag(float drag) {
    // Negative drag becomes 0.
    impl_->drag = std::max(drag, 0.0f);
    if (impl_->proxy) impl_->world->applyBodySettings(*impl_->proxy);
}

float RigidBody::angularDrag() const { return impl_->angularDrag; }

void RigidBody::setAngularDrag(float drag) {
    impl_->angularDrag = std::max(drag, 0.0f);
    if (impl_->proxy) impl_->world->applyBodySettings(*impl_->proxy);
}

bool RigidBody::useGravity() const { return impl_->useGravity; }

void RigidBody::setUseGravity(bool on) {
    // Returning early keeps a repeated call from waking a sleeping body.
    if (impl_->useGravity == on) return;
    impl_->useGravity = on;
    if (impl_->proxy) {
        impl_->world->setBodyGravity(*impl_->proxy);
        if (!impl_->kinematic) impl_->proxy->object->activate(true);
    }
}

bool RigidBody::isKinematic() const { return impl_->kinematic; }

void RigidBody::setKinematic(bool on) {
    // This guard matters because the code below clears both velocities: repeating
    // setKinematic(false) must not stop a moving body.
    if (impl_->kinematic == on) return;
    impl_->kinematic = on;
    // Either way the body starts its new life at rest: a kinematic body's
    // motion comes from its Transform, and a released one from physics.
    impl_->velocity = glm::vec3(0.0f);
    impl_->angularVelocity = glm::vec3(0.0f);
    // Called last, so the world sees the new mode and the cleared velocities together.
    if (impl_->proxy) impl_->world->bodyChanged(*this);
}

int32_t RigidBody::constraints() const { return impl_->constraints; }

void RigidBody::setConstraints(int32_t flags) {
    // Bits outside FreezeAll are dropped. Clearing a flag later does not bring back the velocity
    // removed here.
    impl_->constraints = flags & FreezeAll;
    impl_->velocity *= freeAxes(impl_->constraints, 0);
    impl_->angularVelocity *= freeAxes(impl_->constraints, 3);
    if (impl_->proxy) {
        btRigidBody& o = *impl_->proxy->object;
        // Bullet's factors only scale forces and impulses, so the velocity
        // along a frozen axis is cleared here as well.
        if (!impl_->kinematic) {
            // Filters Bullet's current velocity, not the stored one, which may be out of date
            // after simulation steps.
            o.setLinearVelocity(o.getLinearVelocity() * toBt(freeAxes(impl_->constraints, 0)));
            o.setAngularVelocity(o.getAngularVelocity() * toBt(freeAxes(impl_->constraints, 3)));
        }
        impl_->world->applyBodySettings(*impl_->proxy);
    }
}

bool RigidBody::continuousDetection() const { return impl_->continuous; }

void RigidBody::setContinuousDetection(bool on) {
    impl_->continuous = on;
    if (impl_->proxy) impl_->world->applyBodySettings(*impl_->proxy);
}

// Calls made without a proxy or on a kinematic body are dropped, not queued. Force and
// Acceleration accumulate for the next step, while Impulse and VelocityChange alter the velocity
// at once.
void RigidBody::addForce(glm::vec3 force, ForceMode mode) {
    if (!impl_->proxy || impl_->kinematic) return;
    btRigidBody& o = *impl_->proxy->object;
    o.activate(true);
    switch (mode) {
        case ForceMode::Force: o.applyCentralForce(toBt(force)); break;
        // Multiplying by mass cancels Bullet's division by it: an acceleration of 3 on mass 2 is
        // applied as force 6.
        case ForceMode::Acceleration: o.applyCentralForce(toBt(force * impl_->mass)); break;
        case ForceMode::Impulse: o.applyCentralImpulse(toBt(force)); break;
        case ForceMode::VelocityChange:
            // setLinearVelocity bypasses the linear factor that the central force and impulse
            // calls apply themselves, so it is multiplied in here.
            o.setLinearVelocity(o.getLinearVelocity() + toBt(force) * o.getLinearFactor());
            break;
    }
}

void RigidBody::setPosition(glm::vec3 p) {
    // The Transform must change first, because the pose handed to teleport is read back from it.
    transform().setPosition(p);
    if (impl_->proxy) impl_->world->teleport(*impl_->proxy, worldPose(transform()));
}

void RigidBody::setRotation(glm::quat q) {
    transform().setRotation(q);
    if (impl_->proxy) impl_->world->teleport(*impl_->proxy, worldPose(transform()));
}

glm::vec3 RigidBody::position() const {
    // A dynamic body answers with Bullet's own pose, which may differ from the Transform's.
    // rotation() makes the same choice.
    if (impl_->proxy && !impl_->kinematic) return toGlm(impl_->proxy->object->getWorldTransform().getOrigin());
    return transform().position();
}

glm::quat RigidBody::rotation() const {
    if (impl_->proxy && !impl_->kinematic) return toGlm(impl_->proxy->object->getWorldTransform().getRotation());
    return transform().rotation();
}

// Parses names joined by '|' into one flag set, so "FreezePositionX | FreezeRotationY" gives both
// bits. The unnamed pointer only selects this overload by type.
std::optional<RigidBodyConstraints> enumFromName(RigidBodyConstraints*, std::string_view name) {
    static const std::pair<std::string_view, int32_t> kNames[] = {
        {"FreezeNone", FreezeNone},           {"FreezePositionX", FreezePositionX},
        {"FreezePositionY", FreezePositionY}, {"FreezePositionZ", FreezePositionZ},
        {"FreezeRotationX", FreezeRotationX}, {"FreezeRotationY", FreezeRotationY},
        {"FreezeRotationZ", FreezeRotationZ}, {"FreezePosition", FreezePosition},
        {"FreezeRotation", FreezeRotation},   {"FreezeAll", FreezeAll},
    };
    int32_t flags = 0;
    while (true) {
        const size_t bar = name.find('|');
        // When no bar is left, bar is npos and substr returns the whole remainder.
        std::string_view part = name.substr(0, bar);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        const auto* it = std::find_if(std::begin(kNames), std::end(kNames),
                                      [part](const auto& entry) { return entry.first == part; });
        // One unmatched part rejects the whole string. Matching is case-sensitive, and an empty
        // part fails too, so "" and "FreezeAll|" both give nullopt.
        if (it == std::end(kNames)) return std::nullopt;
        flags |= it->second;
        if (bar == std::string_view::npos) break;
        // Valid even when the bar is the last character: name becomes empty and the next pass
        // rejects it.
        name.remove_prefix(bar + 1);
    }
    return static_cast<RigidBodyConstraints>(flags);
}

}  // namespace wobble
