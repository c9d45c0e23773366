#include "app/autoplay/autoplay.h"

#include "app/autoplay/hazard_reading.h"
#include "app/autoplay/path_search.h"
#include "app/autoplay/road_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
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
#include "game/run/game_manager.h"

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

// AUTOPLAY_TRACE="FROM TO" prints what autoplay saw and chose between two
// run times (seconds), for finding out why a run went wrong.
struct TraceWindow {
    double from = 1.0;
    double to = 0.0;
    bool covers(double t) const { return t >= from && t <= to; }
};
TraceWindow traceWindow() {
    TraceWindow w;
    if (const char* text = std::getenv("AUTOPLAY_TRACE"))
        if (std::sscanf(text, "%lf %lf", &w.from, &w.to) != 2) w = TraceWindow{};
    return w;
}

void traceView(double t, const RoadView& v, const RoadDecision& d, Move m) {
    std::fprintf(stderr, "t %.3f jelly x %.2f..%.2f y %.2f..%.2f z %.2f..%.2f vy %.2f v %.2f lane %d canJump %d stunned %d | plan lane %d jump %d -> move %d\n", t,
                 v.jellyMin.x, v.jellyMax.x, v.jellyMin.y, v.jellyMax.y, v.jellyMin.z, v.jellyMax.z, v.verticalSpeed, v.speed,
                 v.lane, v.canJump ? 1 : 0, v.stunned ? 1 : 0, d.lane, d.jump ? 1 : 0, static_cast<int>(m));
    for (const RoadObstacle& o : v.obstacles) {
        if (o.min.z > v.jellyMax.z + 25.0f) continue;
        std::fprintf(stderr, "   obst x %.2f..%.2f y %.2f..%.2f z %.2f..%.2f vz %.2f vx %.2f jump %d track %zu r %.2f disc %.2f\n",
                     o.min.x, o.max.x, o.min.y, o.max.y, o.min.z, o.max.z, o.velocityZ, o.velocityX, o.jumpable ? 1 : 0,
                     o.track.size() / 2, o.trackRadius, o.discRadius);
    }
}

// Shown over the jelly while it is stunned.
constexpr std::string_view kStunStars = "Stun Stars";

// Every this many frames (two seconds) a running game is looked over for
// menus and offers: a run that stops is looked over every frame anyway, so
// this only guards against one that the jelly's state does not tell.
constexpr int32_t kGlanceFrames = 120;

// After a look that found the way open while staying put, this many frames
// go by before the next look. The way found reaches a second and a half
// ahead and the jump timing leaves several frames of room, so a look every
// third frame on a calm road comes in time; it holds survival as it was.
constexpr int32_t kCalmFrames = 2;

// A jump has left the road by this time after its swipe was sent.
constexpr double kLiftOff = 0.15;

// A jelly standing still this far over the road height known is not on it.
constexpr float kRestTolerance = 0.3f;

// Higher than any jump reaches.
constexpr float kFlightHeight = 3.0f;

// The tallest obstacle worth a jump, over the road.
constexpr float kJumpableHeight = 1.15f;

struct Pickup {
    std::string_view tag;
    float value;
};
constexpr std::array<Pickup, 4> kPickupTags = {{{"Coin", 1.0f}, {"Jelly", 3.0f}, {"Magnet", 3.0f}, {"Jetpack", 3.0f}}};

// Margins around the planner's reach for objects whose colliders extend
// beyond their root's position.
constexpr float kCullBehind = 6.0f;
constexpr float kCullAhead = 8.0f;

int32_t nearestLane(float x) {
    int32_t best = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (std::fabs(x - LanePlanner::kLaneX[i]) < std::fabs(x - LanePlanner::kLaneX[best])) best = i;
    return best;
}

}  // namespace

void DragFeeder::start(SwipeDirection direction, glm::vec2 from) {
    drag_.start(from, directionVector(direction) * kDragPixels, kMoves);
}

void TrackPool::reclaim(std::vector<RoadObstacle>& obstacles) {
    for (RoadObstacle& o : obstacles) giveBack(std::move(o.track));
}

void TrackPool::giveBack(std::vector<glm::vec3>&& track) {
    if (track.capacity() > 0) spare_.push_back(std::move(track));
    track = {};
}

