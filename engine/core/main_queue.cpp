#include "engine/core/main_queue.h"

#include <algorithm>

namespace wobble {

void MainQueue::post(double now, double delay, std::function<void()> fn) {
    calls_.push_back({now + std::max(0.0, delay), nextOrder_++, std::move(fn)});
}

void MainQueue::runDue(double now) {
    // Only what was posted before this run started may run in it: a call
    // that posts another for "now" would otherwise keep the frame busy.
    const uint64_t barrier = nextOrder_;
    for (;;) {
        auto next = calls_.end();
        for (auto it = calls_.begin(); it != calls_.end(); ++it) {
            if (it->order >= barrier || it->due > now) continue;
            if (next == calls_.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
                next = it;
        }
        if (next == calls_.end()) return;
        // Taken out first: the call may post more and grow the list.
        std::function<void()> fn = std::move(next->fn);
        calls_.erase(next);
        fn();
    }
}

}  // namespace wobble
