#pragma once

#include <chrono>
#include <vector>

namespace wobble {

// Wall-clock costs of a repeated piece of work (an engine frame, a store
// call), kept one by one in microseconds once recording is on, so a run can
// report percentiles and how the cost moves over time. Off, it keeps only
// the last cost and never allocates.
class CostRecorder {
public:
    using Clock = std::chrono::steady_clock;

    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

    void add(Clock::duration cost) {
        last_ = std::chrono::duration<float, std::micro>(cost).count();
        if (recording_) micros_.push_back(last_);
    }
    float lastMicros() const { return last_; }
    const std::vector<float>& micros() const { return micros_; }

    // Times the scope it lives in.
    class Scope {
    public:
        explicit Scope(CostRecorder* to) : to_(to), start_(to ? Clock::now() : Clock::time_point{}) {}
        ~Scope() {
            if (to_) to_->add(Clock::now() - start_);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CostRecorder* to_;
        Clock::time_point start_;
    };

private:
    std::vector<float> micros_;
    float last_ = 0.0f;
    bool recording_ = false;
};

}  // namespace wobble
