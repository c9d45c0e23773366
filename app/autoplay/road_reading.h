#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wobble {

// Resets `value` to a default one, while the lists named keep the storage
// they have allocated: the autoplay rebuilds these every frame.
template <class T, class... Lists>
void resetKeepingStorage(T& value, Lists T::*... lists) {
    T fresh{};
    ((value.*lists).clear(), ...);
    (std::swap(fresh.*lists, value.*lists), ...);
    value = std::move(fresh);
}

class Component;
class Scene;
class SceneObject;
class Transform;

// An axis-aligned box in world units.
struct RoadBox {
    glm::vec3 min{1e30f};
    glm::vec3 max{-1e30f};
    bool empty() const { return min.x > max.x; }
    void add(glm::vec3 p);
    void add(const RoadBox& b);
};

// Where the object's switched-on colliders reach, as the physics sees them;
// empty when it has none.
RoadBox colliderBox(const SceneObject& o);
// The object's mesh bounds (a unit box when it has no mesh).
RoadBox meshBox(const SceneObject& o, glm::vec3 center);

// colliderBox for objects looked at again and again: an object's box is
// measured again only when its place or one of its colliders has changed
// since it was last measured (a mesh collider's object is always measured).
// Objects are told apart by the engine's creation number, so an object
// made where a freed one lay is never taken for it.
class ColliderBoxes {
public:
    RoadBox of(const SceneObject& o);
    // Forgets what was not asked for since the last call.
    void forgetUnasked();

private:
    // Compared bit for bit, so nothing in it is padding.
    struct Shape {
        float on = 0.0f;  // 1 while the collider is switched on
        glm::vec3 center{0.0f};
        glm::vec4 size{0.0f};  // the numbers that make the shape, by kind
    };
    struct Part {
        const Component* component = nullptr;
        uint64_t creation = 0;
        int32_t kind = 0;  // what kind of collider it is, 0 for none
        Shape shape;       // for a collider, as it was when measured
    };
    struct Entry {
        const SceneObject* object = nullptr;
        glm::mat4 world{1.0f};
        std::vector<Part> parts;
        RoadBox box;
        bool measured = false;  // false for an object with a mesh collider
        bool asked = false;
    };
    static Shape shapeOf(const Component& c, int32_t kind);
    std::unordered_map<uint64_t, Entry> entries_;
};

// One hazard as the planner sees it: the space it may take up in the next
// moments, how fast it comes along the road, and whether a jump clears it.
struct RoadHazard {
    RoadBox box;
    float velocityZ = 0.0f;  // world units per second; negative comes toward the jelly
    bool neverJump = false;  // drops from above whatever its height now
    // A blade spinning flat takes a disc on the road, not the square round
    // it: its radius (0 when it is no such blade) and its hub's x and z.
    float discRadius = 0.0f;
    glm::vec2 discCentre{0.0f};
    // Something swinging or sliding across the road: its speed across now,
    // and the span it has been seen to cover, within which it turns back.
    float velocityX = 0.0f;
    float spanMinX = 0.0f;
    float spanMaxX = 0.0f;
    float peakSpeedX = 0.0f;
    float swingHeight = 0.0f;
    // Something its own animation moves: the space it will take at each
    // kTrackStep from now on, read ahead from the clip it plays. When the
    // moving part is a ball, each box is the ball's bounds and trackRadius
    // its radius (0 otherwise).
    std::vector<RoadBox> track;
    float trackRadius = 0.0f;
    // Every part of it only splashes (a pie) or only stuns (a candy).
    bool splashes = false;
    bool stuns = false;
};

// Reads the hazards near the jelly every frame, the way a player watches
// the screen: by tag and collider, with what moves read from how it moved
// since the last look. Parts that turn are given the whole space their
// turn sweeps; things that slide are followed and their speed measured.
class HazardReader {
public:
    // How far apart in time the space of an animated hazard is read ahead,
    // and how far ahead.
    static constexpr float kTrackStep = 0.02f;
    static constexpr int32_t kTrackSamples = 90;

    // Hazards whose roots lie between `behind` and `ahead` of the jelly's z.
    // The time scale is how fast animations run against the run's clock.
    // The list is the reader's own and holds until the next read.
    const std::vector<RoadHazard>& read(const Scene& scene, const SceneObject& jelly, double now, float behind,
                                        float ahead, float timeScale = 1.0f);

private:
    struct Seen {
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 axis{0.0f};  // the last turning axis seen, or zero
        int32_t turns = 0;     // looks in which it was seen turning
        double lastSeen = 0.0;
        // What the turn from stillAt to itself came out as, once worked out.
        glm::quat stillAt{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 stillAxis{0.0f};
        bool stillKnown = false;
        bool stillTurned = false;
    };
    struct Root {
        float x = 0.0f;
        int32_t slides = 0;  // looks in which it was seen sliding across
        float z = 0.0f;
        double slidingUntil = 0.0;
        float velocityZ = 0.0f;
        float velocityX = 0.0f;
        float peakSpeedX = 0.0f;  // the fastest across lately, through the middle of a swing
        float peakSpeedXBefore = 0.0f;
        float baseX = 0.0f;
        RoadBox sweptBefore;  // the stretch of sweeping before the present one
        double at = 0.0;
        double lastSeen = 0.0;
        float baseZ = 0.0f;  // where the speed is measured from, and when
        double baseAt = 0.0;
        RoadBox swept;  // where it has been lately, for things that slide across
        double sweptSince = 0.0;
    };
    // The space a part's turn sweeps; a part spinning about an upright
    // axis also gives the radius of its disc.
    RoadBox turningBox(const SceneObject& o, const RoadBox& now, double time, float& flatRadius);

    // The parts of one hazard seen in this look, gathered under its root.
    struct Group {
        const Transform* root = nullptr;
        RoadBox box;
        bool neverJump = false;
        float disc = 0.0f;
        glm::vec2 centre{0.0f};
        std::vector<RoadBox> parts;  // every part's own space
        std::vector<RoadBox> track;  // the animated parts, read ahead
        int32_t animatedParts = 0;
        bool splashes = true;
        bool stuns = true;
        float ballRadius = 0.0f;  // the animated part's, when it is one ball
    };
    Group& groupOf(const Transform& root);

    std::unordered_map<const Transform*, Seen> parts_;
    std::unordered_map<const Transform*, Root> roots_;
    ColliderBoxes boxes_;
    // Kept from look to look so that a look allocates next to nothing.
    std::vector<Group> groups_;
    size_t groupsUsed_ = 0;
    std::vector<Group*> order_;
    std::vector<RoadHazard> hazards_;
};

}  // namespace wobble
