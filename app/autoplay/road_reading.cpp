#include "app/autoplay/road_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/core/mesh_source.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/animation.h"
#include "engine/present/render.h"

namespace wobble {

namespace {

// Everything the jelly must not touch. Pies only splash, but a splash blurs
// the screen, so they are kept out of the way too.
// Candies fly and are followed on their own (HazardReading).
constexpr std::array<std::string_view, 11> kHazardTags = {"Cutter", "Slicer", "Grill", "Swinger", "Hammer", "Handle",
                                                          "Roller", "Pie",    "Couch", "Lollipop", "Fist"};
// Hammers come down on whatever is under them when the jelly draws level:
// whatever their height now, they cannot be jumped.
constexpr std::array<std::string_view, 2> kNeverJumpTags = {"Hammer", "Handle"};
// Met, these only splash the screen or stun a jelly that is not stunned.
constexpr std::string_view kSplashTag = "Pie";
constexpr std::array<std::string_view, 3> kStunTags = {"Candy", "Lollipop", "Fist"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& tags, std::string_view tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The world bounds of a local box through a world matrix, as the bounds of
// its eight corners. Each corner is m * corner summed as the matrix product
// sums it, columns 0 + 1 and then 2 + 3 (the point's w is 1): per axis, a
// term from each of three pairs. Rounding keeps order (a sum never drops
// when a term grows), so the smallest corner is the sum of the smallest
// terms and the largest that of the largest, to the last bit. Only which
// sign a zero takes depends on the corner, so an axis whose bound comes out
// zero, or whose terms are not all finite, is read corner by corner in the
// corners' own order instead.
// One axis of it: the two terms of each column pair, low and high.
void cornerBounds(const float (&x)[2], const float (&y)[2], const float (&z)[2], float& least, float& most) {
    if (std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(y[0]) && std::isfinite(y[1]) &&
        std::isfinite(z[0]) && std::isfinite(z[1])) {
        const float low = (std::min(x[0], x[1]) + std::min(y[0], y[1])) + std::min(z[0], z[1]);
        const float high = (std::max(x[0], x[1]) + std::max(y[0], y[1])) + std::max(z[0], z[1]);
        if (low != 0.0f && high != 0.0f) {
            least = low < least ? low : least;
            most = most < high ? high : most;
            return;
        }
    }
    for (int i = 0; i < 8; ++i) {
        const float v = (x[i & 1] + y[(i >> 1) & 1]) + z[(i >> 2) & 1];
        least = v < least ? v : least;
        most = most < v ? v : most;
    }
}

RoadBox worldBox(const glm::mat4& m, glm::vec3 center, glm::vec3 halfSize) {
    const glm::vec3 lo = center - halfSize;
    const glm::vec3 hi = center + halfSize;
    const glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]), c3(m[3]);
    const glm::vec3 x0 = c0 * lo.x, x1 = c0 * hi.x;
    const glm::vec3 y0 = c1 * lo.y, y1 = c1 * hi.y;
    const glm::vec3 z0 = c2 * lo.z + c3, z1 = c2 * hi.z + c3;
    RoadBox out;
    cornerBounds({x0.x, x1.x}, {y0.x, y1.x}, {z0.x, z1.x}, out.min.x, out.max.x);
    cornerBounds({x0.y, x1.y}, {y0.y, y1.y}, {z0.y, z1.y}, out.min.y, out.max.y);
    cornerBounds({x0.z, x1.z}, {y0.z, y1.z}, {z0.z, z1.z}, out.min.z, out.max.z);
    return out;
}

RoadBox worldBox(const Transform& t, glm::vec3 center, glm::vec3 halfSize) {
    return worldBox(t.worldMatrix(), center, halfSize);
}

// A turn smaller than this between two looks is taken for stillness.
constexpr float kTurnEpsilon = 0.002f;  // radians
// A slide along x bigger than this between two looks marks a mover.
constexpr float kSlideEpsilon = 0.01f;
// How long the space a sliding hazard swept stays in its box.
constexpr double kSweepMemory = 2.5;
// The stretch of time a speed along the road is measured over.
constexpr double kSpeedBaseline = 0.1;
// How long a swing is watched before it is followed rather than walled off.
constexpr double kSpanWatch = 1.2;
// Seen turning or sliding in this many looks, a part is a mover.
constexpr int32_t kTurnsToSweep = 2;
// A turning axis this close to upright spins a blade flat over the road.
constexpr float kUpright = 0.99f;

}  // namespace

