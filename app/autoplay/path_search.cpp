#include "app/autoplay/path_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

namespace wobble {

namespace {

// The lane-following rate of the jelly for its forward speed setting.
float followRate(float unitsPerSecond) {
    const float setting = unitsPerSecond / PathSearch::kStep;
    if (setting > 800.0f) return 20.0f;
    if (setting > 700.0f && setting < 800.0f) return 15.0f;
    if (setting > 600.0f && setting < 700.0f) return 10.0f;
    return 7.0f;
}

// Hazards are met this long before they arrive and left this long after.
constexpr float kTimingSlack = 0.05f;
constexpr float kSideSlack = 0.04f;
// A disc is read exactly from the blade's corners, so it needs less.
constexpr float kDiscSlack = 0.02f;
// From the decision to the swipe taking hold: the drag's first frames.
constexpr int32_t kLatencySteps = 2;
constexpr float kHorizonReached = PathSearch::kHorizon;
constexpr int32_t kChoices = static_cast<int32_t>(PathSearch::kHorizon / (PathSearch::kStep * PathSearch::kStepsPerChoice));

// When a choice's steps begin, seconds from now.
float choiceStart(int32_t choice) { return static_cast<float>(choice) * PathSearch::kStep * PathSearch::kStepsPerChoice; }

// States met again at the same choice are searched once; a small table of
// keys stamped with the search they belong to needs no clearing.
constexpr size_t kSeenSlots = 8192;

constexpr float kSwingTiming = 0.1f;
// Far more than any rounding of the sums that place the jelly and what it
// meets across the road: what is further apart than this is surely clear.
constexpr float kClearMargin = 0.01f;
// Around what an animation moves, known ahead to the frame: the jelly's
// place along the road and its height are known as well, so the margins
// are small.
constexpr float kTrackSlackZ = 0.1f;
constexpr float kTrackSlackY = 0.05f;

// How far across a swinging hazard has gone after tau seconds. A swing
// goes to and fro about the middle of its span, fastest through the middle:
// its reach and its peak speed give how fast it turns, and where it is and
// which way it goes give where in the swing it is now.
float swingOffset(const RoadObstacle& o, float tau) {
    const float width = o.max.x - o.min.x;
    const float reach = (o.spanMaxX - o.spanMinX - width) * 0.5f;
    if (reach <= 0.01f) return 0.0f;
    const float middle = (o.spanMinX + o.spanMaxX) * 0.5f;
    const float rate = std::max(o.peakSpeedX, std::fabs(o.velocityX)) / reach;
    const float along = std::clamp(((o.min.x + o.max.x) * 0.5f - middle) / reach, -1.0f, 1.0f);
    const float phase = std::atan2(along, std::copysign(std::sqrt(1.0f - along * along), o.velocityX));
    return reach * (std::sin(rate * tau + phase) - along);
}

// std::lround for the small numbers the state keys are made of, without a
// call: below 2^22 a float less its whole part is exact, so halves go away
// from zero just as lround sends them.
long roundHalfAway(float x) {
    if (!(std::fabs(x) < 4194304.0f)) return std::lround(x);
    const auto whole = static_cast<long>(x);
    const float rest = x - static_cast<float>(whole);
    if (rest >= 0.5f) return whole + 1;
    if (rest <= -0.5f) return whole - 1;
    return whole;
}

constexpr int32_t kSteps = kChoices * PathSearch::kStepsPerChoice;

// The moment of every step of the search, counted just as advance() counts
// it: from the start of its choice, a physics step at a time.
struct StepTimes {
    std::array<float, static_cast<size_t>(kSteps)> at{};
    bool rising = true;  // each later than the one before
    StepTimes() {
        for (int32_t c = 0; c < kChoices; ++c) {
            float tau = choiceStart(c);
            for (int32_t i = 0; i < PathSearch::kStepsPerChoice; ++i) {
                tau += PathSearch::kStep;
                at[static_cast<size_t>(c * PathSearch::kStepsPerChoice + i)] = tau;
            }
        }
        for (size_t k = 1; k < at.size(); ++k) rising = rising && at[k - 1] < at[k];
    }
};
const StepTimes& stepTimes() {
    static const StepTimes times;
    return times;
}

}  // namespace

struct PathSearch::Setup {
    float v;
    float follow;
    float rise;
    float fall;
    float halfX;
    float halfZ;
    float height;
    float z0;
    float slackZ;
};

bool PathSearch::hits(const Setup& u, const State& s, float tau, int32_t step) const {
    const float z = u.z0 + u.v * tau;
    const uint64_t* masks = stepMasks_.data() + static_cast<size_t>(step) * words_;
    for (size_t w = 0; w < words_; ++w) {
        for (uint64_t m = masks[w]; m != 0; m &= m - 1) {
            const Near& n = near_[w * 64 + static_cast<size_t>(std::countr_zero(m))];
            // Well clear of all it may take up across the road, it needs no
            // closer look (which, for a swing, works out where it is).
            if (s.x + u.halfX + kClearMargin < n.left || s.x - u.halfX - kClearMargin > n.right) continue;
            const RoadObstacle* o = n.o;
            const float dz = o->velocityZ * tau;
            if (!o->track.empty()) {
                // Read ahead from its animation, so it is met where it will
                // be; the samples either side of tau allow for the frame
                // between what is seen and where the physics has it.
                const glm::vec3 jellyMin(s.x - u.halfX - kSideSlack, s.y - kTrackSlackY, z - dz - u.halfZ - kTrackSlackZ);
                const glm::vec3 jellyMax(s.x + u.halfX + kSideSlack, s.y + u.height + kTrackSlackY,
                                         z - dz + u.halfZ + kTrackSlackZ);
                // Clear of all the space it takes in the whole look ahead, the
                // samples need no look.
                const float grown = o->trackGrowth * tau;
                if (jellyMax.z <= o->min.z - grown || jellyMin.z >= o->max.z + grown || jellyMax.x <= o->min.x - grown ||
                    jellyMin.x >= o->max.x + grown || jellyMax.y <= o->min.y - grown || jellyMin.y >= o->max.y + grown)
                    continue;
                const auto samples = static_cast<int32_t>(o->track.size() / 2);
                const auto at = static_cast<int32_t>(roundHalfAway(tau / o->trackStep));
                for (int32_t i = std::max(0, at - 1); i <= std::min(samples - 1, at + 1); ++i) {
                    const glm::vec3& lo = o->track[static_cast<size_t>(2 * i)];
                    const glm::vec3& hi = o->track[static_cast<size_t>(2 * i + 1)];
                    if (o->trackRadius > 0.0f) {
                        const glm::vec3 centre = (lo + hi) * 0.5f;
                        const float radius = o->trackRadius + o->trackGrowth * tau;
                        if (glm::length(glm::clamp(centre, jellyMin, jellyMax) - centre) < radius) return true;
                    } else if (jellyMax.x > lo.x && jellyMin.x < hi.x && jellyMax.y > lo.y && jellyMin.y < hi.y &&
                               jellyMax.z > lo.z && jellyMin.z < hi.z) {
                        return true;
                    }
                }
                continue;
            }
            float dxLow = 0.0f;
            float dxHigh = 0.0f;
            float bottom = o->min.y;
            float top = o->max.y;
            const bool swing = o->velocityX != 0.0f;
            if (swing) {
                // Where a swing is is read a little roughly: it takes the
                // space it covers a moment either side of tau.
                dxLow = dxHigh = swingOffset(*o, tau);
                for (float t : {tau - kSwingTiming, tau + kSwingTiming}) {
                    const float d = swingOffset(*o, std::max(0.0f, t));
                    dxLow = std::min(dxLow, d);
                    dxHigh = std::max(dxHigh, d);
                }
                // It hangs lowest in the middle of its span and rises towards
                // the ends, as a pendulum does.
                const float middle = (o->spanMinX + o->spanMaxX) * 0.5f;
                const float reach = std::max(0.01f, (o->spanMaxX - o->spanMinX - (o->max.x - o->min.x)) * 0.5f);
                const float centre = (o->min.x + o->max.x) * 0.5f;
                const float lo = centre + dxLow - middle;
                const float hi = centre + dxHigh - middle;
                const float nearest = lo <= 0.0f && hi >= 0.0f ? 0.0f : std::min(std::fabs(lo), std::fabs(hi));
                const float share = std::min(1.0f, (nearest / reach) * (nearest / reach));
                bottom = o->min.y + (o->max.y - o->swingHeight - o->min.y) * share;
                top = bottom + o->swingHeight;
            }
            if (s.x + u.halfX <= o->min.x + dxLow - kSideSlack || s.x - u.halfX >= o->max.x + dxHigh + kSideSlack) continue;
            if (z + u.halfZ <= o->min.z + dz - u.slackZ || z - u.halfZ >= o->max.z + dz + u.slackZ) continue;
            if (o->discRadius > 0.0f) {
                // Only the disc's round edge reaches the corners of its box: a
                // jelly beside the hub clears it by more than the box says.
                const glm::vec2 c(o->discCentre.x, o->discCentre.y + dz);
                const glm::vec2 nearest(std::clamp(c.x, s.x - u.halfX, s.x + u.halfX),
                                        std::clamp(c.y, z - u.halfZ - u.slackZ, z + u.halfZ + u.slackZ));
                if (glm::length(nearest - c) >= o->discRadius + kDiscSlack) continue;
            }
            // What drops from above is never cleared by height.
            const bool column = !o->jumpable && !swing && o->max.y > 1.5f * u.height;
            if (!column && (s.y >= top || s.y + u.height <= bottom)) continue;
            return true;
        }
    }
    return false;
}

bool PathSearch::advance(const Setup& u, State& s, Move m, int32_t choice) const {
    float tau = choiceStart(choice);
    for (int32_t i = 0; i < kStepsPerChoice; ++i) {
        if (i == kLatencySteps) {
            if (m == Move::Left) s.lane = std::max(0, s.lane - 1);
            if (m == Move::Right) s.lane = std::min(2, s.lane + 1);
            if (m == Move::Jump && s.canJump) {
                s.air = true;
                s.canJump = false;
                s.vy = LanePlanner::kJumpSpeed;
                s.sinceJump = 0.0f;
            }
            if (m == Move::Drop && !s.canJump && s.air && s.sinceJump >= kDropAfter) s.vy = kDropSpeed;
        }
        s.x += (LanePlanner::kLaneX[s.lane] - s.x) * u.follow;
        if (s.air && !s.flying) {
            s.vy -= (s.vy > 0.0f ? u.rise : u.fall) * kStep;
            s.y += s.vy * kStep;
            s.sinceJump += kStep;
            if (s.y <= 0.0f) {
                s.y = 0.0f;
                s.vy = 0.0f;
                s.air = false;
                s.canJump = true;
            }
        }
        tau += kStep;
        const int32_t step = choice * kStepsPerChoice + i;
        if (!nothingAt(step) && hits(u, s, tau, step)) return false;
    }
    return true;
}

namespace {

bool allowed(Move m, int32_t lane, bool air, bool canJump, float sinceJump, bool flying) {
    if (flying && (m == Move::Jump || m == Move::Drop)) return false;
    switch (m) {
        case Move::Stay: return true;
        case Move::Left: return lane > 0;
        case Move::Right: return lane < 2;
        case Move::Jump: return canJump;
        // A drop from a jump of a moment ago does not take yet.
        case Move::Drop: return air && !canJump && sinceJump >= PathSearch::kDropAfter;
    }
    return false;
}

}  // namespace

bool PathSearch::search(const Setup& u, const State& s, int32_t choice) const {
    deepest_ = std::max(deepest_, choice);
    if (choice >= kChoices) return true;
    // Nothing can be met from here to the horizon: staying put goes through,
    // and no state below this one can have failed before, so the search
    // would come back with the same answer.
    if (choice * kStepsPerChoice > lastBusyStep_) return true;
    // Staying put is tried first at every choice, and until some state has
    // failed every state met is one on the way down here, at an earlier
    // choice: none is skipped as met before. So when staying put cannot
    // come near anything from here on, the search would go straight down to
    // the horizon, and the answer is known without going.
    if (!backedOut_ && stayClear(u, s, choice)) return true;
    // Staying put first: on most of the road that alone goes through.
    for (Move m : {Move::Stay, Move::Jump, Move::Left, Move::Right, Move::Drop}) {
        if (!allowed(m, s.lane, s.air, s.canJump, s.sinceJump, s.flying)) continue;
        // One at the fall's own speed changes nothing worth a swipe.
        if (m == Move::Drop && s.vy <= kDropSpeed * 0.8f) continue;
        State n = s;
        ++visited_;
        if (!advance(u, n, m, choice)) continue;
        const auto xq = static_cast<int64_t>(std::clamp(roundHalfAway((n.x + 2.5f) / 0.1f), 0L, 63L));
        const auto yq = static_cast<int64_t>(std::clamp(roundHalfAway(n.y / 0.1f), 0L, 127L));
        const auto vq = static_cast<int64_t>(std::clamp(roundHalfAway((n.vy + 16.0f) / 2.0f), 0L, 15L));
        const int64_t key =
            ((((static_cast<int64_t>(choice) * 4 + n.lane) * 64 + xq) * 128 + yq) * 16 + vq) * 4 + (n.air ? 1 : 0) +
            (n.canJump ? 2 : 0) + 1;
        // Open addressing; a full table only means states may be searched twice.
        size_t slot = static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 51) % kSeenSlots;
        bool known = false;
        const uint64_t stamped = (searchNumber_ << 32) | static_cast<uint64_t>(key);
        for (size_t probe = 0; probe < 16; ++probe, slot = (slot + 1) % kSeenSlots) {
            if (seen_[slot] == stamped) {
                known = true;
                break;
            }
            if ((seen_[slot] >> 32) != searchNumber_) {
                seen_[slot] = stamped;
                break;
            }
        }
        if (known) continue;
        if (search(u, n, choice + 1)) return true;
    }
    backedOut_ = true;
    return false;
}

