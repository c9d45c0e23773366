#pragma once

// Turns arrow keys and the drag keys (WASD unless the player moved them) into short drags of the primary pointer, so a
// keyboard plays like a finger: press at the screen centre, travel a short
// way over a few frames, release.

#include <deque>
#include <glm/vec2.hpp>
#include <optional>
#include <string_view>

#include "engine/core/play_options.h"

namespace wobble {

class InputFeed;

class KeyDrag {
public:
    static constexpr float kDistance = 200.0f;  // pixels
    static constexpr int kMoveFrames = 3;

    // The drag direction of a key name (y up), if it is a drag key under
    // the player's bindings.
    static std::optional<glm::vec2> direction(std::string_view key, const KeyBindings& bindings = {});

    // Queues the drag of a drag key; other keys are ignored. True if queued.
    bool keyPressed(std::string_view key, const KeyBindings& bindings = {});
    // One frame of the current drag into the feed (called once per frame,
    // before the frame's input is latched).
    void step(InputFeed& feed, glm::vec2 screenSize);
    bool busy() const { return frame_ >= 0 || !queue_.empty(); }

private:
    std::deque<glm::vec2> queue_;
    glm::vec2 dir_{0.0f};
    int frame_ = -1;  // -1: idle; 0: press; 1..kMoveFrames: move; then release
};

}  // namespace wobble
