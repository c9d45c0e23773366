#include "engine/core/time.h"

#include <algorithm>

namespace wobble {

int Time::beginFrame(float unscaledSeconds) {
    const float real = std::clamp(unscaledSeconds, 0.0f, maxFrameTime_);
    unscaledDeltaTime_ = real;
    deltaTime_ = real * timeScale_;
    // Exponential smoothing over roughly the last ten frames.
    smoothDeltaTime_ += (deltaTime_ - smoothDeltaTime_) * 0.1f;
    unscaledTime_ += real;
    time_ += deltaTime_;
    ++frameCount_;

    accumulator_ += deltaTime_;
    int steps = 0;
    // A small tolerance so 1/60 s frames against 0.02 s steps do not drift
    // a step late through rounding.
    while (accumulator_ + 1e-9 >= physicsStep_ && steps < maxStepsPerFrame_) {
        accumulator_ -= physicsStep_;
        ++steps;
    }
    // Past the cap the owed time is dropped: catching up would only make the
    // next frame slower still.
    if (steps == maxStepsPerFrame_ && accumulator_ > physicsStep_) accumulator_ = 0.0;
    return steps;
}

}  // namespace wobble
