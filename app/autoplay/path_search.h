#pragma once

#include <cstdint>
#include <vector>

#include "app/autoplay/autoplay.h"

namespace wobble {

// One thing the jelly can do now: nothing, a lane change, a jump or, in the
// air, a fast drop. A drag carries one of them, so moves come one at a time.
enum class Move { Stay, Left, Right, Jump, Drop };

// Searches the moves the jelly has over the next second and a half for a
// way past everything it can see, with the game's own lane following and
// jump arc, and every hazard met a little early and left a little late.
// The lane planner knows where it would like to go; this tells whether a
// move keeps a way through open, which a choice by lanes alone can miss
// (leave a lane only after the roller in the next one has passed, say).
class PathSearch {
public:
    static constexpr float kHorizon = 1.6f;  // seconds
    static constexpr float kStep = 0.02f;    // the physics step
    static constexpr int32_t kStepsPerChoice = 5;

    // Whether some way through begins with this move. With deadlyOnly,
    // what merely splashes or stuns (see RoadObstacle) is left out of the
    // way.
    bool viable(const RoadView& view, Move first, bool deadlyOnly = false) const;
    // How far ahead (seconds) some way that begins with this move stays
    // clear; the whole horizon when it is viable.
    float reach(const RoadView& view, Move first, bool deadlyOnly = false) const;
    // Met, it would only splash the jelly or give it a first stun.
    static bool bearable(const RoadView& view, const RoadObstacle& o) {
        return o.splashes || (o.stuns && !view.stunned);
    }

    int32_t statesVisited() const { return visited_; }

    // The speed a down swipe gives a jelly in the air.
    static constexpr float kDropSpeed = -12.5f;
    // A drop only takes once the jump that lifted the jelly is this old.
    static constexpr float kDropAfter = 0.1f;

private:
    struct State {
        int32_t lane;
        float x;
        float y;  // underside over the road
        float vy;
        float sinceJump;  // seconds since its own jump began
        bool air;
        bool canJump;
        bool flying;  // held at its height: no fall, no jump, no drop
    };
    struct Setup;
    // The five steps of one choice (the first move is choice 0).
    bool advance(const Setup& setup, State& s, Move m, int32_t choice) const;
    // `step` counts the physics steps from now, tau is its moment.
    bool hits(const Setup& setup, const State& s, float tau, int32_t step) const;
    // Depth first, the likeliest move first: the first way that reaches the
    // horizon ends the search, so a free road costs a handful of steps.
    bool search(const Setup& setup, const State& s, int32_t choice) const;

    mutable int32_t visited_ = 0;
    mutable int32_t deepest_ = 0;
    // Reused between searches, so a search allocates nothing once warm.
    // Each obstacle near enough to matter, with the stretch of time in
    // which the jelly's place along the road overlaps it.
    struct Near {
        const RoadObstacle* o;
        float from;
        float to;
        // Across the road, all that hits() could ever find it taking up
        // (with its side margin, swing and growth), and the last step it
        // can be met at (-1 for none).
        float left = 0.0f;
        float right = 0.0f;
        int32_t lastStep = -1;
    };
    mutable std::vector<Near> near_;
    // Which of near_ each step can meet, by step: bit j of the words_
    // words from stepMasks_[k * words_] stands for near_[j].
    void sortByStep() const;
    bool nothingAt(int32_t step) const;
    mutable std::vector<uint64_t> stepMasks_;
    mutable size_t words_ = 0;
    // The last step anything can be met at, -1 when there is none.
    mutable int32_t lastBusyStep_ = -1;
    // Whether staying put from here to the horizon keeps clear of
    // everything still to come by the side alone.
    bool stayClear(const Setup& setup, const State& s, int32_t choice) const;
    // Set once a search has come back empty-handed from some state: from
    // then on a state may be skipped as one met before (see search()).
    mutable bool backedOut_ = false;
    // Each search stamps its keys with its own number, so the table needs
    // no clearing between searches.
    mutable std::vector<uint64_t> seen_;
    mutable uint64_t searchNumber_ = 0;
};

// The move that starts the way the planner chose, or the first move in
// order of preference that keeps a way through open; the planner's own
// choice when nothing does.
Move chooseMove(const RoadView& view, const RoadDecision& preferred, const PathSearch& search);
// The same, telling whether the move keeps a way through open.
Move chooseMove(const RoadView& view, const RoadDecision& preferred, const PathSearch& search, bool& wayThrough);

}  // namespace wobble
