#include "app/autoplay/autoplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cmath>
#include <glm/common.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <map>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/mesh_source.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/ui.h"

namespace wobble {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

glm::vec2 directionVector(SwipeDirection d) {
    switch (d) {
        case SwipeDirection::Left: return {-1.0f, 0.0f};
        case SwipeDirection::Right: return {1.0f, 0.0f};
        case SwipeDirection::Up: return {0.0f, 1.0f};
        case SwipeDirection::Down: return {0.0f, -1.0f};
    }
    return {0.0f, 1.0f};
}

// Everything the jelly must not touch. Pies only splash, but a splash blurs
// the screen, so they are kept out of the way too.
constexpr std::array<std::string_view, 12> kHazardTags = {"Cutter", "Slicer", "Grill", "Swinger", "Hammer", "Handle",
                                                          "Roller", "Pie",    "Couch", "Lollipop", "Fist", "Candy"};
// Hammers come down on whatever is under them when the jelly draws level,
// and rollers roll at it: whatever their height now, they cannot be jumped.
constexpr std::array<std::string_view, 3> kNeverJumpTags = {"Hammer", "Handle", "Roller"};

struct Pickup {
    std::string_view tag;
    float value;
};
constexpr std::array<Pickup, 4> kPickupTags = {{{"Coin", 1.0f}, {"Jelly", 3.0f}, {"Magnet", 3.0f}, {"Jetpack", 3.0f}}};

template <size_t N>
bool contains(const std::array<std::string_view, N>& tags, std::string_view tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

struct Box {
    glm::vec3 min{kInfinity};
    glm::vec3 max{-kInfinity};
    bool empty() const { return min.x > max.x; }
    void add(glm::vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    void add(const Box& b) {
        if (b.empty()) return;
        add(b.min);
        add(b.max);
    }
};

// The eight corners of a local box, through the object's world matrix.
Box worldBox(const Transform& t, glm::vec3 center, glm::vec3 halfSize) {
    const glm::mat4 m = t.worldMatrix();
    Box out;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner = center + halfSize * glm::vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                                               (i & 4) ? 1.0f : -1.0f);
        out.add(glm::vec3(m * glm::vec4(corner, 1.0f)));
    }
    return out;
}

Box meshBox(const SceneObject& o, glm::vec3 center) {
    for (const auto& c : o.components()) {
        if (const auto* source = dynamic_cast<const MeshSource*>(c.get())) {
            Box local;
            for (const glm::vec3& v : source->meshVertices()) local.add(v);
            if (local.empty()) break;
            return worldBox(o.transform(), center + (local.min + local.max) * 0.5f, (local.max - local.min) * 0.5f);
        }
    }
    return worldBox(o.transform(), center, glm::vec3(0.5f));
}

// Where the object's colliders reach, as the physics sees them; empty when
// it has none that are switched on.
Box colliderBox(const SceneObject& o) {
    Box out;
    for (const auto* c : o.getComponents<Collider>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (const auto* b = dynamic_cast<const BoxCollider*>(c)) {
            out.add(worldBox(o.transform(), b->center(), b->size() * 0.5f));
        } else if (const auto* s = dynamic_cast<const SphereCollider*>(c)) {
            out.add(worldBox(o.transform(), s->center(), glm::vec3(s->radius())));
        } else if (const auto* k = dynamic_cast<const CapsuleCollider*>(c)) {
            glm::vec3 half(k->radius());
            const int axis = std::clamp(static_cast<int>(k->direction()), 0, 2);
            half[axis] = std::max(k->radius(), k->height() * 0.5f);
            out.add(worldBox(o.transform(), k->center(), half));
        } else {
            out.add(meshBox(o, c->center()));
        }
    }
    return out;
}

bool underRoot(const SceneObject& o, const Transform* root) {
    const Transform* t = &o.transform();
    while (t->parent()) t = t->parent();
    return t == root;
}

int32_t nearestLane(float x) {
    int32_t best = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (std::fabs(x - LanePlanner::kLaneX[i]) < std::fabs(x - LanePlanner::kLaneX[best])) best = i;
    return best;
}

}  // namespace

void DragFeeder::start(SwipeDirection direction, glm::vec2 from) {
    direction_ = direction;
    from_ = from;
    at_ = from;
    frame_ = 0;
}

void DragFeeder::step(InputFeed& feed) {
    if (frame_ < 0) return;
    const glm::vec2 dir = directionVector(direction_);
    switch (frame_) {
        case 0:
            feed.mouseMove(from_);
            feed.mouseButton(0, true);
            break;
        case 1:
        case 2:
            at_ = from_ + dir * (kDragPixels * static_cast<float>(frame_) / 2.0f);
            feed.mouseMove(at_);
            break;
        default:
            feed.mouseButton(0, false);
            break;
    }
    if (++frame_ >= kFrames) frame_ = -1;
}

