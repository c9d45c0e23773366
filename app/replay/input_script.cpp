/*
 * Turns a hand-written input script into input events keyed by frame number, then hands them out
 * as a run goes on. load() reads the file and passes its text to parse(), which checks a line in
 * full before it queues anything for it. Taps, clicks and keys become finished events in one
 * multimap, while swipes and drags wait as descriptions in another and only become mouse input
 * inside feed(). feed() looks up exactly the frame it is given and moves a running drag on by one
 * step per call, so the caller has to pass each frame once, in ascending order.
 */
#include "app/replay/input_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace wobble {

namespace {

constexpr double kFramesPerSecond = 60.0;
// A swipe moves this far over this many frames: well past any dead zone,
// quick enough to read as a flick.
constexpr float kSwipeLength = 240.0f;
constexpr int kSwipeFrames = 4;
// The second tap of a double tap comes this many frames after the first.
constexpr int kDoubleTapGap = 6;

// std::tolower is undefined for negative values, which a plain char can hold for bytes outside
// ASCII, hence the unsigned parameter.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The word counts only if the stream used it up: "1.5" ends at eof, "1.5s" stops at the s and is
// refused. Infinities and values too large for a double are refused too, so callers need only
// check ranges.
bool number(const std::string& word, double& out) {
    std::istringstream in(word);
    in >> out;
    return in && in.eof() && std::isfinite(out);
}

std::string decimal(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

// Bytes outside ASCII fail whether char is signed (they are negative) or not (they are above 126).
bool InputScript::validKeyName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxKeyName &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
}

bool InputScript::load(const std::filesystem::path& file, glm::vec2 screenSize, InputScript& out,
                       std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string(), screenSize, out, error);
}

