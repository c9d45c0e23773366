#pragma once

#include <glm/vec3.hpp>
#include <span>
#include <utility>
#include <vector>

#include "app/autoplay/autoplay.h"

namespace wobble {

class Scene;
class SceneObject;
class Transform;

// What autoplay learns about the hazards that move or strike from afar, as a
// player learns it by watching: where candies are seen coming down, and
// where pies and rollers will be by the time the jelly meets them.
class HazardReading {
public:
    // Candies seen landing within this of a known spot belong to it; a spot
    // is kept until the jelly is past it.
    static constexpr float kSpotHalfWidth = 0.45f;
    static constexpr float kSpotHalfDepth = 0.7f;
    static constexpr float kLandingHeight = 0.3f;
    // A lane with a pie coming is worth this many coins less.
    static constexpr float kPieCost = -6.0f;
    // How high the mark's wall reaches: above any jump.
    static constexpr float kColumnHeight = 4.0f;
    // A candy in flight is steered after the jelly, so the line it flies on
    // is only good for a moment: the ball it may be in grows this much a
    // second.
    static constexpr float kFlightDrift = 1.5f;

    // Once a frame: follows the candies in flight. `now` is the run's clock;
    // how fast a candy flies is only read when it moves on between looks.
    void watch(Scene& scene, float jellyZ, double now = 0.0);
    // Adds what was learnt to the view; heights are lifted as the view's are.
    void addTo(Scene& scene, glm::vec3 lift, RoadView& view) const;
    // The same with the candies the last watch() found: only while the
    // scene has not moved on since that watch (the same frame).
    // Track lists are taken from the pool when one is given.
    void addWatched(Scene& scene, glm::vec3 lift, RoadView& view, TrackPool* pool = nullptr) const;

    // A roller is a round drum rolling at the jelly: it is met where it will
    // be by then, and a narrow one's ends fall just short of the next lane,
    // which the planner's safety margin would otherwise close too.
    static void readRoller(const Transform& root, const RoadView& view, RoadObstacle& roller);
    static constexpr float kTrim = 0.1f;
    // A roller that cannot be jumped closes its lane a little before the
    // drum, since leaving that lane takes a full lane change.
    static constexpr float kLeadIn = 2.0f;

    size_t knownSpots() const { return spots_.size(); }

private:
    struct Spot {
        glm::vec3 at;  // where candies land
    };
    struct Flight {
        glm::vec3 at{0.0f};
        glm::vec3 velocity{0.0f};
    };
    void add(Scene& scene, std::span<SceneObject* const> candies, glm::vec3 lift, RoadView& view,
             TrackPool* pool) const;

    // Candy object and how it was seen last; a handful at most, so a list
    // (two, swapped each watch, so a watch allocates nothing once warm).
    using Flights = std::vector<std::pair<const void*, Flight>>;
    static const Flight* find(const Flights& flights, const void* candy);
    Flights lastSeen_;
    Flights seenNow_;
    std::vector<SceneObject*> candies_;       // as the last watch found them
    double lastWatch_ = 0.0;
    std::vector<Spot> spots_;
};

}  // namespace wobble