void DragFeeder::cancel(InputFeed& feed) {
    if (frame_ < 0) return;
    if (frame_ > 0) feed.mouseButton(0, false);
    frame_ = -1;
}

float LanePlanner::lookAhead(float speed) { return std::clamp(speed * 1.5f + 6.0f, 14.0f, 40.0f); }

LanePlanner::LaneInfo LanePlanner::readLane(const RoadView& view, int32_t lane) const {
    LaneInfo info{kInfinity, kInfinity, 0, 0.0f};
    const float halfWidth = (view.jellyMax.x - view.jellyMin.x) * 0.5f + 0.08f;
    const float left = kLaneX[lane] - halfWidth;
    const float right = kLaneX[lane] + halfWidth;
    const float v = std::max(view.speed, 1.0f);
    const float reach = lookAhead(v);

    std::vector<const RoadObstacle*> ahead;
    for (const RoadObstacle& o : view.obstacles) {
        if (o.max.x < left || o.min.x > right) continue;
        if (o.max.z < view.jellyMin.z - 0.1f) continue;  // already behind
        if (o.min.z - view.jellyMax.z > reach) continue;
        ahead.push_back(&o);
    }
    std::sort(ahead.begin(), ahead.end(), [](const RoadObstacle* a, const RoadObstacle* b) { return a->min.z < b->min.z; });

    // Jumps come one at a time: the jelly must be back on the ground before
    // the next one, so a low obstacle too soon after the last jump (or after
    // where the jelly will land) is as good as a wall.
    float landing = view.jellyMin.z;
    float nextJumpFrom = view.jellyMin.z;
    if (!view.grounded) {
        landing = view.jellyMin.z + v * view.airborneFor;
        nextJumpFrom = landing + v * 0.12f;
    }
    for (const RoadObstacle* o : ahead) {
        const float gap = std::max(0.0f, o->min.z - view.jellyMax.z);
        if (!view.grounded && o->jumpable && o->max.z < landing - 0.3f) continue;  // flown over
        bool blocks = !o->jumpable;
        if (o->jumpable) {
            const float start = o->min.z - v * kJumpLead;
            const float tooClose = view.grounded ? gap < v * (kJumpClearFrom - 0.06f) : false;
            if (start < nextJumpFrom || tooClose) {
                blocks = true;
            } else {
                nextJumpFrom = start + v * kJumpCycle;
                info.firstJump = std::min(info.firstJump, gap);
                ++info.jumps;
            }
        }
        if (blocks) {
            info.firstBlock = gap;
            break;
        }
    }
    for (const RoadPickup& p : view.pickups) {
        if (p.position.x < left || p.position.x > right) continue;
        const float gap = p.position.z - view.jellyMax.z;
        if (gap < 0.0f || gap > reach) continue;
        // Only what lies before the first wall counts: beyond it the jelly
        // would have to leave the lane anyway.
        if (gap > info.firstBlock) continue;
        info.pickups += p.value * (1.0f - 0.5f * gap / reach);
    }
    return info;
}

