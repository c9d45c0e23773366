#include "app/autoplay/hazard_reading.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string_view>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"

namespace wobble {

void HazardReading::watch(Scene& scene, float jellyZ) {
    std::map<const void*, glm::vec3> seen;
    for (SceneObject* candy : scene.findAllWithTag("Candy")) {
        const glm::vec3 now = candy->transform().position();
        seen[candy] = now;
        auto before = lastSeen_.find(candy);
        if (before == lastSeen_.end()) continue;
        const glm::vec3 step = now - before->second;
        // Coming down towards the road: the straight line it flies on shows
        // where it will land.
        if (step.y > -1e-3f || now.y <= kLandingHeight) continue;
        const glm::vec3 landing = now + step * ((now.y - kLandingHeight) / -step.y);
        auto known = std::find_if(spots_.begin(), spots_.end(), [&](const glm::vec3& s) {
            return std::fabs(s.x - landing.x) < kSpotHalfWidth && std::fabs(s.z - landing.z) < kSpotHalfDepth;
        });
        if (known == spots_.end()) spots_.push_back(landing);
    }
    lastSeen_ = std::move(seen);
    std::erase_if(spots_, [jellyZ](const glm::vec3& s) { return s.z < jellyZ - 2.0f; });
}

void HazardReading::trimRoller(RoadObstacle& roller) {
    constexpr float kTrim = 0.1f;
    if (roller.max.x - roller.min.x <= 2.0f * kTrim) return;
    roller.min.x += kTrim;
    roller.max.x -= kTrim;
    // Leaving its lane takes a full lane change: the lane is closed a little
    // before the drum, so the jelly never squeezes in just ahead of it.
    roller.min.z -= kLeadIn;
}

void HazardReading::addTo(Scene& scene, glm::vec3 lift, RoadView& view) const {
    // A first candy only stuns, so its spot is worth avoiding, not worth
    // running into a wall for.
    for (const glm::vec3& s : spots_) view.pickups.push_back({glm::vec3(s.x, 0.5f, s.z), kCandyCost});
    // A roller can be seen from much further than the planner reads the
    // road; its lanes are shown at the edge of that reach, so the jelly
    // makes its way round it early instead of at the last moment.
    const float edge = 0.5f * LanePlanner::lookAhead(std::max(view.speed, 1.0f));
    for (SceneObject* o : scene.findAllWithTag("Roller")) {
        const glm::vec3 at = o->transform().position() - lift;
        const float gap = at.z - view.jellyMax.z;
        if (gap <= edge || gap > 80.0f) continue;
        RoadObstacle early;
        early.min = glm::vec3(at.x - 0.6f, 0.0f, view.jellyMax.z + edge);
        early.max = glm::vec3(at.x + 0.6f, 3.0f, view.jellyMax.z + edge + 1.0f);
        view.obstacles.push_back(early);
    }
    // A pie or roller coming at the jelly meets it sooner than a standing
    // obstacle would. A roller squashes, so the stretch it covers until then
    // is a wall; a pie only splashes, so its lane is merely worth avoiding.
    const float v = std::max(view.speed, 1.0f);
    for (const char* tag : {"Pie", "Roller"}) {
        const bool fatal = std::string_view(tag) == "Roller";
        for (SceneObject* o : scene.findAllWithTag(tag)) {
            const SceneObject& root = o->transform().root()->object();
            const RigidBody* body = root.getComponent<RigidBody>();
            if (!body) body = o->getComponent<RigidBody>();
            if (!body || body->velocity().z >= -0.1f) continue;
            const float closing = -body->velocity().z;
            const glm::vec3 at = o->transform().position() - lift;
            const float gap = at.z - view.jellyMax.z;
            if (gap < 0.0f || gap > LanePlanner::lookAhead(v) + 10.0f) continue;
            const float meetZ = at.z - closing * gap / (v + closing);
            if (fatal) {
                RoadObstacle wall;
                wall.min = glm::vec3(at.x - 0.7f, 0.0f, meetZ - 0.6f);
                wall.max = glm::vec3(at.x + 0.7f, 3.0f, at.z + 0.6f);
                view.obstacles.push_back(wall);
            } else {
                view.pickups.push_back({glm::vec3(at.x, 0.5f, meetZ), kPieCost});
            }
        }
    }
}

}  // namespace wobble
