#include "app/autoplay/path_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <vector>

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

struct State {
    int32_t lane;
    float x;
    float y;   // underside over the road
    float vy;
    bool air;
};

}  // namespace

bool PathSearch::viable(const RoadView& view, Move first) const { return reach(view, first) >= kHorizon; }

float PathSearch::reach(const RoadView& view, Move first) const {
    const float v = std::max(view.speed, 1.0f);
    const float k = std::clamp(followRate(v) * kStep, 0.0f, 1.0f);
    const float rise = view.gravity * LanePlanner::kRiseGravity;
    const float fall = view.gravity * LanePlanner::kFallGravity;
    const float halfX = (view.jellyMax.x - view.jellyMin.x) * 0.5f;
    const float halfZ = (view.jellyMax.z - view.jellyMin.z) * 0.5f;
    const float height = view.jellyMax.y - view.jellyMin.y;
    const float z0 = (view.jellyMin.z + view.jellyMax.z) * 0.5f;
    const float reach = v * kHorizon + 3.0f;
    std::vector<const RoadObstacle*> near;
    for (const RoadObstacle& o : view.obstacles)
        if (o.max.z > view.jellyMin.z - 1.0f + o.velocityZ * kHorizon && o.min.z + std::min(0.0f, o.velocityZ) * kHorizon < z0 + reach)
            near.push_back(&o);

    const int32_t lane = std::clamp(view.lane, 0, 2);
    State start{lane, (view.jellyMin.x + view.jellyMax.x) * 0.5f, std::max(0.0f, view.jellyMin.y), view.verticalSpeed,
                !view.grounded()};
    auto hits = [&](const State& s, float tau) {
        const float z = z0 + v * tau;
        const float slackZ = 0.05f + v * kTimingSlack;
        for (const RoadObstacle* o : near) {
            const float dz = o->velocityZ * tau;
            if (s.x + halfX <= o->min.x - kSideSlack || s.x - halfX >= o->max.x + kSideSlack) continue;
            if (z + halfZ <= o->min.z + dz - slackZ || z - halfZ >= o->max.z + dz + slackZ) continue;
            if (o->discRadius > 0.0f) {
                // Only the disc's round edge reaches the corners of its box:
                // a jelly beside the hub clears it by more than the box says.
                const glm::vec2 c(o->discCentre.x, o->discCentre.y + dz);
                const glm::vec2 nearest(std::clamp(c.x, s.x - halfX, s.x + halfX),
                                        std::clamp(c.y, z - halfZ - slackZ, z + halfZ + slackZ));
                if (glm::length(nearest - c) >= o->discRadius + kDiscSlack) continue;
            }
            // What drops from above is never cleared by height.
            const bool column = !o->jumpable && o->max.y > 1.5f * height;
            if (!column && (s.y >= o->max.y || s.y + height <= o->min.y)) continue;
            return true;
        }
        return false;
    };
    // Runs one choice's worth of physics steps; false if the jelly is hit.
    auto advance = [&](State& s, Move m, float& tau) {
        for (int32_t i = 0; i < kStepsPerChoice; ++i) {
            if (i == kLatencySteps) {
                if (m == Move::Left) s.lane = std::max(0, s.lane - 1);
                if (m == Move::Right) s.lane = std::min(2, s.lane + 1);
                if (m == Move::Jump && !s.air) {
                    s.air = true;
                    s.vy = LanePlanner::kJumpSpeed;
                }
            }
            s.x += (LanePlanner::kLaneX[s.lane] - s.x) * k;
            if (s.air) {
                s.vy -= (s.vy > 0.0f ? rise : fall) * kStep;
                s.y += s.vy * kStep;
                if (s.y <= 0.0f) {
                    s.y = 0.0f;
                    s.vy = 0.0f;
                    s.air = false;
                }
            }
            tau += kStep;
            if (hits(s, tau)) return false;
        }
        return true;
    };
    auto key = [](const State& s) {
        const auto xq = static_cast<int64_t>(std::lround((s.x + 2.0f) / 0.1f));
        const auto yq = static_cast<int64_t>(std::lround(s.y / 0.1f));
        return ((static_cast<int64_t>(s.lane) * 64 + xq) * 128 + yq) * 4 + (s.air ? 1 : 0) + (s.vy > 0.0f ? 2 : 0);
    };

    std::vector<State> states;
    {
        State s = start;
        float tau = 0.0f;
        if (first == Move::Jump && s.air) return 0.0f;
        if (!advance(s, first, tau)) return 0.0f;
        states.push_back(s);
    }
    const int32_t choices = static_cast<int32_t>(kHorizon / (kStep * kStepsPerChoice));
    std::unordered_set<int64_t> seen;
    int32_t c = 1;
    for (; c < choices && !states.empty(); ++c) {
        std::vector<State> next;
        seen.clear();
        for (const State& s : states)
            for (Move m : {Move::Stay, Move::Left, Move::Right, Move::Jump}) {
                if (m == Move::Jump && s.air) continue;
                if ((m == Move::Left && s.lane == 0) || (m == Move::Right && s.lane == 2)) continue;
                State n = s;
                float tau = static_cast<float>(c) * kStep * kStepsPerChoice;
                ++visited_;
                if (advance(n, m, tau) && seen.insert(key(n)).second) next.push_back(n);
            }
        states = std::move(next);
    }
    if (!states.empty()) return kHorizon;
    return static_cast<float>(c - 1) * kStep * kStepsPerChoice;
}

Move chooseMove(const RoadView& view, const RoadDecision& preferred, const PathSearch& search) {
    const int32_t cur = std::clamp(view.lane, 0, 2);
    Move wanted = Move::Stay;
    if (preferred.jump)
        wanted = Move::Jump;
    else if (preferred.lane < cur)
        wanted = Move::Left;
    else if (preferred.lane > cur)
        wanted = Move::Right;
    if (search.viable(view, wanted)) return wanted;
    // With no way through in sight, the move that stays clear longest: the
    // way may open further on (a blade turns aside, a new lane shows).
    Move best = wanted;
    float longest = search.reach(view, wanted);
    for (Move m : {Move::Stay, Move::Left, Move::Right, Move::Jump}) {
        if (m == wanted) continue;
        const float r = search.reach(view, m);
        if (r >= kHorizonReached) return m;
        if (r > longest) {
            best = m;
            longest = r;
        }
    }
    return best;
}

}  // namespace wobble