void RoadBox::add(glm::vec3 p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
}

void RoadBox::add(const RoadBox& b) {
    if (b.empty()) return;
    add(b.min);
    add(b.max);
}

namespace {

// A renderer's vertices are its primitive's, chosen by its mesh name alone,
// so each name's bounds are measured once: the jelly's hull has hundreds of
// points, and it is looked at every frame.
// Most asks are for the mesh asked for last (the jelly's, look after look),
// which is tried before the search by name.
RoadBox localMeshBounds(const MeshRenderer& renderer) {
    static std::map<std::string, RoadBox, std::less<>> byName;
    static auto last = byName.end();
    if (last != byName.end() && last->first == renderer.mesh) return last->second;
    auto known = byName.find(renderer.mesh);
    if (known == byName.end()) {
        RoadBox local;
        for (const glm::vec3& v : renderer.meshVertices()) local.add(v);
        known = byName.emplace(renderer.mesh, local).first;
    }
    last = known;
    return known->second;
}

RoadBox localMeshBounds(const MeshSource& source) {
    RoadBox local;
    for (const glm::vec3& v : source.meshVertices()) local.add(v);
    return local;
}

enum class ColliderKind : uint8_t { NotOne, Box, Sphere, Capsule, Mesh };
enum class MeshKind : uint8_t { NotOne, Renderer, Other };
struct TypeFacts {
    ColliderKind collider = ColliderKind::NotOne;
    MeshKind mesh = MeshKind::NotOne;
};

// What kind of collider or mesh a component is depends on its type alone,
// so each type is asked once; types are told apart by their type_info's
// address (two addresses for one type only cost a second entry, never a
// wrong answer). A small table indexed by the address answers most asks at
// once. The tables live outside the function, so that the many asks of a
// look pay no check that they have been made.
struct KnownType {
    const std::type_info* type = nullptr;
    TypeFacts facts;
};
std::array<KnownType, 256> recentTypes;
std::vector<KnownType> allTypes;

TypeFacts learnFacts(const std::type_info* type, const Component& c) {
    for (const KnownType& k : allTypes)
        if (k.type == type) return k.facts;
    TypeFacts facts;
    if (dynamic_cast<const BoxCollider*>(&c))
        facts.collider = ColliderKind::Box;
    else if (dynamic_cast<const SphereCollider*>(&c))
        facts.collider = ColliderKind::Sphere;
    else if (dynamic_cast<const CapsuleCollider*>(&c))
        facts.collider = ColliderKind::Capsule;
    else if (dynamic_cast<const Collider*>(&c))
        facts.collider = ColliderKind::Mesh;
    // A renderer of exactly that type can be cast to without asking again.
    if (*type == typeid(MeshRenderer))
        facts.mesh = MeshKind::Renderer;
    else if (dynamic_cast<const MeshSource*>(&c))
        facts.mesh = MeshKind::Other;
    allTypes.push_back({type, facts});
    return facts;
}

inline TypeFacts factsOf(const Component& c) {
    const std::type_info* type = &typeid(c);
    // Fibonacci hashing spreads addresses that lie close together.
    const uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull;
    KnownType& slot = recentTypes[static_cast<size_t>(hash >> 56)];
    if (slot.type != type) slot = {type, learnFacts(type, c)};
    return slot.facts;
}

ColliderKind colliderKind(const Component& c) { return factsOf(c).collider; }

// The local boxes of the object's switched-on colliders, each as a centre
// and half size in the object's own frame.
template <class Fn>
void forEachColliderBox(const SceneObject& o, Fn&& fn) {
    for (const auto& component : o.components()) {
        const ColliderKind kind = colliderKind(*component);
        if (kind == ColliderKind::NotOne || !component->isActiveAndEnabled()) continue;
        const auto& c = static_cast<const Collider&>(*component);
        if (kind == ColliderKind::Box) {
            const auto& b = static_cast<const BoxCollider&>(c);
            fn(b.center(), b.size() * 0.5f);
        } else if (kind == ColliderKind::Sphere) {
            const auto& s = static_cast<const SphereCollider&>(c);
            fn(s.center(), glm::vec3(s.radius()));
        } else if (kind == ColliderKind::Capsule) {
            const auto& k = static_cast<const CapsuleCollider&>(c);
            glm::vec3 half(k.radius());
            const int axis = std::clamp(static_cast<int>(k.direction()), 0, 2);
            half[axis] = std::max(k.radius(), k.height() * 0.5f);
            fn(k.center(), half);
        } else {
            const RoadBox b = meshBox(o, c.center());
            // A mesh collider is taken by its world bounds already.
            fn(glm::vec3(0.0f), glm::vec3(0.0f), &b);
        }
    }
}

// Whether every switched-on collider of the object is a sphere.
bool onlySpheres(const SceneObject& o) {
    for (const auto& component : o.components()) {
        const ColliderKind kind = colliderKind(*component);
        if (kind != ColliderKind::NotOne && kind != ColliderKind::Sphere && component->isActiveAndEnabled()) return false;
    }
    return true;
}

}  // namespace

