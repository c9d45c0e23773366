#include "app/autoplay/hazard_reading.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "app/autoplay/road_reading.h"
#include "engine/physics/physics.h"

namespace wobble {

void HazardReading::watch(Scene& scene, float jellyZ, double now) {
    const auto dt = static_cast<float>(now - lastWatch_);
    Flights& seen = seenNow_;
    seen.clear();
    // Kept as a copy: the list is read again later in the frame, after
    // objects may have been switched on or off.
    const auto candies = scene.withTag("Candy");
    candies_.assign(candies.begin(), candies.end());
    for (SceneObject* candy : candies_) {
        const glm::vec3 at = candy->transform().position();
        // A tag's list holds each object once, so each candy comes once.
        Flight& flight = seen.emplace_back(candy, Flight{}).second;
        flight.at = at;
        const Flight* before = find(lastSeen_, candy);
        if (!before) continue;
        const glm::vec3 step = at - before->at;
        flight.velocity = dt > 0.0f ? step / dt : before->velocity;
        // Coming down towards the road: the straight line it flies on shows
        // where it will land.
        if (step.y > -1e-3f || at.y <= kLandingHeight) continue;
        const glm::vec3 landing = at + step * ((at.y - kLandingHeight) / -step.y);
        auto known = std::find_if(spots_.begin(), spots_.end(), [&](const Spot& s) {
            return std::fabs(s.at.x - landing.x) < kSpotHalfWidth && std::fabs(s.at.z - landing.z) < kSpotHalfDepth;
        });
        if (known == spots_.end()) spots_.push_back({landing});
    }
    std::swap(lastSeen_, seenNow_);
    lastWatch_ = now;
    std::erase_if(spots_, [jellyZ](const Spot& s) { return s.at.z < jellyZ - 2.0f; });
}

const HazardReading::Flight* HazardReading::find(const Flights& flights, const void* candy) {
    for (const auto& [object, flight] : flights)
        if (object == candy) return &flight;
    return nullptr;
}

void HazardReading::readRoller(const Transform& root, const RoadView& view, RoadObstacle& roller) {
    if (roller.max.x - roller.min.x > 2.0f * kTrim) {
        roller.min.x += kTrim;
        roller.max.x -= kTrim;
    }
    if (const auto* body = root.object().getComponent<RigidBody>(); body && body->velocity().z < -0.1f) {
        const float closing = -body->velocity().z;
        const float gap = std::max(0.0f, roller.min.z - view.jellyMax.z);
        const float shift = closing * gap / (std::max(view.speed, 1.0f) + closing);
        roller.min.z -= shift;
        roller.max.z -= shift;
    }
    if (!roller.jumpable) roller.min.z -= kLeadIn;
}

void HazardReading::addTo(Scene& scene, glm::vec3 lift, RoadView& view) const {
    add(scene, scene.withTag("Candy"), lift, view, nullptr);
}

void HazardReading::addWatched(Scene& scene, glm::vec3 lift, RoadView& view, TrackPool* pool) const {
    add(scene, candies_, lift, view, pool);
}

void HazardReading::add(Scene& scene, std::span<SceneObject* const> candies, glm::vec3 lift, RoadView& view,
                        TrackPool* pool) const {
    // The cannon keeps firing at its mark while the jelly is near, so the
    // mark is a wall in its lane until the jelly is past: a candy comes down
    // on it from above, which no jump clears. A stun there throws the jelly
    // up into whatever follows.
    for (const Spot& s : spots_) {
        RoadObstacle o;
        o.min = glm::vec3(s.at.x - kSpotHalfWidth, 0.0f, s.at.z - kSpotHalfDepth) - lift;
        o.max = glm::vec3(s.at.x + kSpotHalfWidth, kColumnHeight, s.at.z + kSpotHalfDepth) - lift;
        o.min.y = 0.0f;
        o.jumpable = false;
        o.stuns = true;
        view.obstacles.push_back(o);
    }
    // A candy in the air may meet a jelly in the air before it lands: it is
    // followed along the line it flies on until it comes down.
    const float ahead = LanePlanner::lookAhead(std::max(view.speed, 1.0f)) + 10.0f;
    for (SceneObject* candy : candies) {
        const Flight* flight = find(lastSeen_, candy);
        if (!flight) continue;
        const RoadBox body = colliderBox(*candy);
        if (body.empty()) continue;
        const glm::vec3 centre = (body.min + body.max) * 0.5f - lift;
        if (centre.z < view.jellyMin.z - 2.0f || centre.z > view.jellyMax.z + ahead) continue;
        const float radius = std::max({body.max.x - body.min.x, body.max.y - body.min.y, body.max.z - body.min.z}) * 0.5f;
        const glm::vec3 velocity = flight->velocity;
        RoadObstacle o;
        o.stuns = true;
        o.trackRadius = radius;
        o.trackGrowth = kFlightDrift;
        o.trackStep = HazardReader::kTrackStep;
        if (pool) o.track = pool->take();
        o.track.reserve(static_cast<size_t>(HazardReader::kTrackSamples) * 2);
        o.min = centre - radius;
        o.max = centre + radius;
        for (int32_t i = 0; i < HazardReader::kTrackSamples; ++i) {
            glm::vec3 at = centre + velocity * (static_cast<float>(i) * HazardReader::kTrackStep);
            // It comes to rest on the road.
            at.y = std::max(at.y, radius);
            o.track.push_back(at - radius);
            o.track.push_back(at + radius);
            o.min = glm::min(o.min, at - radius);
            o.max = glm::max(o.max, at + radius);
        }
        view.obstacles.push_back(std::move(o));
    }
    // A pie coming at the jelly meets it sooner than a standing obstacle
    // would; it only splashes, so its lane is merely worth avoiding.
    const float v = std::max(view.speed, 1.0f);
    for (SceneObject* o : scene.withTag("Pie")) {
        const SceneObject& root = o->transform().root()->object();
        const RigidBody* body = root.getComponent<RigidBody>();
        if (!body) body = o->getComponent<RigidBody>();
        if (!body || body->velocity().z >= -0.1f) continue;
        const float closing = -body->velocity().z;
        const glm::vec3 at = o->transform().position() - lift;
        const float gap = at.z - view.jellyMax.z;
        if (gap < 0.0f || gap > LanePlanner::lookAhead(v) + 10.0f) continue;
        view.pickups.push_back({glm::vec3(at.x, 0.5f, at.z - closing * gap / (v + closing)), kPieCost});
    }
}

}  // namespace wobble
