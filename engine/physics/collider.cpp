#include <algorithm>
#include <cmath>
#include <iterator>

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/mesh_source.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene/registry.h"

namespace wobble {

namespace {

// Below this a shape is degenerate for Bullet; a zero scale still collides
// as a sliver rather than producing NaNs.
constexpr float kMinExtent = 1e-3f;
// Bullet's default margin rounds box corners inside the box; small boxes get
// a smaller one so the margin never exceeds the box.
constexpr float kBoxMargin = 0.04f;
// A hull's margin lies outside its points, so it is kept thin.
constexpr float kHullMargin = 0.01f;
constexpr int kMaxHullPoints = 42;

float maxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

template <class T>
void describeCollider(Fields<T>& f) {
    f.property("isTrigger", &Collider::setTrigger);
    f.property("material", &Collider::setMaterial);
    f.property("center", &Collider::setCenter);
    f.property("ignoresTriggers", &Collider::setIgnoresTriggers);
}

}  // namespace

Collider::Collider() : impl_(std::make_unique<Impl>()) {}

Collider::~Collider() {
    if (impl_->world) impl_->world->colliderDisabled(*this);
}

void Collider::setTrigger(bool on) {
    if (trigger_ == on) return;
    trigger_ = on;
    shapeChanged();
}

void Collider::setIgnoresTriggers(bool on) {
    if (ignoresTriggers_ == on) return;
    ignoresTriggers_ = on;
    shapeChanged();
}

void Collider::setMaterial(std::shared_ptr<PhysicsMaterial> m) { material_ = std::move(m); }

void Collider::setCenter(glm::vec3 c) {
    if (center_ == c) return;
    center_ = c;
    shapeChanged();
}

void Collider::shapeChanged() {
    if (impl_->world) impl_->world->colliderChanged(*this);
}

void Collider::onEnable() {
    if (auto* world = engine().services().get<PhysicsWorld>()) world->impl().colliderEnabled(*this);
}

void Collider::onDisable() {
    if (impl_->world) impl_->world->colliderDisabled(*this);
}

void Collider::onDestroy() {}

std::unique_ptr<btCollisionShape> Collider::createShape(glm::vec3) const { return nullptr; }

bool Collider::ShapeKey::operator<(const ShapeKey& o) const {
    if (kind != o.kind) return kind < o.kind;
    return std::lexicographical_compare(std::begin(values), std::end(values), std::begin(o.values),
                                        std::end(o.values));
}

bool Collider::shapeKey(glm::vec3, ShapeKey&) const { return false; }

namespace {
enum ShapeKind : int32_t { kSolidBox = 1, kTriggerBox, kSphere, kCapsule };
}  // namespace

void BoxCollider::setSize(glm::vec3 s) {
    if (size_ == s) return;
    size_ = s;
    shapeChanged();
}

void BoxCollider::describe(Fields<BoxCollider>& f) {
    describeCollider(f);
    f.property("size", &BoxCollider::setSize);
}

std::unique_ptr<btCollisionShape> BoxCollider::createShape(glm::vec3 scale) const {
    const glm::vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, glm::vec3(kMinExtent));
    auto box = std::make_unique<btBoxShape>(toBt(half));
    box->setMargin(std::min(kBoxMargin, 0.5f * std::min({half.x, half.y, half.z})));
    // The exact polyhedral test keeps resting contacts steady on solid
    // boxes; a trigger only needs to know it overlaps, and the road lays
    // hundreds of trigger boxes, each of which would pay for a hull here.
    if (!isTrigger()) box->initializePolyhedralFeatures();
    return box;
}

// The key holds what createShape() builds from, after scaling, so that
// equal keys give equal shapes.
bool BoxCollider::shapeKey(glm::vec3 scale, ShapeKey& key) const {
    const glm::vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, glm::vec3(kMinExtent));
    key = {isTrigger() ? kTriggerBox : kSolidBox, {half.x, half.y, half.z, 0.0f}};
    return true;
}

void SphereCollider::setRadius(float r) {
    if (radius_ == r) return;
    radius_ = r;
    shapeChanged();
}