std::vector<glm::vec3> TrackPool::take() {
    if (spare_.empty()) return {};
    std::vector<glm::vec3> track = std::move(spare_.back());
    spare_.pop_back();
    track.clear();
    return track;
}

std::optional<std::pair<float, float>> JumpArc::above(float h) const {
    const bool rising = verticalSpeed > 0.0f;
    const float peak = rising ? height + verticalSpeed * verticalSpeed / (2.0f * riseGravity) : height;
    if (peak < h) return std::nullopt;
    float up = 0.0f;
    if (height < h) {
        const float d = std::max(0.0f, verticalSpeed * verticalSpeed - 2.0f * riseGravity * (h - height));
        up = (verticalSpeed - std::sqrt(d)) / riseGravity;
    }
    float down;
    if (rising) {
        down = verticalSpeed / riseGravity + std::sqrt(2.0f * (peak - h) / fallGravity);
    } else {
        down = (verticalSpeed + std::sqrt(verticalSpeed * verticalSpeed + 2.0f * fallGravity * (height - h))) /
               fallGravity;
    }
    return std::make_pair(delay + up, delay + down);
}

float JumpArc::landing() const {
    const auto w = above(0.0f);
    return w ? w->second : delay;
}

float LanePlanner::lookAhead(float speed) { return std::clamp(speed * 1.5f + 6.0f, 14.0f, 40.0f); }

JumpArc LanePlanner::freshJump(const RoadView& view, float startIn) const {
    return JumpArc{startIn + kSwipeLatency, 0.0f, kJumpSpeed, view.gravity * kRiseGravity,
                   view.gravity * kFallGravity};
}

JumpArc LanePlanner::currentArc(const RoadView& view) const {
    return JumpArc{0.0f, std::max(0.0f, view.jellyMin.y), view.verticalSpeed, view.gravity * kRiseGravity,
                   view.gravity * kFallGravity};
}

