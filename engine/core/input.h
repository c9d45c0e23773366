#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wobble {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // pixels, y up
    glm::vec2 deltaPosition{0.0f};  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

// One thing a device said, as recorded and replayed.
struct InputEvent {
    // Focus is the window's focus (flag), kept with input so replays see it.
    enum class Kind { MouseMove, MouseButton, KeyDown, KeyUp, TouchDown, TouchMove, TouchUp, ReleaseAll, Focus };
    Kind kind = Kind::MouseMove;
    int index = 0;         // mouse button or finger id
    bool flag = false;     // button down / touch canceled
    glm::vec2 position{0.0f};
    std::string key;
};

// What a device (SDL, a script, a replay) says right now. Feeders write
// events into it; the engine latches it into an Input snapshot once a frame.
class InputFeed {
public:
    // Sees every event as it is fed (recording).
    void setObserver(std::function<void(const InputEvent&)> observer) { observer_ = std::move(observer); }
    void apply(const InputEvent& e);

    void mouseMove(glm::vec2 position);
    void mouseButton(int button, bool down);
    void keyDown(std::string_view key);
    void keyUp(std::string_view key);
    void touchDown(int fingerId, glm::vec2 position);
    void touchMove(int fingerId, glm::vec2 position);
    void touchUp(int fingerId, glm::vec2 position, bool canceled = false);
    // Releases everything held (focus lost).
    void releaseAll();

private:
    friend class Input;
    static constexpr size_t kNoTouch = static_cast<size_t>(-1);
    struct RawTouch {
        int fingerId;
        glm::vec2 position;
        bool down;          // still on the screen
        bool canceled;
        bool beganPending;  // went down since the last latch
        // The next older touch of the same finger that is still down, or
        // kNoTouch: a finger that goes down twice moves and lifts both.
        size_t olderDown = kNoTouch;
    };
    // Every touch of the finger that is still down, newest first.
    template <class Fn>
    void forEachDown(int fingerId, Fn&& fn);
    // After touches_ lost entries: rebuilds downAt_ and the olderDown links.
    void reindexTouches();
    glm::vec2 mousePosition_{0.0f};
    bool mouseHeld_[3] = {false, false, false};
    bool mousePressed_[3] = {false, false, false};   // went down since last latch
    bool mouseReleased_[3] = {false, false, false};  // went up since last latch
    std::set<std::string, std::less<>> keysHeld_;
    std::set<std::string, std::less<>> keysPressed_;
    std::vector<RawTouch> touches_;
    // Each finger that is down to its newest entry in touches_, so that a
    // frame's input costs time linear in its events however many fingers
    // are down (a phone can deliver bursts).
    std::unordered_map<int, size_t> downAt_;
    std::function<void(const InputEvent&)> observer_;
};

// The per-frame input snapshot the game reads. Key names are lower case:
// "a".."z", "space", "escape" (also the Back key), "left", "right", "up",
// "down", "f11", "return".
class Input {
public:
    bool mouseButton(int button = 0) const { return valid(button) && held_[button]; }
    bool mouseButtonDown(int button = 0) const { return valid(button) && down_[button]; }
    bool mouseButtonUp(int button = 0) const { return valid(button) && up_[button]; }
    glm::vec2 mousePosition() const { return mousePosition_; }

    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& touch(int index) const { return touches_.at(static_cast<size_t>(index)); }
    const std::vector<Touch>& touches() const { return touches_; }

    bool key(std::string_view name) const { return keysHeld_.contains(name); }
    bool keyDown(std::string_view name) const { return keysDown_.contains(name); }
    // Every key pressed this frame (for choosing a key to bind).
    const std::set<std::string, std::less<>>& keysDownThisFrame() const { return keysDown_; }

    // Frame step 1. `now` is unscaled time, used for tap counting.
    void latch(InputFeed& feed, double now);

    // A double tap is a touch that begins within this time and distance of
    // the previous touch's end.
    static constexpr double kMultiTapSeconds = 0.3;
    static constexpr float kMultiTapPixels = 60.0f;

private:
    static bool valid(int b) { return b >= 0 && b < 3; }

    bool held_[3] = {false, false, false};
    bool down_[3] = {false, false, false};
    bool up_[3] = {false, false, false};
    glm::vec2 mousePosition_{0.0f};
    std::set<std::string, std::less<>> keysHeld_;
    std::set<std::string, std::less<>> keysDown_;
    std::vector<Touch> touches_;

    struct TapMemory {
        double endedAt = -1e9;
        glm::vec2 position{0.0f};
        int count = 0;
    } lastTap_;
    std::vector<Touch> previous_;
    // Scratch for latch(): finger id to its first index in previous_ / touches_.
    std::unordered_map<int, size_t> previousAt_;
    std::unordered_map<int, size_t> latchedAt_;
};

}  // namespace wobble
