#pragma once

#include <cstdint>

#include "app/autoplay/autoplay.h"

namespace wobble {

// One thing the jelly can do now: nothing, a lane change or a jump. A drag
// carries one of them, so moves come one at a time.
enum class Move { Stay, Left, Right, Jump };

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

    // Whether some way through begins with this move.
    bool viable(const RoadView& view, Move first) const;
    // How far ahead (seconds) some way that begins with this move stays
    // clear; the whole horizon when it is viable.
    float reach(const RoadView& view, Move first) const;

    int32_t statesVisited() const { return visited_; }

private:
    mutable int32_t visited_ = 0;
};

// The move that starts the way the planner chose, or the first move in
// order of preference that keeps a way through open; the planner's own
// choice when nothing does.
Move chooseMove(const RoadView& view, const RoadDecision& preferred, const PathSearch& search);

}  // namespace wobble
