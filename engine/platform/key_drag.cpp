/*
 * keyPressed turns a key into a unit direction and queues it; step plays the oldest one as mouse
 * events, one stage a call: press, three moves, release. A running drag has already left the
 * queue, so two more can wait behind it, and the next starts on the call after the release.
 */
#include "engine/platform/key_drag.h"

#include "engine/core/input.h"

namespace wobble {

std::optional<glm::vec2> KeyDrag::direction(std::string_view key, const KeyBindings& bindings) {
    switch (bindings.actionOf(key)) {
        case KeyBindings::Left: return glm::vec2(-1, 0);
        case KeyBindings::Right: return glm::vec2(1, 0);
        case KeyBindings::Up: return glm::vec2(0, 1);
        case KeyBindings::Down: return glm::vec2(0, -1);
        default: return std::nullopt;
    }
}

bool KeyDrag::keyPressed(std::string_view key, const KeyBindings& bindings) {
    const auto dir = direction(key, bindings);
    if (!dir) return false;
    // A burst of key repeats must not queue a long backlog of swipes.
    if (queue_.size() < 2) queue_.push_back(*dir);
    return true;
}

void KeyDrag::step(InputFeed& feed, glm::vec2 screenSize) {
    if (frame_ < 0) {
        if (queue_.empty()) return;
        dir_ = queue_.front();
        queue_.pop_front();
        frame_ = 0;
    }
    const glm::vec2 centre = screenSize * 0.5f;
    if (frame_ == 0) {
        feed.mouseMove(centre);
        feed.mouseButton(0, true);
    } else if (frame_ <= kMoveFrames) {
        // The offset is measured from the centre, not the last position: 66.7, 133.3, then 200
        // pixels.
        feed.mouseMove(centre + dir_ * (kDistance * static_cast<float>(frame_) / kMoveFrames));
    } else {
        feed.mouseButton(0, false);
        frame_ = -1;
        return;
    }
    ++frame_;
}

}  // namespace wobble