void SphereCollider::describe(Fields<SphereCollider>& f) {
    describeCollider(f);
    f.property("radius", &SphereCollider::setRadius);
}

std::unique_ptr<btCollisionShape> SphereCollider::createShape(glm::vec3 scale) const {
    // A sphere stays a sphere: the largest scale axis sizes it.
    const float s = std::max(std::fabs(scale.x), maxAbs(scale.y, scale.z));
    return std::make_unique<btSphereShape>(std::max(std::fabs(radius_) * s, kMinExtent));
}

bool SphereCollider::shapeKey(glm::vec3 scale, ShapeKey& key) const {
    const float s = std::max(std::fabs(scale.x), maxAbs(scale.y, scale.z));
    key = {kSphere, {std::max(std::fabs(radius_) * s, kMinExtent), 0.0f, 0.0f, 0.0f}};
    return true;
}

void CapsuleCollider::setRadius(float r) {
    if (radius_ == r) return;
    radius_ = r;
    shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
    if (height_ == h) return;
    height_ = h;
    shapeChanged();
}

void CapsuleCollider::setDirection(int32_t d) {
    if (d < 0 || d > 2) {
        Log::global().warning("CapsuleCollider: direction " + std::to_string(d) + " is not 0, 1 or 2; using 1 (y)");
        d = 1;
    }
    if (direction_ == d) return;
    direction_ = d;
    shapeChanged();
}

void CapsuleCollider::describe(Fields<CapsuleCollider>& f) {
    describeCollider(f);
    f.property("radius", &CapsuleCollider::setRadius);
    f.property("height", &CapsuleCollider::setHeight);
    f.property("direction", &CapsuleCollider::setDirection);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::createShape(glm::vec3 scale) const {
    // The height is the whole length, caps included; the radius follows the
    // larger of the two cross axes so the capsule stays round.
    const int a = direction_;
    const float r = std::max(std::fabs(radius_) * maxAbs(scale[(a + 1) % 3], scale[(a + 2) % 3]), kMinExtent);
    const float h = std::fabs(height_ * scale[a]);
    const float cylinder = std::max(h - 2.0f * r, 0.0f);
    switch (a) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, cylinder);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        default: return std::make_unique<btCapsuleShape>(r, cylinder);
    }
}

bool CapsuleCollider::shapeKey(glm::vec3 scale, ShapeKey& key) const {
    const int a = direction_;
    const float r = std::max(std::fabs(radius_) * maxAbs(scale[(a + 1) % 3], scale[(a + 2) % 3]), kMinExtent);
    const float h = std::fabs(height_ * scale[a]);
    key = {kCapsule, {r, std::max(h - 2.0f * r, 0.0f), static_cast<float>(a), 0.0f}};
    return true;
}

void MeshCollider::describe(Fields<MeshCollider>& f) { describeCollider(f); }

std::unique_ptr<btCollisionShape> MeshCollider::createShape(glm::vec3 scale) const {
    const MeshSource* source = nullptr;
    for (const auto& c : object().components())
        if ((source = dynamic_cast<const MeshSource*>(c.get()))) break;
    if (!source) return nullptr;
    const std::vector<glm::vec3> vertices = source->meshVertices();
    if (vertices.empty()) return nullptr;
    auto hull = std::make_unique<btConvexHullShape>();
    for (const glm::vec3& v : vertices) hull->addPoint(toBt(v * scale), false);
    hull->recalcLocalAabb();
    // Contact tests grow with the hull's size, so a dense render mesh keeps
    // only its hull's corners, and a rounded one a sampled outline of them.
    hull->optimizeConvexHull();
    if (hull->getNumPoints() > kMaxHullPoints) {
        hull->setMargin(0.0f);
        btShapeHull outline(hull.get());
        if (outline.buildHull(0.0f) && outline.numVertices() >= 4)
            hull = std::make_unique<btConvexHullShape>(&outline.getVertexPointer()->getX(), outline.numVertices(),
                                                       static_cast<int>(sizeof(btVector3)));
    }
    hull->setMargin(kHullMargin);
    hull->initializePolyhedralFeatures();
    return hull;
}

}  // namespace wobble
