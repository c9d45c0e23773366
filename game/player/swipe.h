#pragma once

#include <glm/vec2.hpp>

#include "engine/core/component.h"

namespace wobble {

// Turns touch and mouse drags into one-frame swipe flags. A drag becomes a
// swipe the moment it leaves the dead zone, and then ends, so one press gives
// at most one swipe. The flags hold from one frame tick to the next, so a
// reader that looks once per frame sees each swipe exactly once whichever of
// the two ticks first.
class Swipe : public Component {
public:
    static constexpr float kDeadZone = 6.5f;  // screen pixels

    bool tap = false;
    bool swipeLeft = false;
    bool swipeRight = false;
    bool swipeUp = false;
    bool swipeDown = false;
    bool isDraging = false;
    glm::vec2 startTouch{0.0f};
    glm::vec2 swipeDelta{0.0f};

    bool SwipeLeft() const { return swipeLeft; }
    bool SwipeRight() const { return swipeRight; }
    bool SwipeUp() const { return swipeUp; }
    bool SwipeDown() const { return swipeDown; }
    glm::vec2 SwipeDelta() const { return swipeDelta; }

    void Reset();

    void onFrame() override;
};

}  // namespace wobble
