#pragma once

// Drags of the primary mouse button made up by a program instead of a hand:
// the keyboard's stand-in for a finger, the autoplay and input scripts all
// move the pointer through this one state machine, so a made-up swipe has
// the same frames whoever makes it.

#include <deque>
#include <glm/vec2.hpp>
#include <optional>
#include <string_view>

#include "engine/core/play_options.h"

namespace wobble {

class InputFeed;

// One drag, a frame at a time: on its first frame the pointer goes to the
// start and the button goes down; on each of the next `moves` frames the
// pointer travels an equal part of the way; on the frame after that the
// button comes up.
class SyntheticDrag {
public:
    void start(glm::vec2 from, glm::vec2 offset, int moves);
    bool busy() const { return frame_ >= 0; }
    // This frame's part of the drag into the feed; call once a frame,
    // before the frame's input is latched.
    void step(InputFeed& feed);
    // Lets go at once (a drag cut short); a drag whose press was not fed
    // yet just ends.
    void cancel(InputFeed& feed);

private:
    glm::vec2 from_{0.0f};
    glm::vec2 offset_{0.0f};
    int moves_ = 1;
    int frame_ = -1;  // -1: idle; 0: press; 1..moves_: move; then release
};

// Turns arrow keys and the drag keys (WASD unless the player moved them)
// into short drags from the screen centre, so a keyboard plays like a finger.
class KeyDrag {
public:
    static constexpr float kDistance = 200.0f;  // pixels
    static constexpr int kMoveFrames = 3;

    // The drag direction of a key name (y up), if it is a drag key under
    // the player's bindings.
    static std::optional<glm::vec2> direction(std::string_view key, const KeyBindings& bindings = {});

    // Queues the drag of a drag key; other keys are ignored. True if queued.
    bool keyPressed(std::string_view key, const KeyBindings& bindings = {});
    // One frame of the current drag (the next queued one once it is over).
    void step(InputFeed& feed, glm::vec2 screenSize);
    bool busy() const { return drag_.busy() || !queue_.empty(); }

private:
    std::deque<glm::vec2> queue_;
    SyntheticDrag drag_;
};

}  // namespace wobble
