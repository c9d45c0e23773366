/*
 * Gathers device events between frames and turns them into one snapshot per frame. The feed's
 * methods tell the observer first, then update the held state and the pending edges; latch copies
 * the held state, takes the edges and clears them, so a press shows in one snapshot only. Touches
 * stay in the feed's list until their end has been reported. A map leads from a finger to its
 * newest down entry, and links lead on to older ones, so both depend on positions in that list.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace wobble {

// Goes through the same methods a device calls, so applied events reach the observer too. The
// position in a MouseButton event is not applied: the pointer stays where the last MouseMove put
// it.
void InputFeed::apply(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
        case K::MouseMove: mouseMove(e.position); break;
        case K::MouseButton: mouseButton(e.index, e.flag); break;
        case K::KeyDown: keyDown(e.key); break;
        case K::KeyUp: keyUp(e.key); break;
        case K::TouchDown: touchDown(e.index, e.position); break;
        case K::TouchMove: touchMove(e.index, e.position); break;
        case K::TouchUp: touchUp(e.index, e.position, e.flag); break;
        case K::ReleaseAll: releaseAll(); break;
        case K::Focus: break;  // the engine's, not the feed's
    }
}

void InputFeed::mouseMove(glm::vec2 position) {
    if (observer_) observer_({InputEvent::Kind::MouseMove, 0, false, position, {}});
    mousePosition_ = position;
}

void InputFeed::mouseButton(int button, bool down) {
    // Checked ahead of the observer, so a button outside 0 to 2 is neither recorded nor used as an
    // array index.
    if (button < 0 || button > 2) return;
    if (observer_) observer_({InputEvent::Kind::MouseButton, button, down, mousePosition_, {}});
    // Only a change of the held state makes an edge: a repeated down adds no press, and an up
    // while not held adds no release.
    if (down && !mouseHeld_[button]) mousePressed_[button] = true;
    if (!down && mouseHeld_[button]) mouseReleased_[button] = true;
    mouseHeld_[button] = down;
}

void InputFeed::keyDown(std::string_view key) {
    if (observer_) observer_({InputEvent::Kind::KeyDown, 0, false, {}, std::string(key)});
    // A repeated down of a key that is still held does not count as a new press.
    if (!keysHeld_.contains(key)) keysPressed_.emplace(key);
    keysHeld_.emplace(key);
}

void InputFeed::keyUp(std::string_view key) {
    if (observer_) observer_({InputEvent::Kind::KeyUp, 0, false, {}, std::string(key)});
    // The pending press is left alone, so a key tapped between two latches still reaches the
    // snapshot.
    auto it = keysHeld_.find(key);
    if (it != keysHeld_.end()) keysHeld_.erase(it);
}

template <class Fn>
void InputFeed::forEachDown(int fingerId, Fn&& fn) {
    auto it = downAt_.find(fingerId);
    if (it == downAt_.end()) return;
    for (size_t i = it->second; i != kNoTouch;) {
        // Read before fn runs, because touchUp's callback resets this link.
        const size_t older = touches_[i].olderDown;
        fn(touches_[i]);
        i = older;
    }
}

void InputFeed::reindexTouches() {
    downAt_.clear();
    // Going from oldest to newest leaves the map at the newest entry. With finger 5 down at
    // positions 0 and 2, the map ends at 2 and entry 2 links to 0.
    for (size_t i = 0; i < touches_.size(); ++i) {
        RawTouch& t = touches_[i];
        t.olderDown = kNoTouch;
        if (!t.down) continue;
        auto [it, added] = downAt_.try_emplace(t.fingerId, i);
        if (!added) {
            t.olderDown = it->second;
            it->second = i;
        }
    }
}

void InputFeed::touchDown(int fingerId, glm::vec2 position) {
    if (observer_) observer_({InputEvent::Kind::TouchDown, fingerId, false, position, {}});
    const size_t index = touches_.size();
    // For a finger already down, try_emplace keeps the older position, which becomes the new
    // entry's link before the map moves on to the new index.
    auto [it, added] = downAt_.try_emplace(fingerId, index);
    touches_.push_back({fingerId, position, true, false, true, added ? kNoTouch : it->second});
    it->second = index;
}

void InputFeed::touchMove(int fingerId, glm::vec2 position) {
    if (observer_) observer_({InputEvent::Kind::TouchMove, fingerId, false, position, {}});
    forEachDown(fingerId, [&](RawTouch& t) { t.position = position; });
}

void InputFeed::touchUp(int fingerId, glm::vec2 position, bool canceled) {
    if (observer_) observer_({InputEvent::Kind::TouchUp, fingerId, canceled, position, {}});
    forEachDown(fingerId, [&](RawTouch& t) {
        t.position = position;
        t.down = false;
        t.canceled = canceled;
        t.olderDown = kNoTouch;
    });
    downAt_.erase(fingerId);
}

void InputFeed::releaseAll() {
    if (observer_) observer_({InputEvent::Kind::ReleaseAll, 0, false, {}, {}});
    // The release is one recorded event; what it does below is not recorded again.
    auto observer = std::move(observer_);
    // A moved-from std::function is in an unspecified state, so it is emptied before mouseButton
    // tests it.
    observer_ = nullptr;
    for (int b = 0; b < 3; ++b) mouseButton(b, false);
    keysHeld_.clear();
    // The entries stay in the list so that a later latch can report them as Canceled.
    for (auto& t : touches_)
        if (t.down) {
            t.down = false;
            t.canceled = true;
            t.olderDown = InputFeed::kNoTouch;
        }
    downAt_.clear();
    observer_ = std::move(observer);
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
    // Lookups by finger id go through maps, so a frame with thousands of
    // touches costs linear time; with two fingers of the same id the first
    // one counts, as a front-to-back search would find it.
    previousAt_.clear();
    for (size_t i = 0; i < previous_.size(); ++i) previousAt_.try_emplace(previous_[i].fingerId, i);
    for (auto& raw : feed.touches_) {
        Touch t;
        t.fingerId = raw.fingerId;
        t.position = raw.position;
        auto found = previousAt_.find(raw.fingerId);
        const Touch* prev = found == previousAt_.end() ? nullptr : &previous_[found->second];
        if (raw.beganPending || !prev) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = glm::vec2(0.0f);
            const bool near = glm::distance(raw.position, lastTap_.position) <= kMultiTapPixels;
            // A first tap latched as ended at 1.0 s and a touch latched at 1.25 s within 60 pixels
            // gives count 2; at 1.5 s it starts again at 1.
            t.tapCount = (now - lastTap_.endedAt <= kMultiTapSeconds && near) ? lastTap_.count + 1 : 1;
            raw.beganPending = false;
            // A touch that began and ended inside one frame shows as Began
            // now and Ended next frame, so both edges are seen.
        } else {
            t.deltaPosition = raw.position - prev->position;
            t.tapCount = prev->tapCount;
            // Tested before movement, so a finger that moved and lifted since the last latch
            // reports its end, with the last movement in deltaPosition.
            if (!raw.down)
                t.phase = raw.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            else
                t.phase = t.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        // A canceled touch leaves the remembered tap as it was.
        if (t.phase == TouchPhase::Ended) {
            lastTap_ = {now, t.position, t.tapCount};
        }
        touches_.push_back(t);
    }
    // Ended touches are reported once, then forgotten.
    latchedAt_.clear();
    for (size_t i = 0; i < touches_.size(); ++i) latchedAt_.try_emplace(touches_[i].fingerId, i);
    const size_t before = feed.touches_.size();
    std::erase_if(feed.touches_, [&](const InputFeed::RawTouch& raw) {
        auto it = latchedAt_.find(raw.fingerId);
        if (it == latchedAt_.end()) return false;
        const TouchPhase phase = touches_[it->second].phase;
        return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
    });
    // Erasing shifts later entries, which makes the stored positions stale. A frame that removed
    // nothing skips the rebuild.
    if (feed.touches_.size() != before) feed.reindexTouches();
}

}  // namespace wobble