RoadBox meshBox(const SceneObject& o, glm::vec3 center) {
    for (const auto& c : o.components()) {
        const MeshKind kind = factsOf(*c).mesh;
        if (kind == MeshKind::NotOne) continue;
        const RoadBox local = kind == MeshKind::Renderer ? localMeshBounds(static_cast<const MeshRenderer&>(*c))
                                                         : localMeshBounds(dynamic_cast<const MeshSource&>(*c));
        if (local.empty()) break;
        return worldBox(o.transform(), center + (local.min + local.max) * 0.5f, (local.max - local.min) * 0.5f);
    }
    return worldBox(o.transform(), center, glm::vec3(0.5f));
}

RoadBox colliderBox(const SceneObject& o) {
    RoadBox out;
    forEachColliderBox(o, [&](glm::vec3 center, glm::vec3 half, const RoadBox* world = nullptr) {
        out.add(world ? *world : worldBox(o.transform(), center, half));
    });
    return out;
}

namespace {

// The same, with the object's world matrix in hand already.
RoadBox colliderBox(const SceneObject& o, const glm::mat4& matrix) {
    RoadBox out;
    forEachColliderBox(o, [&](glm::vec3 center, glm::vec3 half, const RoadBox* world = nullptr) {
        out.add(world ? *world : worldBox(matrix, center, half));
    });
    return out;
}

}  // namespace

ColliderBoxes::Shape ColliderBoxes::shapeOf(const Component& component, int32_t kind) {
    Shape shape;
    shape.on = component.isActiveAndEnabled() ? 1.0f : 0.0f;
    const auto& c = static_cast<const Collider&>(component);
    shape.center = c.center();
    switch (static_cast<ColliderKind>(kind)) {
        case ColliderKind::Box: shape.size = glm::vec4(static_cast<const BoxCollider&>(c).size(), 1.0f); break;
        case ColliderKind::Sphere:
            shape.size = glm::vec4(static_cast<const SphereCollider&>(c).radius(), 0.0f, 0.0f, 2.0f);
            break;
        case ColliderKind::Capsule: {
            const auto& k = static_cast<const CapsuleCollider&>(c);
            shape.size = glm::vec4(k.radius(), k.height(), static_cast<float>(k.direction()), 3.0f);
            break;
        }
        case ColliderKind::NotOne:
        case ColliderKind::Mesh: break;
    }
    return shape;
}