LanePlanner::LaneInfo LanePlanner::readBand(const RoadView& view, float x) const {
    LaneInfo info{kInfinity, kInfinity, 0, 0.0f, std::nullopt};
    const float halfWidth = (view.jellyMax.x - view.jellyMin.x) * 0.5f + 0.08f;
    const float left = x - halfWidth;
    const float right = x + halfWidth;
    const float v = std::max(view.speed, 1.0f);
    const float reach = lookAhead(v);

    std::vector<Ahead>& ahead = ahead_;
    ahead.clear();
    for (const RoadObstacle& o : view.obstacles) {
        if (o.max.x < left || o.min.x > right) continue;
        if (o.max.z < view.jellyMin.z - 0.1f) continue;  // already behind
        const float closing = std::max(v - o.velocityZ, 1.0f);
        const float gap = std::max(0.0f, o.min.z - view.jellyMax.z);
        if (gap / closing > reach / v) continue;
        ahead.push_back({&o, closing, gap});
    }
    std::sort(ahead.begin(), ahead.end(), [](const Ahead& a, const Ahead& b) { return a.gap / a.closing < b.gap / b.closing; });

    // Jumps come one at a time: the jelly must be back on the ground before
    // the next. Obstacles that one jump clears together share it; each jump
    // has a window of start times, and the windows must leave a whole jump
    // between them.
    std::optional<JumpArc> air;
    float nextJumpAt = 0.0f;
    if (!view.grounded()) {
        air = currentArc(view);
        nextJumpAt = air->landing() + kRegrip;
    }
    const JumpArc jump = freshJump(view, 0.0f);
    const float cycle = jump.landing() + kRegrip;
    std::vector<JumpGroup>& groups = groups_;
    groups.clear();
    for (const Ahead& a : ahead) {
        const RoadObstacle& o = *a.o;
        const float reachFront = a.gap / a.closing;                          // the jelly's front gets there
        const float clearBack = (o.max.z - view.jellyMin.z) / a.closing;    // its back has passed it
        if (air) {
            const auto w = air->above(o.max.y);
            if (w && w->first <= reachFront && w->second >= clearBack) continue;  // flown over
        }
        std::optional<std::pair<float, float>> w;
        if (o.jumpable) w = jump.above(o.max.y);
        const float earliest = w ? std::max(clearBack - w->second, 0.0f) : 0.0f;
        const float latest = w ? reachFront - w->first : -1.0f;
        if (!w || earliest > latest) {
            info.firstBlock = a.gap;
            break;
        }
        if (!groups.empty() && std::max(groups.back().earliest, earliest) <= std::min(groups.back().latest, latest)) {
            groups.back().earliest = std::max(groups.back().earliest, earliest);
            groups.back().latest = std::min(groups.back().latest, latest);
        } else {
            groups.push_back({earliest, latest, a.gap});
        }
        info.firstJump = std::min(info.firstJump, a.gap);
        ++info.jumps;
    }
    // The earliest each jump can go, in order; a group that cannot be
    // reached in time is a wall.
    float t = nextJumpAt;
    for (size_t i = 0; i < groups.size(); ++i) {
        const float start = std::max(groups[i].earliest, t);
        if (start > groups[i].latest) {
            info.firstBlock = std::min(info.firstBlock, groups[i].gap);
            groups.resize(i);
            break;
        }
        t = start + cycle;
    }
    if (!groups.empty()) {
        // The latest the first jump may wait and still leave time for the
        // ones after it.
        float latest = groups.back().latest;
        for (size_t i = groups.size() - 1; i-- > 0;) latest = std::min(groups[i].latest, latest - cycle);
        info.jumpWindow = std::make_pair(std::max(groups.front().earliest, nextJumpAt), latest);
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
    for (int32_t i = 0; i < 3; ++i) lanes[static_cast<size_t>(i)] = readBand(view, kLaneX[i]);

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
        // A jump that must be timed to a few frames is a risk worth a detour.
        const float tight = t.jumpWindow && t.jumpWindow->second - t.jumpWindow->first < 0.15f ? 6.0f : 0.0f;
        return free - 2.0f * static_cast<float>(steps) + 1.5f * t.pickups - 2.5f * static_cast<float>(t.jumps) - tight;
    };

    RoadDecision out;
    out.lane = cur;
    float best = score(cur).value_or(-kInfinity);
    for (int32_t i = 0; i < 3; ++i) {
        if (i == cur) continue;
        const auto s = score(i);
        // A little hysteresis, so equal lanes do not make it zig-zag.
        if (s && *s > best + 1.0f) {
            best = *s;
            out.lane = i;
        }
    }

    // Jump at the last comfortable moment for the first low obstacle where
    // the jelly is now or where it is heading; a decision comes every few
    // frames, so "comfortable" leaves room for one more.
    if (view.grounded()) {
        const float x = (view.jellyMin.x + view.jellyMax.x) * 0.5f;
        // Standing in a lane's very middle, its band is the lane's, read already.
        const float* middle = std::find_if(std::begin(kLaneX), std::end(kLaneX),
                                           [&](const float& m) { return std::memcmp(&m, &x, sizeof x) == 0; });
        const LaneInfo here = middle != std::end(kLaneX) ? lanes[static_cast<size_t>(middle - std::begin(kLaneX))]
                                                         : readBand(view, x);
        for (const LaneInfo& band : {here, lanes[static_cast<size_t>(out.lane)]}) {
            if (!band.jumpWindow) continue;
            const auto [earliest, latest] = *band.jumpWindow;
            // Within a frame of the window's opening counts as open.
            if (earliest <= 0.02f && latest <= 0.12f && latest >= -0.03f) out.jump = true;
        }
    }
    return out;
}

Autoplay::Autoplay(Engine& engine, bool lapses)
    : engine_(engine),
      strikes_(std::make_unique<HazardReading>()),
      menu_(engine),
      powerUps_(engine, lapses),
      search_(std::make_unique<PathSearch>()),
      ads_(engine) {}

Autoplay::~Autoplay() = default;

bool Autoplay::running(SceneObject& jelly) const {
    if (engine_.time().timeScale() <= 0.0f) return false;
    // Once the run has ended, a card covers the road and its buttons: a
    // swipe then would press whatever it crosses.
    if (const auto* run = engine_.services().get<GameManager>(); run && run->ended()) return false;
    if (const auto* rb = jelly.getComponent<RigidBody>())
        if ((rb->constraints() & FreezeAll) == FreezeAll) return false;  // held for the revive offer
    // The jelly's own driver is switched off during the count-in and after a
    // knock-out; the type is asked for by name, as scene data names it.
    // Components are only ever added at the end or taken out in order, so
    // while the one found is still in its place, nothing before it is new.
    const auto& components = jelly.components();
    const Driver& d = driver_;
    if (d.jelly == &jelly && d.creation == jelly.creationIndex() && d.index < components.size() &&
        components[d.index].get() == d.component && d.component->creationIndex() == d.componentCreation)
        return d.component->enabled();
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i]->typeName() == "Player") {
            driver_ = {&jelly, jelly.creationIndex(), i, components[i].get(), components[i]->creationIndex()};
            return components[i]->enabled();
        }
    return true;
}

