#pragma once

#include <cstdint>

namespace wobble {

// Game time. Scaled time stops at time scale 0 (the pause); unscaled time
// never stops. The physics runs at a fixed step from a scaled accumulator.
class Time {
public:
    float deltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float smoothDeltaTime() const { return smoothDeltaTime_; }
    float physicsStep() const { return physicsStep_; }
    float timeScale() const { return timeScale_; }
    // Seconds of scaled / unscaled time since the engine began.
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    int64_t frameCount() const { return frameCount_; }
    bool inPhysicsStep() const { return inPhysicsStep_; }

    void setTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    void setPhysicsStep(float step) { physicsStep_ = step; }
    void setMaxStepsPerFrame(int steps) { maxStepsPerFrame_ = steps; }
    int maxStepsPerFrame() const { return maxStepsPerFrame_; }
    // A stall, a load or a resume never feeds more than this into a frame.
    void setMaxFrameTime(float seconds) { maxFrameTime_ = seconds; }

    // Starts a frame of the given real length; returns how many physics
    // steps the frame owes.
    int beginFrame(float unscaledSeconds);
    void setInPhysicsStep(bool on) { inPhysicsStep_ = on; }

private:
    float deltaTime_ = 0.0f;
    float unscaledDeltaTime_ = 0.0f;
    float smoothDeltaTime_ = 1.0f / 60.0f;
    float physicsStep_ = 0.02f;
    float timeScale_ = 1.0f;
    float maxFrameTime_ = 1.0f / 3.0f;
    int maxStepsPerFrame_ = 8;
    double time_ = 0.0;
    double unscaledTime_ = 0.0;
    double accumulator_ = 0.0;
    int64_t frameCount_ = 0;
    bool inPhysicsStep_ = false;
};

}  // namespace wobble
