#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "engine/core/scene_object.h"

namespace wobble {

glm::mat4 Transform::localMatrix() const {
    // Built column by column: translate * rotate * scale without the three
    // full matrix products, since every world position goes through here.
    glm::mat4 m = glm::mat4_cast(localRotation_);
    m[0] *= localScale_.x;
    m[1] *= localScale_.y;
    m[2] *= localScale_.z;
    m[3] = glm::vec4(localPosition_, 1.0f);
    return m;
}

const glm::mat4& Transform::keptWorldMatrix() const {
    // The parent's first: its stamp tells whether the kept value still holds.
    const glm::mat4* parentWorld = parent_ ? &parent_->keptWorldMatrix() : nullptr;
    const uint64_t parentStamp = parent_ ? parent_->worldKept_.stamp : 0;
    if (worldKept_.version != version_ || worldKept_.parentStamp != parentStamp) {
        world_ = parentWorld ? *parentWorld * localMatrix() : localMatrix();
        worldKept_.version = version_;
        worldKept_.parentStamp = parentStamp;
        ++worldKept_.stamp;
    }
    return world_;
}

glm::mat4 Transform::worldMatrix() const { return keptWorldMatrix(); }

glm::vec3 Transform::positionFrom(const Transform& p) const {
    // The two kinds of stamp are told apart by the low bit: a parent that
    // gains a parent of its own must not look unchanged by a coincidence.
    if (!p.parent_) {
        // The common case, a child of a root: no matrices at all.
        const uint64_t stamp = p.version_ << 1;
        if (positionKept_.version == version_ && positionKept_.parentStamp == stamp) return worldPosition_;
        worldPosition_ = p.localPosition_ + p.localRotation_ * (p.localScale_ * localPosition_);
        positionKept_.version = version_;
        positionKept_.parentStamp = stamp;
        return worldPosition_;
    }
    const glm::mat4& parentWorld = p.keptWorldMatrix();
    const uint64_t stamp = (p.worldKept_.stamp << 1) | 1u;
    if (positionKept_.version == version_ && positionKept_.parentStamp == stamp) return worldPosition_;
    worldPosition_ = glm::vec3(parentWorld * glm::vec4(localPosition_, 1.0f));
    positionKept_.version = version_;
    positionKept_.parentStamp = stamp;
    return worldPosition_;
}

void Transform::setPosition(glm::vec3 world) {
    if (!parent_) {
        setLocalPosition(world);
        return;
    }
    const glm::mat4& parentWorld = parent_->keptWorldMatrix();
    const uint64_t parentStamp = parent_->worldKept_.stamp;
    if (setKept_.version == version_ && setKept_.parentStamp == parentStamp && sameBits(world, setWorld_)) return;
    setLocalPosition(glm::vec3(glm::inverse(parentWorld) * glm::vec4(world, 1.0f)));
    setWorld_ = world;
    setKept_.version = version_;
    setKept_.parentStamp = parentStamp;
}

const glm::quat& Transform::keptRotation() const {
    // Kept for a root as well, so that its stamp moves when it turns.
    const glm::quat* parentRotation = parent_ ? &parent_->keptRotation() : nullptr;
    const uint64_t parentStamp = parent_ ? parent_->rotationKept_.stamp : 0;
    if (rotationKept_.version != version_ || rotationKept_.parentStamp != parentStamp) {
        worldRotation_ = parentRotation ? *parentRotation * localRotation_ : localRotation_;
        rotationKept_.version = version_;
        rotationKept_.parentStamp = parentStamp;
        ++rotationKept_.stamp;
    }
    return worldRotation_;
}

glm::quat Transform::rotation() const { return keptRotation(); }

void Transform::setRotation(glm::quat world) {
    world = glm::normalize(world);
    const glm::quat local = parent_ ? glm::normalize(glm::inverse(parent_->keptRotation()) * world) : world;
    if (sameBits(local, localRotation_)) return;
    localRotation_ = local;
    ++version_;
}

glm::vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

void Transform::lookAt(glm::vec3 worldTarget, glm::vec3 worldUp) {
    const glm::vec3 dir = worldTarget - position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    // quatLookAtLH points +z at the target, matching forward() above.
    setRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

void Transform::setParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_ || parent == this) return;
    if (parent && parent->isChildOf(*this)) return;  // would make a cycle
    // Both the tree it leaves and the one it joins are no longer what they were.
    owner_->treeChanged();
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    ++version_;
    if (parent_) parent_->children_.push_back(this);
    owner_->treeChanged();
    if (keepWorldPose) {
        setPosition(worldPos);
        setRotation(worldRot);
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        ++version_;
        localScale_ = glm::vec3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                                ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                                ps.z != 0 ? worldScale.z / ps.z : worldScale.z);
    }
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

glm::quat Transform::fromEuler(glm::vec3 degrees) {
    const glm::vec3 r = glm::radians(degrees);
    return glm::normalize(glm::quat_cast(glm::eulerAngleYXZ(r.y, r.x, r.z)));
}

glm::vec3 Transform::toEuler(glm::quat q) {
    float y = 0, x = 0, z = 0;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        d[i] = std::fmod(d[i], 360.0f);
        if (d[i] < 0) d[i] += 360.0f;
        if (d[i] >= 359.9995f) d[i] = 0.0f;
    }
    return d;
}

}  // namespace wobble
