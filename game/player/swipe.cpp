#include "game/player/swipe.h"

#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/input.h"

namespace wobble {

void Swipe::Reset() {
    startTouch = glm::vec2(0.0f);
    swipeDelta = glm::vec2(0.0f);
    isDraging = false;
}

void Swipe::onFrame() {
    tap = swipeLeft = swipeRight = swipeUp = swipeDown = false;
    const Input& in = input();

    if (in.mouseButtonDown(0)) {
        tap = true;
        isDraging = true;
        startTouch = in.mousePosition();
    } else if (in.mouseButtonUp(0)) {
        isDraging = false;
        Reset();
    }

    // Only the first finger steers; a second one on the screen is ignored.
    if (in.touchCount() > 0) {
        const Touch& t = in.touch(0);
        if (t.phase == TouchPhase::Began) {
            tap = true;
            isDraging = true;
            startTouch = t.position;
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            // Reset before the dead-zone test: a touch lifted in the frame it
            // crossed the dead zone gives no swipe.
            Reset();
        }
    }

    swipeDelta = glm::vec2(0.0f);
    if (isDraging) {
        if (in.touchCount() > 0)
            swipeDelta = in.touch(0).position - startTouch;
        else if (in.mouseButton(0))
            swipeDelta = in.mousePosition() - startTouch;
    }

    if (glm::length(swipeDelta) > kDeadZone) {
        const float x = swipeDelta.x;
        const float y = swipeDelta.y;
        // Equal parts count as vertical, so a perfect diagonal jumps or drops.
        if (std::fabs(x) > std::fabs(y)) {
            if (x < 0.0f)
                swipeLeft = true;
            else
                swipeRight = true;
        } else {
            if (y < 0.0f)
                swipeDown = true;
            else
                swipeUp = true;
        }
        Reset();
    }
}

}  // namespace wobble