RoadDecision LanePlanner::plan(const RoadView& view) const {
    const int32_t cur = std::clamp(view.lane, 0, 2);
    const float v = std::max(view.speed, 1.0f);
    const float reach = lookAhead(v);
    std::array<LaneInfo, 3> lanes{};
    for (int32_t i = 0; i < 3; ++i) lanes[static_cast<size_t>(i)] = readLane(view, i);

    // A lane change takes the swipe's frames plus the lane following, about
    // a third of a second per lane; a lane on the way is crossed in about
    // half that time from its start.
    constexpr float kSecondsPerLane = 0.33f;
    auto score = [&](int32_t target) -> std::optional<float> {
        const int32_t steps = std::abs(target - cur);
        const int32_t dir = target > cur ? 1 : -1;
        for (int32_t k = 1; k < steps; ++k) {
            const LaneInfo& m = lanes[static_cast<size_t>(cur + dir * k)];
            const float passBy = v * kSecondsPerLane * (static_cast<float>(k) + 0.5f) + 1.0f;
            if (m.firstBlock < passBy || m.firstJump < passBy) return std::nullopt;
        }
        const LaneInfo& t = lanes[static_cast<size_t>(target)];
        if (steps > 0 && t.firstBlock < v * kSecondsPerLane * static_cast<float>(steps)) return std::nullopt;
        const float free = std::min(t.firstBlock, reach + 4.0f);
        return free - 2.0f * static_cast<float>(steps) + 1.5f * t.pickups - 2.5f * static_cast<float>(t.jumps);
    };

    RoadDecision out;
    out.lane = cur;
    if (std::getenv("AUTOPLAY_DEBUG"))
        for (int32_t i = 0; i < 3; ++i) {
            const auto s = score(i);
            std::fprintf(stderr, "  lane%d block=%.1f jump=%.1f n=%d pick=%.1f score=%.1f air=%.2f\n", i,
                         lanes[size_t(i)].firstBlock, lanes[size_t(i)].firstJump, lanes[size_t(i)].jumps,
                         lanes[size_t(i)].pickups, s ? *s : -999.0f, view.airborneFor);
        }
    const std::optional<float> stay = score(cur);
    float best = stay.value_or(-kInfinity);
    for (int32_t i = 0; i < 3; ++i) {
        if (i == cur) continue;
        const auto s = score(i);
        // A little hysteresis, so equal lanes do not make it zig-zag.
        if (s && *s > best + 1.0f) {
            best = *s;
            out.lane = i;
        }
    }

    // Jump when the jelly will be clear of the ground over the whole of a
    // low obstacle in the lane it occupies or is heading for.
    if (view.grounded) {
        const float halfWidth = (view.jellyMax.x - view.jellyMin.x) * 0.5f + 0.05f;
        const float depth = view.jellyMax.z - view.jellyMin.z;
        auto overlapsPath = [&](const RoadObstacle& o) {
            const bool here = o.max.x >= view.jellyMin.x - 0.05f && o.min.x <= view.jellyMax.x + 0.05f;
            const float tx = kLaneX[out.lane];
            const bool there = o.max.x >= tx - halfWidth && o.min.x <= tx + halfWidth;
            return here || there;
        };
        for (const RoadObstacle& o : view.obstacles) {
            if (!o.jumpable || !overlapsPath(o)) continue;
            if (o.max.z < view.jellyMin.z) continue;
            const float t = std::max(0.0f, o.min.z - view.jellyMax.z) / v;
            const float across = (o.max.z - o.min.z + depth) / v;
            const float latest = std::max(kJumpClearFrom + 0.04f, std::min(0.32f, kJumpClearUntil - across));
            if (t <= latest && t >= kJumpClearFrom - 0.06f) out.jump = true;
        }
    }
    return out;
}

Autoplay::Autoplay(Engine& engine) : engine_(engine) {}

bool Autoplay::running(SceneObject& jelly) const {
    if (engine_.time().timeScale() <= 0.0f) return false;
    if (const auto* rb = jelly.getComponent<RigidBody>())
        if ((rb->constraints() & FreezeAll) == FreezeAll) return false;  // held for the revive offer
    // The jelly's own driver is switched off during the count-in and after a
    // knock-out; the type is asked for by name, as scene data names it.
    for (const auto& c : jelly.components())
        if (c->typeName() == "Player") return c->enabled();
    return true;
}

