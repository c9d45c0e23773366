#include "engine/core/input.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace wobble {

void InputFeed::mouseButton(int button, bool down) {
    if (button < 0 || button > 2) return;
    if (down && !mouseHeld_[button]) mousePressed_[button] = true;
    if (!down && mouseHeld_[button]) mouseReleased_[button] = true;
    mouseHeld_[button] = down;
}

void InputFeed::keyDown(std::string_view key) {
    if (!keysHeld_.contains(key)) keysPressed_.emplace(key);
    keysHeld_.emplace(key);
}

void InputFeed::keyUp(std::string_view key) {
    auto it = keysHeld_.find(key);
    if (it != keysHeld_.end()) keysHeld_.erase(it);
}

void InputFeed::touchDown(int fingerId, glm::vec2 position) {
    touches_.push_back({fingerId, position, true, false, true});
}

void InputFeed::touchMove(int fingerId, glm::vec2 position) {
    for (auto& t : touches_)
        if (t.fingerId == fingerId && t.down) t.position = position;
}

void InputFeed::touchUp(int fingerId, glm::vec2 position, bool canceled) {
    for (auto& t : touches_)
        if (t.fingerId == fingerId && t.down) {
            t.position = position;
            t.down = false;
            t.canceled = canceled;
        }
}

void InputFeed::releaseAll() {
    for (int b = 0; b < 3; ++b) mouseButton(b, false);
    keysHeld_.clear();
    for (auto& t : touches_)
        if (t.down) {
            t.down = false;
            t.canceled = true;
        }
}

void Input::latch(InputFeed& feed, double now) {
    for (int b = 0; b < 3; ++b) {
        // A press and release inside one frame still shows as down then up.
        down_[b] = feed.mousePressed_[b];
        up_[b] = feed.mouseReleased_[b];
        held_[b] = feed.mouseHeld_[b] || (down_[b] && !up_[b]);
        feed.mousePressed_[b] = feed.mouseReleased_[b] = false;
    }
    mousePosition_ = feed.mousePosition_;

    keysDown_ = std::move(feed.keysPressed_);
    feed.keysPressed_.clear();
    keysHeld_ = feed.keysHeld_;
    // A key tapped within one frame counts as held for that frame.
    for (const auto& k : keysDown_) keysHeld_.insert(k);

    previous_ = std::move(touches_);
    touches_.clear();
    for (auto& raw : feed.touches_) {
        Touch t;
        t.fingerId = raw.fingerId;
        t.position = raw.position;
        auto prev = std::find_if(previous_.begin(), previous_.end(),
                                 [&](const Touch& p) { return p.fingerId == raw.fingerId; });
        if (raw.beganPending || prev == previous_.end()) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = glm::vec2(0.0f);
            const bool near = glm::distance(raw.position, lastTap_.position) <= kMultiTapPixels;
            t.tapCount = (now - lastTap_.endedAt <= kMultiTapSeconds && near) ? lastTap_.count + 1 : 1;
            raw.beganPending = false;
            // A touch that began and ended inside one frame shows as Began
            // now and Ended next frame, so both edges are seen.
        } else {
            t.deltaPosition = raw.position - prev->position;
            t.tapCount = prev->tapCount;
            if (!raw.down)
                t.phase = raw.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            else
                t.phase = t.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        if (t.phase == TouchPhase::Ended) {
            lastTap_ = {now, t.position, t.tapCount};
        }
        touches_.push_back(t);
    }
    // Ended touches are reported once, then forgotten.
    std::erase_if(feed.touches_, [&](const InputFeed::RawTouch& raw) {
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const Touch& t) { return t.fingerId == raw.fingerId; });
        return it != touches_.end() && (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled);
    });
}

}  // namespace wobble
