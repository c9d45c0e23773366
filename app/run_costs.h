#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/cost_recorder.h"

namespace wobble {

// What a run cost, for `--frame-costs FILE`: every frame's cost from the
// engine's frame timer, every store call made on the frame thread, and the
// process's resident memory once a game minute. Written as one JSON object:
// {"frameMicros": [...], "storeCallMicros": [...], "residentKiBByMinute": [...]}.
class RunCosts {
public:
    CostRecorder& storeCalls() { return storeCalls_; }
    // Resident memory now; a no-op where the system does not tell.
    void sampleMemory();
    bool save(const std::filesystem::path& file, const CostRecorder& frames, std::string& error) const;

private:
    CostRecorder storeCalls_;
    std::vector<int64_t> residentKiB_;
};

}  // namespace wobble