// Appends to `out` line by line and stops at the first bad one, so after a failure `out` still
// holds what the earlier lines added. Lines may stand in any order of time, because the multimaps
// sort by frame and keep entries of the same frame in the order they were added.
bool InputScript::parse(const std::string& text, const std::string& name, glm::vec2 screenSize, InputScript& out,
                        std::string& error) {
    using K = InputEvent::Kind;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    const glm::vec2 centre = screenSize * 0.5f;
    const glm::vec2 reach = screenSize * kMaxWindows;
    const float maxSwipe = std::max(screenSize.x, screenSize.y) * kMaxWindows;
    auto add = [&](int64_t frame, InputEvent e) {
        out.events_.emplace(frame, std::move(e));
        ++out.count_;
    };
    // The drag is stored whole, since its start can slip while another one holds the mouse. A
    // default swipe of 4 moves adds 7 to the count.
    auto mouseDrag = [&](int64_t frame, glm::vec2 from, glm::vec2 to, int steps) {
        out.drags_.emplace(frame, Drag{from, to - from, steps});
        out.count_ += static_cast<size_t>(steps) + 3;  // move and press, the moves, the release
    };
    // Each tap takes a finger id of its own, from 100 upward, so taps that overlap in time stay
    // separate touches.
    auto touchTap = [&](int64_t frame, glm::vec2 p) {
        const int finger = out.nextFinger_++;
        add(frame, {K::TouchDown, finger, false, p, {}});
        add(frame + 1, {K::TouchUp, finger, false, p, {}});
    };

    while (std::getline(lines, line)) {
        ++lineNo;
        // This runs before the line is split, so a '#' can never be part of a key name.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = name + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        double at = 0;
        if (w.size() < 3 || lower(w[0]) != "at" || !number(w[1], at) || at < 0)
            return fail("expected 'at SECONDS ACTION ...'");
        // Checked before the conversion to frames, which bounds the start frame at 86400 * 60 =
        // 5184000.
        if (at > kMaxSeconds) return fail("a time is at most " + decimal(kMaxSeconds) + " seconds");
        const int64_t frame = std::llround(at * kFramesPerSecond);
        const std::string action = lower(w[2]);
        std::vector<double> n;
        // Reads every word from index `from` on into n, and refuses surplus words instead of
        // ignoring them. A drag passes (3, 4, 1), so its line has 7 or 8 words, and n.size() > 4
        // then means that a time was given.
        auto numbers = [&](size_t from, size_t need, size_t optional) {
            n.clear();
            if (w.size() < from + need || w.size() > from + need + optional) return false;
            for (size_t i = from; i < w.size(); ++i) {
                double v = 0;
                if (!number(w[i], v)) return false;
                n.push_back(v);
            }
            return true;
        };
        // Off the window is allowed (a finger slides off the glass), absurdly
        // far off is not.
        auto pointsInReach = [&](size_t count) {
            // Even entries of n are x and odd ones y. numbers() must have filled n with at least
            // count * 2 values before this runs.
            for (size_t i = 0; i < count * 2; ++i)
                if (std::abs(n[i]) > (i % 2 == 0 ? reach.x : reach.y)) return false;
            return true;
        };
        const std::string reachText = "points lie within " + decimal(reach.x) + " (x) and " + decimal(reach.y) +
                                      " (y) pixels of the origin, " + decimal(kMaxWindows) + " window sizes";
        auto keyName = [&](const std::string& word, std::string& key) {
            key = lower(word);
            return validKeyName(key);
        };
        const std::string keyText = "a key name is 1 to " + std::to_string(kMaxKeyName) + " printable characters";
        if (action == "swipe") {
            if (w.size() < 4) return fail("swipe needs a direction: left, right, up or down");
            const std::string dir = lower(w[3]);
            if (!numbers(4, 0, 1)) return fail("swipe takes an optional length in pixels");
            if (!n.empty() && !(n[0] > 0 && n[0] <= maxSwipe))
                return fail("a swipe length is above 0 and at most " + decimal(maxSwipe) + " pixels");
            const float len = n.empty() ? kSwipeLength : static_cast<float>(n[0]);
            glm::vec2 d;
            if (dir == "left") d = {-len, 0};
            else if (dir == "right") d = {len, 0};
            else if (dir == "up") d = {0, len};
            else if (dir == "down") d = {0, -len};
            else return fail("unknown swipe direction '" + w[3] + "'");
            mouseDrag(frame, centre, centre + d, kSwipeFrames);
        } else if (action == "drag") {
            if (!numbers(3, 4, 1)) return fail("drag needs X1 Y1 X2 Y2 [SECONDS]");
            if (!pointsInReach(2)) return fail(reachText);
            if (n.size() > 4 && !(n[4] > 0 && n[4] <= kMaxDragSeconds))
                return fail("a drag lasts above 0 and at most " + decimal(kMaxDragSeconds) + " seconds");
            // 0.2 s gives 12 moves. The lower bound covers times such as 0.005 s, which would
            // round to no move at all.
            const int steps = n.size() > 4 ? std::max(1, static_cast<int>(std::llround(n[4] * kFramesPerSecond)))
                                           : kSwipeFrames;
            mouseDrag(frame, {n[0], n[1]}, {n[2], n[3]}, steps);
        } else if (action == "tap" || action == "double-tap") {
            if (!numbers(3, 2, 0)) return fail(action + " needs X Y");
            if (!pointsInReach(1)) return fail(reachText);
            const glm::vec2 p(n[0], n[1]);
            touchTap(frame, p);
            // A double tap at frame 360 goes down at 360, up at 361, down again at 366 and up at
            // 367.
            if (action == "double-tap") touchTap(frame + kDoubleTapGap, p);
        } else if (action == "click") {
            if (!numbers(3, 2, 0)) return fail("click needs X Y");
            if (!pointsInReach(1)) return fail(reachText);
            const glm::vec2 p(n[0], n[1]);
            // The pointer has to reach the point before the button goes down. Both events share a
            // frame, so this relies on the multimap keeping insertion order.
            add(frame, {K::MouseMove, 0, false, p, {}});
            add(frame, {K::MouseButton, 0, true, p, {}});
            add(frame + 1, {K::MouseButton, 0, false, p, {}});
        } else if (action == "key") {
            if (w.size() != 4) return fail("key needs one key name");
            std::string key;
            if (!keyName(w[3], key)) return fail(keyText);
            add(frame, {K::KeyDown, 0, false, {}, key});
            add(frame + 1, {K::KeyUp, 0, false, {}, key});
        } else if (action == "hold") {
            if (w.size() != 6 || lower(w[3]) != "key") return fail("expected 'hold key NAME SECONDS'");
            double seconds = 0;
            if (!number(w[5], seconds) || seconds <= 0 || seconds > kMaxSeconds)
                return fail("hold needs a time in seconds above 0 and at most " + decimal(kMaxSeconds));
            std::string key;
            if (!keyName(w[4], key)) return fail(keyText);
            add(frame, {K::KeyDown, 0, false, {}, key});
            // 1.5 s releases the key 90 frames after the press. The minimum of 1 keeps a very
            // short hold from releasing on the frame it was pressed.
            add(frame + std::max<int64_t>(1, std::llround(seconds * kFramesPerSecond)), {K::KeyUp, 0, false, {}, key});
        } else {
            return fail("unknown action '" + w[2] + "'");
        }
    }
    return true;
}

// Single events go first, then the mouse drag. Drags due now join the queue even while the mouse
// is busy, and at most one leaves it per call, so they run one after another.
void InputScript::feed(int64_t frame, InputFeed& feed) {
    auto [begin, end] = events_.equal_range(frame);
    for (auto it = begin; it != end; ++it) feed.apply(it->second);
    auto [first, last] = drags_.equal_range(frame);
    for (auto it = first; it != last; ++it) waiting_.push_back(it->second);
    if (!drag_.busy() && !waiting_.empty()) {
        drag_.start(waiting_.front().from, waiting_.front().offset, waiting_.front().moves);
        waiting_.pop_front();
    }
    // Comes after the start above, so a new drag gets its first step on the frame it was taken
    // from the queue.
    drag_.step(feed);
}

}  // namespace wobble
