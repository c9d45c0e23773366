#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/autoplay/ad_play.h"
#include "app/autoplay/menu_play.h"
#include "app/autoplay/powerup_play.h"
#include "app/autoplay/road_reading.h"
#include "engine/core/ref.h"
#include "engine/core/synthetic_drag.h"

namespace wobble {

class Component;
class Engine;
class HazardReading;
class InputFeed;
class PathSearch;
class SceneObject;

enum class SwipeDirection { Left, Right, Up, Down };

// Feeds one synthetic mouse drag at a time: press, two moves in the swipe
// direction, release. The first move already leaves the swipe dead zone, so
// the drag gives exactly one swipe; the rest of it only makes it look like a
// finger (and keeps pressing and releasing on separate frames).
class DragFeeder {
public:
    static constexpr float kDragPixels = 220.0f;
    static constexpr int kMoves = 2;

    bool busy() const { return drag_.busy(); }
    void start(SwipeDirection direction, glm::vec2 from);
    // Writes this frame's part of the drag; call once per frame.
    void step(InputFeed& feed) { drag_.step(feed); }
    // Lets go at once (the run stopped in the middle of a drag).
    void cancel(InputFeed& feed) { drag_.cancel(feed); }

private:
    SyntheticDrag drag_;
};

// The height of the jelly's underside over the road during a jump: it rises
// against a stronger pull than it falls with. Times are seconds from now.
struct JumpArc {
    float delay = 0.0f;  // until the arc begins
    float height = 0.0f;
    float verticalSpeed = 0.0f;
    float riseGravity = 19.62f;
    float fallGravity = 17.17f;

    // When the underside is above h, or nothing if it never gets that high.
    std::optional<std::pair<float, float>> above(float h) const;
    float landing() const;
};

// What the planner knows about the road ahead. Heights are over the road
// surface; x and z are world units.
struct RoadObstacle {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    // Low enough to jump over, and nothing that drops from above.
    bool jumpable = false;
    // Along the road, world units per second: a roller coming at the jelly
    // is negative.
    float velocityZ = 0.0f;
    // Across the road, for something swinging or sliding from side to side
    // within [spanMinX, spanMaxX]: it turns back at the ends.
    float velocityX = 0.0f;
    float spanMinX = 0.0f;
    float spanMaxX = 0.0f;
    float peakSpeedX = 0.0f;  // its speed through the middle of the span
    float swingHeight = 0.0f;  // its own height, where the box is the height it swings through
    // A blade spinning flat: the disc it sweeps, inside the box (radius 0
    // for anything else).
    float discRadius = 0.0f;
    glm::vec2 discCentre{0.0f};
    // Moved by its own animation: the box it takes at each trackStep
    // seconds from now (min and max corners in turn), and the radius of the
    // ball it is when it is one (0 otherwise).
    std::vector<glm::vec3> track{};
    float trackStep = 0.02f;
    float trackRadius = 0.0f;
    // How much the ball's radius grows a second, for what is foreseen
    // less surely the further ahead.
    float trackGrowth = 0.0f;
    // What it does to the jelly when met: a pie only splashes, a candy only
    // stuns a jelly that is not stunned already. Either is worth a detour,
    // never a death.
    bool splashes = false;
    bool stuns = false;
};
struct RoadPickup {
    glm::vec3 position{0.0f};
    float value = 1.0f;
};
struct RoadView {
    glm::vec3 jellyMin{0.0f};
    glm::vec3 jellyMax{0.0f};
    float speed = 10.0f;  // forward units per second
    float verticalSpeed = 0.0f;
    float gravity = 9.81f;  // the world's pull, as a positive number
    int32_t lane = 1;       // the lane the jelly is in or heading for
    // The jelly may jump until a jump of its own has lifted it, and only a
    // landing gives that back: thrown up by a blow or let down by the
    // booster, it can still jump in the air. A down swipe works only in the
    // air of a jump, once it is sinceJump seconds old.
    bool canJump = true;
    float sinceJump = 1.0f;
    bool flying = false;       // the booster holds it high up
    bool stunned = false;      // a second blow now knocks it out
    std::vector<RoadObstacle> obstacles;
    std::vector<RoadPickup> pickups;

    bool grounded() const { return !flying && jellyMin.y < 0.1f && verticalSpeed < 1.0f; }
};
// Track lists of obstacles from an earlier view, handed out again, so that
// building a view allocates next to nothing once warm.
class TrackPool {
public:
    // Takes the lists of these obstacles (left empty) to hand out again.
    void reclaim(std::vector<RoadObstacle>& obstacles);
    void giveBack(std::vector<glm::vec3>&& track);
    // An empty list, with room from an earlier one when there is one.
    std::vector<glm::vec3> take();

private:
    std::vector<std::vector<glm::vec3>> spare_;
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

