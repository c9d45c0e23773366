/*
 * Feeds made-up pointer input one frame at a time: key presses become queued directions, each is
 * started as a drag once the one before has released, and a frame counter picks press, move or
 * release.
 */
#include "engine/core/synthetic_drag.h"

#include <algorithm>

#include "engine/core/input.h"

namespace wobble {

void SyntheticDrag::start(glm::vec2 from, glm::vec2 offset, int moves) {
    from_ = from;
    offset_ = offset;
    // At least one move, since step() divides by this count.
    moves_ = std::max(1, moves);
    frame_ = 0;
}

void SyntheticDrag::step(InputFeed& feed) {
    if (frame_ < 0) return;
    if (frame_ == 0) {
        feed.mouseMove(from_);
        feed.mouseButton(0, true);
    } else if (frame_ <= moves_) {
        // Measured from the start, so rounding does not add up: an offset of 200 over 3 moves
        // gives about 66.7, 133.3, then exactly 200.
        feed.mouseMove(from_ + offset_ * (static_cast<float>(frame_) / static_cast<float>(moves_)));
    } else {
        feed.mouseButton(0, false);
        frame_ = -1;
        return;
    }
    ++frame_;
}

void SyntheticDrag::cancel(InputFeed& feed) {
    // At frame 0 the press has not been fed, so there is nothing to release.
    if (frame_ > 0) feed.mouseButton(0, false);
    frame_ = -1;
}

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
    // A burst of key presses must not queue a long backlog of swipes.
    if (queue_.size() < 2) queue_.push_back(*dir);
    // True for a drag key even when the full queue dropped its press.
    return true;
}

void KeyDrag::step(InputFeed& feed, glm::vec2 screenSize) {
    // A drag started here also presses in this same call; with 3 moves it takes five calls,
    // release included.
    if (!drag_.busy() && !queue_.empty()) {
        drag_.start(screenSize * 0.5f, queue_.front() * kDistance, kMoveFrames);
        queue_.pop_front();
    }
    drag_.step(feed);
}

}  // namespace wobble
