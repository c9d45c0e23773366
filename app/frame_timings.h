#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wobble {

// Keeps the N slowest frames of a run by wall-clock time, for long soak
// runs: a stall that happens once an hour shows here where an average hides it.
class SlowestFrames {
public:
    struct Frame {
        double milliseconds = 0.0;
        int64_t frame = 0;
        double gameSeconds = 0.0;
    };

    explicit SlowestFrames(int32_t keep) : keep_(keep) {}
    void add(const Frame& f);
    // Slowest first.
    std::vector<Frame> slowest() const;
    // One JSON line: {"slowestFrames": [{"ms": …, "frame": …, "t": …}, …]}.
    std::string json() const;

private:
    int32_t keep_;
    std::vector<Frame> heap_;  // a min-heap on milliseconds: the fastest kept frame is at the front
};

}  // namespace wobble
