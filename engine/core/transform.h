#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <cstdint>
#include <cstring>
#include <glm/vec3.hpp>
#include <vector>

namespace wobble {

class SceneObject;

// Position, rotation and scale relative to a parent. World values are
// computed through the parent chain on demand, so moving a parent moves its
// children with no bookkeeping. The world matrix and rotation are kept until
// something on the chain changes: most of the road stands still, and its
// world poses are asked for every physics step.
//
// Handedness: +x right, +y up, +z forward (into the screen). Euler angles are
// degrees, applied z, then x, then y.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& object() const { return *owner_; }

    glm::vec3 localPosition() const { return localPosition_; }
    // Setting the value a transform already has keeps what was worked out
    // from it (an animator holding a pose sets it every frame). Compared
    // bit for bit: -0 and +0 may still lead to different results.
    void setLocalPosition(glm::vec3 p) {
        if (sameBits(p, localPosition_)) return;
        localPosition_ = p;
        ++version_;
    }
    glm::quat localRotation() const { return localRotation_; }
    void setLocalRotation(glm::quat q) {
        q = glm::normalize(q);
        if (sameBits(q, localRotation_)) return;
        localRotation_ = q;
        ++version_;
    }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalScale(glm::vec3 s) {
        if (sameBits(s, localScale_)) return;
        localScale_ = s;
        ++version_;
    }

    glm::vec3 position() const {
        if (!parent_) return localPosition_;
        // A child of a root that nothing moved since it was last asked.
        if (!parent_->parent_ && positionKept_.version == version_ && positionKept_.parentStamp == parent_->version_ << 1)
            return worldPosition_;
        return positionFrom(*parent_);
    }
    void setPosition(glm::vec3 world);
    glm::quat rotation() const;
    void setRotation(glm::quat world);
    glm::vec3 lossyScale() const;

    glm::vec3 eulerAngles() const { return toEuler(rotation()); }
    void setEulerAngles(glm::vec3 degrees) { setRotation(fromEuler(degrees)); }
    glm::vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setLocalEulerAngles(glm::vec3 degrees) { setLocalRotation(fromEuler(degrees)); }

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    void translate(glm::vec3 worldDelta) { setPosition(position() + worldDelta); }
    // Rotates by Euler degrees about the object's own axes.
    void rotateLocal(glm::vec3 degrees) { rotateLocal(fromEuler(degrees)); }
    // The same by a turn already made (fromEuler), for one applied often.
    void rotateLocal(glm::quat turn) { setLocalRotation(localRotation_ * turn); }
    // Rotates by Euler degrees about the world axes.
    void rotateWorld(glm::vec3 degrees) { setRotation(fromEuler(degrees) * rotation()); }
    void lookAt(glm::vec3 worldTarget, glm::vec3 worldUp = {0, 1, 0});

    glm::mat4 localMatrix() const;
    glm::mat4 worldMatrix() const;

    // Moves with every change of the local values or of the parent, never
    // back: a world value worked out from a chain holds while the count of
    // every transform on it is what it was then.
    uint64_t changeCount() const { return version_; }

    Transform* parent() const { return parent_; }
    // Keeps the world pose when asked (the usual re-parenting), otherwise
    // keeps the local values.
    void setParent(Transform* parent, bool keepWorldPose = true);
    const std::vector<Transform*>& children() const { return children_; }
    // Room for this many children in all, for a builder that knows.
    void reserveChildren(size_t count) { children_.reserve(count); }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int i) const { return children_.at(static_cast<size_t>(i)); }
    Transform* root();
    const Transform* root() const { return const_cast<Transform*>(this)->root(); }
    bool isChildOf(const Transform& other) const;

    static glm::quat fromEuler(glm::vec3 degrees);
    static glm::vec3 toEuler(glm::quat q);

private:
    friend class SceneObject;
    template <class V>
    static bool sameBits(const V& a, const V& b) {
        return std::memcmp(&a, &b, sizeof(V)) == 0;
    }
    // A kept world value is good while the local values it was made from are
    // unchanged (version_) and so is the parent's (its stamp, which moves
    // each time the parent's own kept value is made again).
    struct Kept {
        uint64_t version = ~uint64_t{0};
        uint64_t parentStamp = 0;
        uint64_t stamp = 0;
    };
    const glm::mat4& keptWorldMatrix() const;
    const glm::quat& keptRotation() const;
    glm::vec3 positionFrom(const Transform& parent) const;

    SceneObject* owner_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint64_t version_ = 0;  // moves with every change of the local values or the parent
    mutable glm::mat4 world_{1.0f};
    mutable Kept worldKept_;
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable Kept rotationKept_;
    // The world position of a transform with a parent, asked far more often
    // than anything on its chain moves (every despawn check asks the
    // camera's). Its parentStamp is the parent's version_ for a child of a
    // root, and the parent's world matrix stamp below that.
    mutable glm::vec3 worldPosition_{0.0f};
    mutable Kept positionKept_;
    // The last world position set on a transform with a parent, with what
    // its local values and its parent's world matrix were right after: the
    // same position set again (a camera rig holds its pose every frame)
    // would only work out the local position it already has.
    glm::vec3 setWorld_{0.0f};
    Kept setKept_;
};

}  // namespace wobble
