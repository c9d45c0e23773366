#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/synthetic_drag.h"

namespace wobble {

// Human-written input at game times, for example
//
//   # comments start with '#'
//   at 4.0 swipe left          (left|right|up|down, optional length in pixels)
//   at 6.0 double-tap 270 900
//   at 7.0 key Escape          (pressed for one frame)
//   at 7.5 hold key a 1.5      (held for 1.5 s)
//   at 8.0 click 270 640       (mouse)
//   at 8.5 tap 270 640         (touch)
//   at 9.0 drag 100 600 400 600 0.2
//
// Points are window pixels with y measured upward from the bottom, as the
// game's input sees them. Each action becomes feed events on the frames
// that follow its time (60 frames per second of game time). There is one
// mouse: a swipe or drag that starts while another is still under way
// begins on the frame after that one lets go.
//
// Values outside sense are refused like any bad line: a time past
// kMaxSeconds, a point farther than kMaxWindows window sizes from the
// origin (|x| <= 10 x width, |y| <= 10 x height), a swipe length not above 0
// or past kMaxWindows times the window's larger side, a drag time not above
// 0 or past kMaxDragSeconds, a key name that is not 1 to kMaxKeyName
// printable characters.
class InputScript {
public:
    struct Timed {
        int64_t frame;
        InputEvent event;
    };

    static constexpr double kMaxSeconds = 24.0 * 3600.0;
    static constexpr float kMaxWindows = 10.0f;
    static constexpr double kMaxDragSeconds = 60.0;
    static constexpr size_t kMaxKeyName = 32;
    // 1 to kMaxKeyName characters, each printable ASCII other than a space.
    static bool validKeyName(std::string_view name);

    // False with `error` "FILE:LINE: what is wrong" on a bad script.
    static bool load(const std::filesystem::path& file, glm::vec2 screenSize, InputScript& out, std::string& error);
    static bool parse(const std::string& text, const std::string& name, glm::vec2 screenSize, InputScript& out,
                      std::string& error);

    // Feeds the events due before frame `frame` (0-based); called once for
    // every frame in turn, as a drag goes on over several.
    void feed(int64_t frame, InputFeed& feed);
    size_t eventCount() const { return count_; }

private:
    struct Drag {
        glm::vec2 from;
        glm::vec2 offset;
        int moves;
    };
    std::multimap<int64_t, InputEvent> events_;
    std::multimap<int64_t, Drag> drags_;
    std::deque<Drag> waiting_;
    SyntheticDrag drag_;
    size_t count_ = 0;
    int nextFinger_ = 100;
};

}  // namespace wobble