bool PathSearch::stayClear(const Setup& u, const State& s, int32_t choice) const {
    // Staying put, the jelly only ever closes in on its lane's middle, so
    // it keeps between where it is and there (a rounding either way is
    // well inside the margin).
    const float middle = LanePlanner::kLaneX[s.lane];
    const float left = std::min(s.x, middle) - u.halfX - kClearMargin;
    const float right = std::max(s.x, middle) + u.halfX + kClearMargin;
    const int32_t from = choice * kStepsPerChoice;
    for (const Near& n : near_) {
        if (n.lastStep < from) continue;
        // Written so that anything not a number counts as in the way.
        if (!(right < n.left || left > n.right)) return false;
    }
    return true;
}

void PathSearch::sortByStep() const {
    // Each obstacle is marked in the steps whose moment lies in its stretch,
    // so a step looks only at what it can meet. The moments rise step by
    // step, so those steps follow one another: the first at or after the
    // stretch's start up to the last at or before its end, found from a
    // guess by the step length and set right against the moments themselves.
    const StepTimes& times = stepTimes();
    const auto firstAtOrAfter = [&](float t) {
        if (std::isnan(t) || t <= times.at.front()) return int32_t{0};
        if (t > times.at.back()) return kSteps;
        int32_t k = std::clamp(static_cast<int32_t>(t / kStep) - 1, 0, kSteps - 1);
        while (k > 0 && times.at[static_cast<size_t>(k) - 1] >= t) --k;
        while (k < kSteps && times.at[static_cast<size_t>(k)] < t) ++k;
        return k;
    };
    const auto firstAfter = [&](float t) {
        if (std::isnan(t) || t >= times.at.back()) return kSteps;
        if (t < times.at.front()) return int32_t{0};
        int32_t k = std::clamp(static_cast<int32_t>(t / kStep) - 1, 0, kSteps - 1);
        while (k > 0 && times.at[static_cast<size_t>(k) - 1] > t) --k;
        while (k < kSteps && times.at[static_cast<size_t>(k)] <= t) ++k;
        return k;
    };
    words_ = (near_.size() + 63) / 64;
    stepMasks_.assign(static_cast<size_t>(kSteps) * words_, 0);
    for (size_t j = 0; j < near_.size(); ++j) {
        const Near& n = near_[j];
        const uint64_t bit = uint64_t{1} << (j % 64);
        uint64_t* masks = stepMasks_.data() + j / 64;
        int32_t lastStep = -1;
        if (times.rising) {
            const int32_t last = firstAfter(n.to);
            for (int32_t k = firstAtOrAfter(n.from); k < last; ++k) {
                masks[static_cast<size_t>(k) * words_] |= bit;
                lastStep = k;
            }
        } else {
            for (int32_t k = 0; k < kSteps; ++k) {
                const float tau = times.at[static_cast<size_t>(k)];
                if (!(tau < n.from || tau > n.to)) {
                    masks[static_cast<size_t>(k) * words_] |= bit;
                    lastStep = k;
                }
            }
        }
        near_[j].lastStep = lastStep;
    }
    // The last step with anything in it is the last of any one obstacle's.
    lastBusyStep_ = -1;
    for (const Near& n : near_) lastBusyStep_ = std::max(lastBusyStep_, n.lastStep);
}

