#pragma once

#include <string>

#include "game/player/swipe.h"

namespace wobble::testing {

// The swipe flags of this frame as letters ("L", "R", "U", "D"), so a test
// can compare what a drag produced with one string.
inline std::string swipeFlags(const Swipe& swipe) {
    std::string s;
    if (swipe.SwipeLeft()) s += "L";
    if (swipe.SwipeRight()) s += "R";
    if (swipe.SwipeUp()) s += "U";
    if (swipe.SwipeDown()) s += "D";
    return s;
}

}  // namespace wobble::testing