std::optional<RoadView> Autoplay::look(SceneObject& jelly) {
    Scene& scene = engine_.scene();
    RoadView view;
    Box body = colliderBox(jelly);
    if (body.empty()) body = meshBox(jelly, glm::vec3(0.0f));
    view.jellyMin = body.min;
    view.jellyMax = body.max;

    const glm::vec3 p = jelly.transform().position();
    const double now = engine_.time().time();
    if (lastTime_ >= 0.0 && now > lastTime_) {
        const float measured = (p.z - lastZ_) / static_cast<float>(now - lastTime_);
        speed_ = speed_ <= 0.0f ? measured : speed_ * 0.8f + measured * 0.2f;
    }
    lastTime_ = now;
    lastZ_ = p.z;
    view.speed = std::max(speed_, 4.0f);

    float vy = 0.0f;
    if (const auto* rb = jelly.getComponent<RigidBody>()) {
        vy = rb->velocity().y;
        // The body's own forward speed is steadier than positions sampled
        // between physics steps; it only drops to zero for the step a jump
        // starts in.
        if (rb->velocity().z > 1.0f) view.speed = std::max(rb->velocity().z, 4.0f);
    }
    if (!haveRest_) {
        restY_ = body.min.y;
        haveRest_ = true;
    }
    const float height = body.max.y - body.min.y;
    const float above = std::max(0.0f, body.min.y - restY_);
    view.grounded = above < 0.1f && vy < 1.0f;
    if (!view.grounded) {
        // How the jelly's jump feels: it rises against twice the world's
        // gravity and falls with one and three quarters of it.
        float g = 9.81f;
        if (const auto* world = engine_.services().get<PhysicsWorld>()) g = std::max(0.1f, -world->gravity().y);
        const float rise = 2.0f * g;
        const float fallG = 1.75f * g;
        float t = 0.0f;
        float peak = above;
        if (vy > 0.0f) {
            t = vy / rise;
            peak = above + vy * vy / (2.0f * rise);
            view.airborneFor = t + std::sqrt(2.0f * peak / fallG);
        } else {
            view.airborneFor = (vy + std::sqrt(vy * vy + 2.0f * fallG * above)) / fallG;
        }
    }

    if (now >= settleUntil_) intendedLane_ = nearestLane(p.x);
    view.lane = intendedLane_;

    const float ground = restY_;
    const Transform* own = &jelly.transform();
    while (own->parent()) own = own->parent();

    struct Group {
        Box box;
        bool neverJump = false;
    };
    std::map<const Transform*, Group> groups;
    for (std::string_view tag : kHazardTags) {
        for (SceneObject* o : scene.findAllWithTag(tag)) {
            if (underRoot(*o, own)) continue;
            const Box b = colliderBox(*o);
            if (b.empty()) continue;
            const Transform* root = &o->transform();
            while (root->parent()) root = root->parent();
            Group& g = groups[root];
            g.box.add(b);
            g.neverJump = g.neverJump || contains(kNeverJumpTags, tag);
        }
    }
    for (const auto& [root, g] : groups) {
        // Out of reach overhead, unless it is one of those that come down.
        if (!g.neverJump && g.box.min.y - ground > height + 0.15f) continue;
        RoadObstacle o;
        o.min = g.box.min;
        o.max = g.box.max;
        o.jumpable = !g.neverJump && g.box.max.y - ground <= 1.05f;
        view.obstacles.push_back(o);
    }
    for (const Pickup& kind : kPickupTags)
        for (SceneObject* o : scene.findAllWithTag(kind.tag)) {
            const Box b = colliderBox(*o);
            const glm::vec3 at = b.empty() ? o->transform().position() : (b.min + b.max) * 0.5f;
            if (at.y - ground > height + 1.8f) continue;  // a flight line, out of reach
            view.pickups.push_back({at, kind.value});
        }
    return view;
}

glm::vec2 Autoplay::dragStart() const {
    glm::vec2 screen(540.0f, 1170.0f);
    if (const auto* canvas = engine_.scene().findComponent<Canvas>()) screen = canvas->screenSize();
    // Lower middle of the screen, where no control sits during a run.
    return {screen.x * 0.5f, screen.y * 0.32f};
}

void Autoplay::send(SwipeDirection direction) {
    drag_.start(direction, dragStart());
    ++swipes_;
    const double now = engine_.time().time();
    if (direction == SwipeDirection::Left || direction == SwipeDirection::Right) {
        intendedLane_ = std::clamp(intendedLane_ + (direction == SwipeDirection::Left ? -1 : 1), 0, 2);
        settleUntil_ = now + 0.45;
    } else if (direction == SwipeDirection::Up) {
        ++jumps_;
    }
}

void Autoplay::beforeFrame() {
    InputFeed& feed = engine_.inputFeed();
    SceneObject* jelly = engine_.scene().findWithTag("Player");
    if (!jelly || !running(*jelly)) {
        drag_.cancel(feed);
        lastTime_ = -1.0;
        speed_ = 0.0f;
        if (jelly) {
            // The resting height is learnt while the jelly stands still.
            const Box body = colliderBox(*jelly);
            if (!body.empty()) {
                restY_ = body.min.y;
                haveRest_ = true;
            }
        }
        return;
    }

    auto view = look(*jelly);
    if (drag_.busy()) {
        drag_.step(feed);
        return;
    }
    if (!view) return;

    const RoadDecision d = LanePlanner().plan(*view);
    if (std::getenv("AUTOPLAY_DEBUG")) {
        std::fprintf(stderr, "t=%.2f z=%.2f x=%.2f y=%.2f v=%.1f g=%d lane=%d -> %d jump=%d |", engine_.time().time(),
                     jelly->transform().position().z, jelly->transform().position().x, view->jellyMin.y, view->speed,
                     view->grounded, view->lane, d.lane, d.jump);
        for (const auto& o : view->obstacles)
            if (o.max.z > view->jellyMin.z - 1 && o.min.z < view->jellyMax.z + 25)
                std::fprintf(stderr, " [x%.1f..%.1f y..%.1f z%.1f..%.1f %s]", o.min.x, o.max.x, o.max.y, o.min.z, o.max.z,
                             o.jumpable ? "J" : "B");
        std::fprintf(stderr, "\n");
    }
    // A jump is due in a window of a few frames; a lane change can wait for
    // the next drag.
    if (d.jump) {
        send(SwipeDirection::Up);
    } else if (d.lane != view->lane) {
        send(d.lane < view->lane ? SwipeDirection::Left : SwipeDirection::Right);
    }
    drag_.step(feed);
}

}  // namespace wobble