bool PathSearch::nothingAt(int32_t step) const {
    const uint64_t* masks = stepMasks_.data() + static_cast<size_t>(step) * words_;
    for (size_t w = 0; w < words_; ++w)
        if (masks[w] != 0) return false;
    return true;
}

bool PathSearch::viable(const RoadView& view, Move first, bool deadlyOnly) const {
    return reach(view, first, deadlyOnly) >= kHorizon;
}

float PathSearch::reach(const RoadView& view, Move first, bool deadlyOnly) const {
    Setup u{};
    u.v = std::max(view.speed, 1.0f);
    u.follow = std::clamp(followRate(u.v) * kStep, 0.0f, 1.0f);
    u.rise = view.gravity * LanePlanner::kRiseGravity;
    u.fall = view.gravity * LanePlanner::kFallGravity;
    u.halfX = (view.jellyMax.x - view.jellyMin.x) * 0.5f;
    u.halfZ = (view.jellyMax.z - view.jellyMin.z) * 0.5f;
    u.height = view.jellyMax.y - view.jellyMin.y;
    u.z0 = (view.jellyMin.z + view.jellyMax.z) * 0.5f;
    u.slackZ = 0.05f + u.v * kTimingSlack;
    const float reach = u.v * kHorizon + 3.0f;
    near_.clear();
    for (const RoadObstacle& o : view.obstacles) {
        if (deadlyOnly && bearable(view, o)) continue;
        if (o.max.z <= view.jellyMin.z - 1.0f + o.velocityZ * kHorizon ||
            o.min.z + std::min(0.0f, o.velocityZ) * kHorizon >= u.z0 + reach)
            continue;
        // The jelly closes in on it at a steady rate, so it can only be met
        // while the two overlap along the road (with the margins hits()
        // allows); most obstacles need no look at most steps.
        const float closing = u.v - o.velocityZ;
        const float margin = u.halfZ + (o.track.empty() ? u.slackZ : kTrackSlackZ + o.trackGrowth * kHorizon);
        Near n{&o, -1e30f, 1e30f};
        if (closing > 0.01f) {
            n.from = (o.min.z - margin - u.z0) / closing - kStep;
            n.to = (o.max.z + margin - u.z0) / closing + kStep;
        }
        // A track may grow until the last step; a swing goes at most its
        // reach either way from where it is, twice over from a turning end.
        float spread = 0.0f;
        if (!o.track.empty()) {
            // Growth that is not a number may be anything; shrinking adds nothing.
            const float g = o.trackGrowth;
            spread = g > 0.0f ? g * stepTimes().at.back() : g <= 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
        } else if (o.velocityX != 0.0f) {
            const float reachX = (o.spanMaxX - o.spanMinX - (o.max.x - o.min.x)) * 0.5f;
            spread = reachX > 0.0f ? 2.0f * reachX : 0.0f;
            // A swing read from numbers that are not all finite may be anywhere.
            for (float f : {reachX, o.velocityX, o.peakSpeedX, spread})
                if (!std::isfinite(f)) spread = std::numeric_limits<float>::infinity();
        }
        n.left = o.min.x - kSideSlack - spread;
        n.right = o.max.x + kSideSlack + spread;
        near_.push_back(n);
    }
    sortByStep();

    State s{std::clamp(view.lane, 0, 2), (view.jellyMin.x + view.jellyMax.x) * 0.5f, std::max(0.0f, view.jellyMin.y),
            view.flying ? 0.0f : view.verticalSpeed, view.sinceJump, !view.grounded(), view.canJump, view.flying};
    if (!allowed(first, s.lane, s.air, s.canJump, s.sinceJump, s.flying)) return 0.0f;
    if (!advance(u, s, first, 0)) return 0.0f;
    if (seen_.size() != kSeenSlots) seen_.assign(kSeenSlots, 0);
    ++searchNumber_;
    backedOut_ = false;
    deepest_ = 1;
    if (search(u, s, 1)) return kHorizon;
    return static_cast<float>(deepest_ - 1) * kStep * kStepsPerChoice;
}

