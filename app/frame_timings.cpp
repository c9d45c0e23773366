/*
 * Keeps a bounded heap of frame costs: add() fills it up to keep_ entries, then trades the fastest
 * kept frame for each slower newcomer, and json() prints the sorted copy slowest() makes.
 */
#include "app/frame_timings.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace wobble {

namespace {
bool faster(const SlowestFrames::Frame& a, const SlowestFrames::Frame& b) { return a.milliseconds > b.milliseconds; }
}  // namespace

void SlowestFrames::add(const Frame& f) {
    if (keep_ <= 0) return;
    if (heap_.size() < static_cast<size_t>(keep_)) {
        heap_.push_back(f);
        std::push_heap(heap_.begin(), heap_.end(), faster);
        return;
    }
    // With 20, 25 and 30 ms kept of 3, a second 20 ms frame is dropped, while 22 ms replaces the
    // 20.
    if (f.milliseconds <= heap_.front().milliseconds) return;
    std::pop_heap(heap_.begin(), heap_.end(), faster);
    heap_.back() = f;
    std::push_heap(heap_.begin(), heap_.end(), faster);
}

std::vector<SlowestFrames::Frame> SlowestFrames::slowest() const {
    std::vector<Frame> out = heap_;
    std::sort(out.begin(), out.end(), faster);
    return out;
}

std::string SlowestFrames::json() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Frame& f : slowest())
        list.push_back({{"ms", f.milliseconds}, {"frame", f.frame}, {"t", f.gameSeconds}});
    return nlohmann::json{{"slowestFrames", list}}.dump();
}

}  // namespace wobble