    // How the jelly jumps: its take-off speed, and the pull on the way up
    // and down as multiples of the world's gravity.
    static constexpr float kJumpSpeed = 8.5f;
    static constexpr float kRiseGravity = 2.0f;
    static constexpr float kFallGravity = 1.75f;
    // From deciding to jump until the jelly leaves the ground: the drag's
    // swipe frame and the jump's own frame.
    static constexpr float kSwipeLatency = 0.035f;
    // Back on the ground it needs a moment before it may jump again.
    static constexpr float kRegrip = 0.1f;

    RoadDecision plan(const RoadView& view) const;

    // How far ahead the road is read at a speed.
    static float lookAhead(float speed);
    JumpArc freshJump(const RoadView& view, float startIn) const;
    JumpArc currentArc(const RoadView& view) const;

private:
    struct LaneInfo {
        float firstBlock;  // gap to the first obstacle it cannot get over
        float firstJump;   // gap to the first obstacle it will jump
        int jumps;
        float pickups;
        // For the first obstacle to be jumped: the earliest and the latest
        // moment (seconds from now) a jump over it may start.
        std::optional<std::pair<float, float>> jumpWindow;
    };
    // The band the jelly sweeps along the road with its middle at x.
    LaneInfo readBand(const RoadView& view, float x) const;

    // What comes along the road toward the jelly closes in faster: order
    // the band by when each obstacle arrives, not by where it is now.
    struct Ahead {
        const RoadObstacle* o;
        float closing;
        float gap;
    };
    // Obstacles that one jump clears together, with the window of start
    // times that clears them all.
    struct JumpGroup {
        float earliest;
        float latest;
        float gap;
    };
    // Reused from band to band, so a plan allocates nothing once warm.
    mutable std::vector<Ahead> ahead_;
    mutable std::vector<JumpGroup> groups_;
};

// Plays a run by itself. It watches the scene as a player watches the
// screen (the jelly, the hazards and pickups ahead, by tag and collider)
// and answers with synthetic drags through the engine's input feed; it never
// touches the game's components or moves the jelly.
class Autoplay {
public:
    // With lapses it looks away from the road now and then (see PowerUpPlay).
    explicit Autoplay(Engine& engine, bool lapses = false);
    ~Autoplay();
    // Once per frame, before Engine::frame().
    void beforeFrame();

    int32_t swipesSent() const { return swipes_; }
    int32_t jumpsSent() const { return jumps_; }
    const PowerUpPlay& powerUps() const { return powerUps_; }
    const AdPlay& ads() const { return ads_; }

private:
    bool running(SceneObject& jelly) const;
    // The view is autoplay's own and holds until the next look.
    const RoadView& look(SceneObject& jelly);
    glm::vec2 dragStart() const;
    void send(SwipeDirection direction);

    Engine& engine_;
    // Candies and pies seen coming from afar.
    std::unique_ptr<HazardReading> strikes_;
    MenuPlay menu_;
    DragFeeder drag_;
    PowerUpPlay powerUps_;
    HazardReader hazards_;
    // Kept between frames so its tables are allocated once.
    std::unique_ptr<PathSearch> search_;
    AdPlay ads_;
    // Where the jelly's driver was last found among its components.
    struct Driver {
        const SceneObject* jelly = nullptr;
        uint64_t creation = 0;
        size_t index = 0;
        const Component* component = nullptr;
        uint64_t componentCreation = 0;
    };
    mutable Driver driver_;
    // Kept between looks so its lists are allocated once.
    RoadView view_;
    TrackPool tracks_;
    LanePlanner planner_;
    // The stars shown over a stunned jelly, once found.
    Ref<SceneObject> stars_;
    int32_t intendedLane_ = 1;
    double settleUntil_ = 0.0;
    double jumpedAt_ = -1.0;  // the last jump sent since the jelly stood on the road, if any  // until then the lane is taken from the swipes sent
    float restY_ = 0.0f;        // the jelly's underside when it stands on the road
    bool haveRest_ = false;
    int32_t framesOnRoad_ = 0;
    // Frames left before the road is looked at again.
    int32_t calmFrames_ = 0;
    int32_t swipes_ = 0;
    int32_t jumps_ = 0;
};

}  // namespace wobble