namespace {

struct Choice {
    Move move;
    bool viable;
};

Choice chooseAmong(const RoadView& view, const RoadDecision& preferred, const PathSearch& search, bool deadlyOnly) {
    const int32_t cur = std::clamp(view.lane, 0, 2);
    Move wanted = Move::Stay;
    if (preferred.jump)
        wanted = Move::Jump;
    else if (preferred.lane < cur)
        wanted = Move::Left;
    else if (preferred.lane > cur)
        wanted = Move::Right;
    float longest = search.reach(view, wanted, deadlyOnly);
    if (longest >= kHorizonReached) return {wanted, true};
    // With no way through in sight, the move that stays clear longest: the
    // way may open further on (a blade turns aside, a new lane shows).
    Move best = wanted;
    for (Move m : {Move::Stay, Move::Left, Move::Right, Move::Jump, Move::Drop}) {
        if (m == wanted) continue;
        const float r = search.reach(view, m, deadlyOnly);
        if (r >= kHorizonReached) return {m, true};
        if (r > longest) {
            best = m;
            longest = r;
        }
    }
    return {best, false};
}

}  // namespace

Move chooseMove(const RoadView& view, const RoadDecision& preferred, const PathSearch& search) {
    bool wayThrough = false;
    return chooseMove(view, preferred, search, wayThrough);
}

Move chooseMove(const RoadView& view, const RoadDecision& preferred, const PathSearch& search, bool& wayThrough) {
    const Choice choice = chooseAmong(view, preferred, search, false);
    wayThrough = choice.viable;
    if (choice.viable) return choice.move;
    // Boxed in, a splash or a stun is better than what kills: look again
    // with only the deadly things in the way.
    const auto bearable = [&](const RoadObstacle& o) { return PathSearch::bearable(view, o); };
    if (std::any_of(view.obstacles.begin(), view.obstacles.end(), bearable))
        return chooseAmong(view, preferred, search, true).move;
    return choice.move;
}

}  // namespace wobble