const RoadView& Autoplay::look(SceneObject& jelly) {
    Scene& scene = engine_.scene();
    RoadView& view = view_;
    tracks_.reclaim(view.obstacles);
    resetKeepingStorage(view, &RoadView::obstacles, &RoadView::pickups);
    RoadBox body = colliderBox(jelly);
    if (body.empty()) body = meshBox(jelly, glm::vec3(0.0f));
    // Heights are measured from the road, which is where the jelly stood
    // while it waited for the start.
    const glm::vec3 lift(0.0f, restY_, 0.0f);
    view.jellyMin = body.min - lift;
    view.jellyMax = body.max - lift;
    if (const auto* rb = jelly.getComponent<RigidBody>()) {
        // The body's forward speed only drops to nothing in the step a jump
        // starts; the speed it runs at is what matters.
        view.speed = std::max(rb->velocity().z, 4.0f);
        view.verticalSpeed = rb->velocity().y;
    }
    if (const auto* world = engine_.services().get<PhysicsWorld>())
        view.gravity = std::max(0.1f, -world->gravity().y);
    view.lane = intendedLane_;
    // High up and level is the booster's flight: the flight holds the
    // height, and only lane changes take.
    view.flying = view.jellyMin.y > kFlightHeight && std::fabs(view.verticalSpeed) < 0.5f;
    const double now = engine_.time().time();
    // Back on the road after the jump has had time to lift it.
    if (view.grounded() && jumpedAt_ >= 0.0 && now - jumpedAt_ > kLiftOff) jumpedAt_ = -1.0;
    view.canJump = jumpedAt_ < 0.0;
    view.sinceJump = jumpedAt_ < 0.0 ? 1.0f : static_cast<float>(now - jumpedAt_);

    const float height = body.max.y - body.min.y;
    // Only what could matter soon is measured: the road keeps hundreds of
    // placed objects alive, and reading every collider each frame would cost
    // more than the game itself.
    const float jellyZ = jelly.transform().root()->position().z;
    const float ahead = LanePlanner::lookAhead(view.speed) + kCullAhead;
    auto outOfRange = [&](const Transform& root) {
        const float z = root.position().z;
        return z < jellyZ - kCullBehind || z > jellyZ + ahead;
    };
    for (const RoadHazard& h :
         hazards_.read(scene, jelly, engine_.time().time(), kCullBehind, ahead, engine_.time().timeScale())) {
        RoadObstacle o;
        o.min = h.box.min - lift;
        o.max = h.box.max - lift;
        o.velocityZ = h.velocityZ;
        o.velocityX = h.velocityX;
        o.spanMinX = h.spanMinX;
        o.spanMaxX = h.spanMaxX;
        o.peakSpeedX = h.peakSpeedX;
        o.swingHeight = h.swingHeight;
        o.discRadius = h.discRadius;
        o.discCentre = h.discCentre;
        o.splashes = h.splashes;
        o.stuns = h.stuns;
        if (!h.track.empty()) {
            o.track = tracks_.take();
            o.track.reserve(h.track.size() * 2);
            for (const RoadBox& b : h.track) {
                o.track.push_back(b.min - lift);
                o.track.push_back(b.max - lift);
            }
            o.trackStep = HazardReader::kTrackStep;
            o.trackRadius = h.trackRadius;
        }
        // Out of reach overhead, unless it is one of those that come down.
        if (!h.neverJump && o.min.y > height + 0.15f) {
            tracks_.giveBack(std::move(o.track));
            continue;
        }
        o.jumpable = !h.neverJump && o.max.y <= kJumpableHeight;
        view.obstacles.push_back(std::move(o));
    }
    // Watched earlier in this same frame: the candies are those it saw.
    strikes_->addWatched(scene, lift, view, &tracks_);
    // Stars over the jelly show it is stunned.
    view.stunned = stars_ && stars_->activeInHierarchy();
    for (const Pickup& kind : kPickupTags)
        for (SceneObject* o : scene.withTag(kind.tag)) {
            if (outOfRange(*o->transform().root())) continue;
            // A pickup is small: where it stands is all the planner needs.
            const glm::vec3 at = o->transform().position() - lift;
            if (at.y > height + 1.8f) continue;  // a flight line, out of reach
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
    if (direction == SwipeDirection::Left || direction == SwipeDirection::Right) {
        intendedLane_ = std::clamp(intendedLane_ + (direction == SwipeDirection::Left ? -1 : 1), 0, 2);
        settleUntil_ = engine_.time().time() + 0.45;
    } else if (direction == SwipeDirection::Up) {
        ++jumps_;
        jumpedAt_ = engine_.time().time();
    }
}

void Autoplay::beforeFrame() {
    InputFeed& feed = engine_.inputFeed();
    SceneObject* jelly = engine_.scene().findWithTag("Player");
    // While the jelly runs no menu, offer or revive card is up: looking for
    // them by name through the whole scene every frame would cost more than
    // the road itself, so a running game is only glanced over now and then.
    const bool onRoad = jelly && running(*jelly);
    const bool lookAround = !onRoad || ++framesOnRoad_ % kGlanceFrames == 0;
    if (ads_.beforeFrame(lookAround)) return;
    if (powerUps_.beforeFrame(lookAround)) return;
    // Menus, the shop and the game over screen first; the road only when
    // none of them wants the pointer.
    if (menu_.beforeFrame(lookAround)) {
        drag_.cancel(feed);
        return;
    }
    // The menus, offers and power-ups above only feed input, so the scene
    // and its jelly are as they were looked up at the start of this call.
    // The stars are hidden until a blow, and the scene stays the same for
    // the whole run: they are looked for now and then until found.
    if (!stars_ && lookAround)
        for (SceneObject* root : engine_.scene().roots())
            if (root->name() == kStunStars) stars_ = root;
    if (!onRoad) {
        drag_.cancel(feed);
        calmFrames_ = 0;
        // The jelly stands on the road while it waits for the start: that
        // is where heights are measured from.
        const auto* rb = jelly ? jelly->getComponent<RigidBody>() : nullptr;
        if (rb && engine_.time().timeScale() > 0.0f && glm::length(rb->velocity()) < 0.05f) {
            const RoadBox body = colliderBox(*jelly);
            // A jelly held still in the air (a revive lifts it) is no
            // measure of the road.
            if (!body.empty() && (!haveRest_ || body.min.y < restY_ + kRestTolerance)) {
                restY_ = body.min.y;
                haveRest_ = true;
            }
        }
        return;
    }
    if (!haveRest_) {
        restY_ = colliderBox(*jelly).min.y;
        haveRest_ = true;
    }
    strikes_->watch(engine_.scene(), jelly->transform().position().z, engine_.time().time());
    // A swipe that did not take (the jelly was already in the outer lane)
    // must not leave the plan a lane off for good.
    if (engine_.time().time() >= settleUntil_) intendedLane_ = nearestLane(jelly->transform().position().x);

    if (drag_.busy()) {
        drag_.step(feed);
        return;
    }
    if (calmFrames_ > 0) {
        --calmFrames_;
        return;
    }
    const RoadView& view = look(*jelly);
    const RoadDecision d = planner_.plan(view);
    if (powerUps_.afterDecision(view, d)) return;
    // The planner's wish goes ahead when it keeps a way through open; the
    // search finds another move when it does not.
    bool wayThrough = false;
    const Move move = chooseMove(view, d, *search_, wayThrough);
    // Staying put along a way that is open for the whole look ahead, the
    // next frames would only find the same way a frame further on: the road
    // is looked at again a few frames later. Any other move, or a way that
    // takes a blow, is looked after again at once.
    if (move == Move::Stay && wayThrough) calmFrames_ = kCalmFrames;
    static const TraceWindow trace = traceWindow();
    if (trace.covers(engine_.time().time())) traceView(engine_.time().time(), view, d, move);
    switch (move) {
        case Move::Jump: send(SwipeDirection::Up); break;
        case Move::Left: send(SwipeDirection::Left); break;
        case Move::Right: send(SwipeDirection::Right); break;
        case Move::Drop: send(SwipeDirection::Down); break;
        case Move::Stay: break;
    }
    drag_.step(feed);
}

}  // namespace wobble