RoadBox ColliderBoxes::of(const SceneObject& o) {
    Entry& e = entries_[o.creationIndex()];
    e.asked = true;
    const glm::mat4 world = o.transform().worldMatrix();
    const auto& components = o.components();
    // The same numbers bit for bit give the same box bit for bit.
    bool same = e.measured && e.object == &o && e.parts.size() == components.size() &&
                std::memcmp(&e.world, &world, sizeof world) == 0;
    for (size_t i = 0; same && i < components.size(); ++i) {
        const Part& part = e.parts[i];
        const Component& c = *components[i];
        same = part.component == &c && part.creation == c.creationIndex();
        if (same && part.kind != 0) {
            const Shape now = shapeOf(c, part.kind);
            same = std::memcmp(&now, &part.shape, sizeof now) == 0;
        }
    }
    if (same) return e.box;
    e.object = &o;
    e.world = world;
    e.measured = true;
    e.parts.clear();
    for (const auto& c : components) {
        Part& part = e.parts.emplace_back();
        part.component = c.get();
        part.creation = c->creationIndex();
        const ColliderKind kind = colliderKind(*c);
        // A mesh collider's box hangs on the mesh as well: never kept.
        if (kind == ColliderKind::Mesh) e.measured = false;
        if (kind == ColliderKind::NotOne || kind == ColliderKind::Mesh) continue;
        part.kind = static_cast<int32_t>(kind);
        part.shape = shapeOf(*c, part.kind);
    }
    e.box = colliderBox(o, world);
    return e.box;
}

void ColliderBoxes::forgetUnasked() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.asked) {
            it = entries_.erase(it);
        } else {
            it->second.asked = false;
            ++it;
        }
    }
}

namespace {

enum class PoseKind { Position, Rotation, Scale };

// A transform that a running animation drives, and how to read the pose it
// will have a while from now.
struct DrivenPose {
    const Transform* node;
    const AnimationTrack* track;
    PoseKind kind;
    float clipTime;
    float rate;  // clip seconds per second of the run
    float length;
    bool loop;
};

// The animation tracks now playing that move the part itself or anything
// it hangs from. A clip plays on as it does now: what a state change will
// bring is not foreseen.
void findDriven(const SceneObject& part, float timeScale, std::vector<DrivenPose>& out) {
    for (const Transform* a = &part.transform(); a; a = a->parent()) {
        const SceneObject& holder = a->object();
        const Animator* anim = holder.getComponent<Animator>();
        if (!anim || !anim->isActiveAndEnabled() || !anim->controller) continue;
        const AnimatorState* state = anim->controller->findState(anim->currentState());
        const AnimationClip* clip = state ? anim->controller->findClip(state->clip) : nullptr;
        if (!clip || clip->length <= 0.0f) continue;
        const bool unscaled = anim->unscaledTime || anim->controller->unscaledTime;
        const float rate = std::max(anim->speed, 0.0f) * state->speed * (unscaled ? 1.0f : timeScale);
        for (const AnimationTrack& track : clip->tracks) {
            PoseKind kind;
            if (track.property == "position")
                kind = PoseKind::Position;
            else if (track.property == "rotation")
                kind = PoseKind::Rotation;
            else if (track.property == "scale")
                kind = PoseKind::Scale;
            else
                continue;
            if (track.keys.empty()) continue;
            const SceneObject* target = track.path.empty() ? &holder : holder.findChild(track.path);
            if (!target || !part.transform().isChildOf(target->transform())) continue;
            out.push_back({&target->transform(), &track, kind, anim->normalizedTime() * clip->length, rate,
                           clip->length, clip->loop});
        }
    }
}

// The part's world matrix `ahead` seconds from now, with every driven
// transform in its chain posed as its clip will have it then.
glm::mat4 matrixAhead(const Transform& part, const std::vector<DrivenPose>& driven, float ahead) {
    glm::mat4 world(1.0f);
    for (const Transform* t = &part; t; t = t->parent()) {
        glm::vec3 position = t->localPosition();
        glm::quat rotation = t->localRotation();
        glm::vec3 scale = t->localScale();
        bool posed = false;
        for (const DrivenPose& d : driven) {
            if (d.node != t) continue;
            posed = true;
            float time = d.clipTime + ahead * d.rate;
            time = d.loop ? std::fmod(time, d.length) : std::min(time, d.length);
            const glm::vec3 v(d.track->sample(time));
            if (d.kind == PoseKind::Position) position = v;
            if (d.kind == PoseKind::Rotation) rotation = Transform::fromEuler(v);
            if (d.kind == PoseKind::Scale) scale = v;
        }
        glm::mat4 local = posed ? glm::mat4_cast(glm::normalize(rotation)) : t->localMatrix();
        if (posed) {
            local[0] *= scale.x;
            local[1] *= scale.y;
            local[2] *= scale.z;
            local[3] = glm::vec4(position, 1.0f);
        }
        world = local * world;
    }
    return world;
}

}  // namespace

