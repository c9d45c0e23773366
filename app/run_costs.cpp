/*
 * Collects a run's memory samples and writes them with the frame and store-call costs as one JSON
 * line.
 */
#include "app/run_costs.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace wobble {

void RunCosts::sampleMemory() {
#ifdef __linux__
    // statm's second field: resident pages.
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    // The count becomes KiB: 250 pages of 4096 bytes give 1000. A failed read adds no sample.
    if (statm >> size >> resident) residentKiB_.push_back(resident * (sysconf(_SC_PAGESIZE) / 1024));
#endif
}

bool RunCosts::save(const std::filesystem::path& file, const CostRecorder& frames, std::string& error) const {
    const nlohmann::json out = {{"frameMicros", frames.micros()},
                                {"storeCallMicros", storeCalls_.micros()},
                                {"residentKiBByMinute", residentKiB_}};
    std::ofstream f(file);
    f << out.dump() << '\n';
    // A failed open is caught here too.
    if (!f) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace wobble
