#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <vector>

namespace wobble {

class Engine;
class InputFeed;
class SceneObject;

enum class SwipeDirection { Left, Right, Up, Down };

// Feeds one synthetic mouse drag at a time: press, two moves in the swipe
// direction, release. The first move already leaves the swipe dead zone, so
// the drag gives exactly one swipe; the rest of it only makes it look like a
// finger (and keeps pressing and releasing on separate frames).
class DragFeeder {
public:
    static constexpr float kDragPixels = 220.0f;
    // Frames from the press to the release, inclusive.
    static constexpr int kFrames = 4;

    bool busy() const { return frame_ >= 0; }
    void start(SwipeDirection direction, glm::vec2 from);
    // Writes this frame's part of the drag; call once per frame.
    void step(InputFeed& feed);
    // Lets go at once (the run stopped in the middle of a drag).
    void cancel(InputFeed& feed);

private:
    SwipeDirection direction_ = SwipeDirection::Up;
    glm::vec2 from_{0.0f};
    glm::vec2 at_{0.0f};
    int frame_ = -1;
};

// What the planner knows about the road ahead, in world units.
struct RoadObstacle {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    // Low enough to jump over, and nothing that drops from above.
    bool jumpable = false;
};
struct RoadPickup {
    glm::vec3 position{0.0f};
    float value = 1.0f;
};
struct RoadView {
    glm::vec3 jellyMin{0.0f};
    glm::vec3 jellyMax{0.0f};
    float speed = 10.0f;   // forward units per second
    bool grounded = true;
    float airborneFor = 0.0f;  // seconds until it lands, when in the air
    int32_t lane = 1;      // the lane the jelly is in or heading for
    std::vector<RoadObstacle> obstacles;
    std::vector<RoadPickup> pickups;
};
struct RoadDecision {
    int32_t lane = 1;
    bool jump = false;
};

// Picks the lane to be in and whether to jump now. Pure, so it can be
// checked against hand-made roads.
class LanePlanner {
public:
    static constexpr float kLaneX[3] = {-1.5f, 0.0f, 1.5f};

    RoadDecision plan(const RoadView& view) const;

    // How far ahead the road is read at a speed.
    static float lookAhead(float speed);
    // Seconds from the up swipe until the jelly's bottom clears a low
    // obstacle, and until it comes down to that height again.
    static constexpr float kJumpClearFrom = 0.17f;
    static constexpr float kJumpClearUntil = 0.68f;
    // When in the window a jump is started, and how long from then until
    // the jelly may jump again (in the air, landing, back on the ground).
    static constexpr float kJumpLead = 0.26f;
    static constexpr float kJumpCycle = 1.05f;

private:
    struct LaneInfo {
        float firstBlock;  // gap to the first obstacle it cannot get over
        float firstJump;   // gap to the first obstacle it must jump
        int jumps;
        float pickups;
    };
    LaneInfo readLane(const RoadView& view, int32_t lane) const;
};

// Plays a run by itself. It watches the scene as a player watches the
// screen (the jelly, the hazards and pickups ahead, by tag and collider)
// and answers with synthetic drags through the engine's input feed; it never
// touches the game's components or moves the jelly.
class Autoplay {
public:
    explicit Autoplay(Engine& engine);
    // Once per frame, before Engine::frame().
    void beforeFrame();

    int32_t swipesSent() const { return swipes_; }
    int32_t jumpsSent() const { return jumps_; }

private:
    bool running(SceneObject& jelly) const;
    std::optional<RoadView> look(SceneObject& jelly);
    glm::vec2 dragStart() const;
    void send(SwipeDirection direction);

    Engine& engine_;
    DragFeeder drag_;
    int32_t intendedLane_ = 1;
    double settleUntil_ = 0.0;  // until then the lane is taken from the swipes sent
    double lastTime_ = -1.0;
    float lastZ_ = 0.0f;
    float speed_ = 0.0f;
    float restY_ = 0.0f;
    bool haveRest_ = false;
    int32_t swipes_ = 0;
    int32_t jumps_ = 0;
};

}  // namespace wobble
