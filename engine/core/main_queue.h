#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace wobble {

// Work handed to the main thread by services (the ad services, later the web
// request): each call runs at a fixed point of a frame once its time has
// come, never inside the call that posted it. Times are unscaled seconds, so
// a pause does not hold a service's answers back, and a headless run with
// fixed frames gets them on the same frame every time.
class MainQueue {
public:
    // Runs fn at the first frame whose unscaled time is at least `delay`
    // seconds after `now`; calls posted while the queue runs wait for the
    // next frame even when they are due at once.
    void post(double now, double delay, std::function<void()> fn);
    // Runs every call that is due, earliest first, posting order among equals.
    void runDue(double now);
    size_t pending() const { return calls_.size(); }

private:
    struct Call {
        double due;
        uint64_t order;
        std::function<void()> fn;
    };
    std::vector<Call> calls_;
    uint64_t nextOrder_ = 0;
};

}  // namespace wobble