RoadBox HazardReader::turningBox(const SceneObject& o, const RoadBox& now, double time, float& flatRadius) {
    flatRadius = 0.0f;
    Seen& seen = parts_[&o.transform()];
    const glm::quat q = o.transform().rotation();
    if (seen.lastSeen > 0.0) {
        // Most parts stand still: the turn between a rotation and itself is
        // worked out once and remembered with it.
        const bool still = std::memcmp(&q, &seen.rotation, sizeof q) == 0;
        bool turned = false;
        glm::vec3 axis(0.0f);
        if (still && seen.stillKnown && std::memcmp(&q, &seen.stillAt, sizeof q) == 0) {
            turned = seen.stillTurned;
            axis = seen.stillAxis;
        } else {
            const glm::quat delta = q * glm::inverse(seen.rotation);
            const float angle = 2.0f * std::acos(std::min(1.0f, std::fabs(delta.w)));
            const glm::vec3 v(delta.x, delta.y, delta.z);
            turned = angle > kTurnEpsilon && glm::length(v) > 1e-6f;
            if (turned) axis = glm::normalize(v);
            if (still) {
                seen.stillAt = q;
                seen.stillKnown = true;
                seen.stillTurned = turned;
                seen.stillAxis = axis;
            }
        }
        if (turned) {
            seen.axis = axis;
            ++seen.turns;
        }
    }
    seen.rotation = q;
    seen.lastSeen = time;
    // A part set to its pose once, as it is placed, does not turn: only one
    // seen turning again and again sweeps the space round it.
    if (seen.axis == glm::vec3(0.0f) || seen.turns < kTurnsToSweep) return now;

    // The part turns about its own origin: give it every angle of the turn,
    // a disc about the axis as wide as its furthest corner.
    const glm::vec3 pivot = o.transform().position();
    const glm::vec3 a = seen.axis;
    // The disc is measured from the colliders' own corners: the corners of
    // their world bounds lie further out by up to a factor of the square
    // root of two, which would close lanes the turn never reaches.
    // Each corner is taken as it is worked out, in the colliders' order.
    float radius = 0.0f, lo = 1e30f, hi = -1e30f;
    int32_t corners = 0;
    const auto take = [&](glm::vec3 p) {
        const glm::vec3 d = p - pivot;
        const float along = glm::dot(d, a);
        lo = std::min(lo, along);
        hi = std::max(hi, along);
        radius = std::max(radius, glm::length(d - along * a));
        ++corners;
    };
    const glm::mat4 m = o.transform().worldMatrix();
    forEachColliderBox(o, [&](glm::vec3 center, glm::vec3 half, const RoadBox* world = nullptr) {
        const RoadBox local{center - half, center + half};
        const RoadBox& b = world ? *world : local;
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 p((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
            take(world ? p : glm::vec3(m * glm::vec4(p, 1.0f)));
        }
    });
    if (corners == 0)
        for (int i = 0; i < 8; ++i)
            take(glm::vec3((i & 1) ? now.max.x : now.min.x, (i & 2) ? now.max.y : now.min.y,
                           (i & 4) ? now.max.z : now.min.z));
    RoadBox out;
    for (int j = 0; j < 3; ++j) {
        const float spread = radius * std::sqrt(std::max(0.0f, 1.0f - a[j] * a[j]));
        out.min[j] = pivot[j] + std::min(lo * a[j], hi * a[j]) - spread;
        out.max[j] = pivot[j] + std::max(lo * a[j], hi * a[j]) + spread;
    }
    if (std::fabs(a.y) > kUpright) flatRadius = radius;
    return out;
}

const std::vector<RoadHazard>& HazardReader::read(const Scene& scene, const SceneObject& jelly, double now,
                                                  float behind, float ahead, float timeScale) {
    const Transform& own = *jelly.transform().root();
    const float jellyZ = own.position().z;
    std::vector<DrivenPose> driven;
    groupsUsed_ = 0;
    for (std::string_view tag : kHazardTags) {
        const bool splashTag = tag == kSplashTag;
        const bool stunTag = contains(kStunTags, tag);
        const bool neverJumpTag = contains(kNeverJumpTags, tag);
        for (SceneObject* o : scene.withTag(tag)) {
            const Transform& root = *o->transform().root();
            const float z = root.position().z;
            if (&root == &own || z < jellyZ - behind || z > jellyZ + ahead) continue;
            const RoadBox b = boxes_.of(*o);
            if (b.empty()) continue;
            Group& g = groupOf(root);
            g.splashes = g.splashes && splashTag;
            g.stuns = g.stuns && stunTag;
            driven.clear();
            findDriven(*o, timeScale, driven);
            if (!driven.empty()) {
                // Its own animation moves it: where it will be is read from
                // the clip, sample by sample, instead of guessed from how it
                // moved lately.
                if (g.track.empty()) g.track.resize(kTrackSamples);
                // A ball is met by its round surface, not by its bounds.
                const bool ball = onlySpheres(*o);
                float radius = 0.0f;
                struct LocalBox {
                    glm::vec3 center;
                    glm::vec3 half;
                };
                std::vector<LocalBox> boxes;
                RoadBox fixed;  // a mesh collider, taken where it is
                forEachColliderBox(*o, [&](glm::vec3 center, glm::vec3 half, const RoadBox* world = nullptr) {
                    if (world)
                        fixed.add(*world);
                    else
                        boxes.push_back({center, half});
                });
                for (int32_t i = 0; i < kTrackSamples; ++i) {
                    const glm::mat4 m = matrixAhead(o->transform(), driven, static_cast<float>(i) * kTrackStep);
                    RoadBox& sample = g.track[static_cast<size_t>(i)];
                    sample.add(fixed);
                    if (ball) {
                        // A ball's bounds need only its centre.
                        const float grow = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                                                     glm::length(glm::vec3(m[2]))});
                        for (const LocalBox& b : boxes) {
                            const glm::vec3 centre(m * glm::vec4(b.center, 1.0f));
                            const float r = b.half.x * grow;
                            sample.add(centre - r);
                            sample.add(centre + r);
                            radius = std::max(radius, r);
                        }
                    } else {
                        for (const LocalBox& b : boxes) sample.add(worldBox(m, b.center, b.half));
                    }
                }
                ++g.animatedParts;
                g.ballRadius = ball ? radius : 0.0f;
                g.neverJump = g.neverJump || neverJumpTag;
                continue;
            }
            float flat = 0.0f;
            const RoadBox swept = turningBox(*o, b, now, flat);
            g.box.add(swept);
            g.neverJump = g.neverJump || neverJumpTag;
            if (flat > g.disc) {
                g.disc = flat;
                g.centre = glm::vec2(o->transform().position().x, o->transform().position().z);
            }
            g.parts.push_back(flat > 0.0f ? RoadBox{} : b);
        }
    }
    // The disc stands for the whole hazard only when its other parts lie
    // inside it.
    for (size_t i = 0; i < groupsUsed_; ++i) {
        Group& g = groups_[i];
        for (const RoadBox& b : g.parts) {
            if (b.empty() || g.disc <= 0.0f) continue;
            const glm::vec2 far(std::max(std::fabs(b.min.x - g.centre.x), std::fabs(b.max.x - g.centre.x)),
                                std::max(std::fabs(b.min.z - g.centre.y), std::fabs(b.max.z - g.centre.y)));
            if (glm::length(far) > g.disc) g.disc = 0.0f;
        }
    }

    // Hazards come out in the order of their roots' addresses, as they
    // always have: the planner breaks ties between equal ones by order.
    order_.clear();
    for (size_t i = 0; i < groupsUsed_; ++i) order_.push_back(&groups_[i]);
    std::sort(order_.begin(), order_.end(),
              [](const Group* a, const Group* b) { return std::less<const Transform*>()(a->root, b->root); });
    hazards_.resize(order_.size());
    for (size_t k = 0; k < order_.size(); ++k) {
        Group& g = *order_[k];
        const Transform* root = g.root;
        Root& r = roots_[root];
        const glm::vec3 p = root->position();
        RoadHazard& h = hazards_[k];
        resetKeepingStorage(h, &RoadHazard::track);
        h.box = g.box;
        h.neverJump = g.neverJump;
        h.discRadius = g.disc;
        h.discCentre = g.centre;
        h.splashes = g.splashes;
        h.stuns = g.stuns;
        const bool animated = !g.track.empty();
        if (animated) {
            // What does not move with the animation stands in every sample.
            for (RoadBox& b : g.track) b.add(g.box);
            h.trackRadius = g.animatedParts == 1 && g.box.empty() ? g.ballRadius : 0.0f;
            h.discRadius = 0.0f;
            for (const RoadBox& b : g.track) h.box.add(b);
            h.track.assign(g.track.begin(), g.track.end());
        }
        const float centreX = (g.box.min.x + g.box.max.x) * 0.5f;
        if (r.lastSeen > 0.0 && now > r.at) {
            // Physics moves things at its own rate, so from one frame to the
            // next a steady roller seems to jerk between half and twice its
            // speed: its speed is read over a stretch of a few looks.
            if (now - r.baseAt >= kSpeedBaseline) {
                const float measured = static_cast<float>((p.z - r.baseZ) / (now - r.baseAt));
                r.velocityZ = std::fabs(measured) < 0.05f ? 0.0f : measured;
                r.velocityX = static_cast<float>((centreX - r.baseX) / (now - r.baseAt));
                r.peakSpeedX = std::max(r.peakSpeedX, std::fabs(r.velocityX));
                r.baseZ = p.z;
                r.baseX = centreX;
                r.baseAt = now;
            }
            h.velocityZ = r.velocityZ;
            // Put in its place once as it is placed is no slide.
            if (!animated && std::fabs(centreX - r.x) > kSlideEpsilon && ++r.slides >= kTurnsToSweep)
                r.slidingUntil = now + kSweepMemory;
        } else {
            r.baseZ = p.z;
            r.baseX = centreX;
            r.baseAt = now;
        }
        // Something sliding across the road keeps the space it swept lately,
        // so the plan does not walk into its way back.
        if (now < r.slidingUntil) {
            if (r.swept.empty() || now - r.sweptSince > kSweepMemory) {
                r.sweptBefore = r.swept;
                r.peakSpeedXBefore = r.peakSpeedX;
                r.peakSpeedX = std::fabs(r.velocityX);
                r.swept = g.box;
                r.sweptSince = now;
            }
            r.swept.add(g.box);
            RoadBox span = r.swept;
            span.add(r.sweptBefore);
            h.discRadius = 0.0f;
            // Watched for long enough, a swing is followed where it goes and
            // turned back at the ends of the span it covers; until then all
            // of the span counts.
            const bool watched = !r.sweptBefore.empty() || now - r.sweptSince > kSpanWatch;
            if (watched && std::fabs(r.velocityX) > kSlideEpsilon) {
                h.velocityX = r.velocityX;
                h.spanMinX = span.min.x;
                h.spanMaxX = span.max.x;
                h.peakSpeedX = std::max(r.peakSpeedX, r.peakSpeedXBefore);
                h.swingHeight = g.box.max.y - g.box.min.y;
                h.box.min.y = std::min(h.box.min.y, span.min.y);
                h.box.max.y = std::max(h.box.max.y, span.max.y);
            } else {
                h.box.add(span);
            }
        }
        r.x = centreX;
        r.z = p.z;
        r.at = now;
        r.lastSeen = now;
    }

    // Objects leave and their memory is reused: forget what was not seen
    // in this look.
    for (auto it = parts_.begin(); it != parts_.end();) it = it->second.lastSeen < now ? parts_.erase(it) : std::next(it);
    for (auto it = roots_.begin(); it != roots_.end();) it = it->second.lastSeen < now ? roots_.erase(it) : std::next(it);
    boxes_.forgetUnasked();
    return hazards_;
}

HazardReader::Group& HazardReader::groupOf(const Transform& root) {
    for (size_t i = 0; i < groupsUsed_; ++i)
        if (groups_[i].root == &root) return groups_[i];
    if (groupsUsed_ == groups_.size()) groups_.emplace_back();
    Group& g = groups_[groupsUsed_++];
    resetKeepingStorage(g, &Group::parts, &Group::track);
    g.root = &root;
    return g;
}

}  // namespace wobble
