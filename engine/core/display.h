#pragma once

#include <cstdint>
#include <glm/common.hpp>
#include <glm/vec2.hpp>
#include <optional>

namespace wobble {

// The device's main display: its native pixel size, and the resolution the
// game renders at, which the game may lower on a slow device.
class Display {
public:
    virtual ~Display() = default;
    virtual glm::ivec2 nativeSize() const = 0;
    virtual glm::ivec2 resolution() const = 0;
    virtual bool fullScreen() const = 0;
    virtual void setResolution(int32_t width, int32_t height, bool fullScreen) = 0;
};

// The size to draw a frame at for a window whose drawable area is
// `drawable`: the lowered resolution's share of the native size, applied to
// the window as it is now (a window resized, fullscreen or on a dense screen
// keeps the same share). Never more than the window, never under a pixel.
inline glm::ivec2 renderSizeFor(glm::ivec2 drawable, glm::ivec2 native, glm::ivec2 resolution) {
    if (native.x <= 0 || native.y <= 0 || resolution == native) return drawable;
    const glm::vec2 share = glm::clamp(glm::vec2(resolution) / glm::vec2(native), glm::vec2(0.0f), glm::vec2(1.0f));
    const glm::ivec2 size(glm::round(glm::vec2(drawable) * share));
    return glm::clamp(size, glm::ivec2(1), glm::max(drawable, glm::ivec2(1)));
}

// A display of a fixed native size that keeps the resolution asked for.
// Headless runs and tests only record it; the windowed front end draws its
// frames at that share of the window (renderSizeFor).
class FixedDisplay : public Display {
public:
    explicit FixedDisplay(glm::ivec2 native) : native_(native), resolution_(native) {}
    glm::ivec2 nativeSize() const override { return native_; }
    glm::ivec2 resolution() const override { return resolution_; }
    bool fullScreen() const override { return fullScreen_; }
    void setResolution(int32_t width, int32_t height, bool fullScreen) override {
        resolution_ = {width, height};
        fullScreen_ = fullScreen;
        ++changes_;
    }
    int32_t changes() const { return changes_; }

private:
    glm::ivec2 native_;
    glm::ivec2 resolution_;
    bool fullScreen_ = false;
    int32_t changes_ = 0;
};

// What a window with its own fullscreen toggle (a desktop key) does with
// the display's fullscreen request: it follows each change of the request
// once. The frame-rate meter repeats its request on every slow frame, so
// following the request itself rather than its changes would undo the
// player's own toggle a frame later.
class FullScreenRequests {
public:
    // A display starts with nothing asked.
    FullScreenRequests() = default;
    // The request as it stands when the window opens is the window's
    // starting point, not a change to follow.
    explicit FullScreenRequests(const Display& display) : followed_(display.fullScreen()) {}
    // The state to switch the window to, once for each change of the request.
    std::optional<bool> next(const Display& display) {
        const bool asked = display.fullScreen();
        if (asked == followed_) return std::nullopt;
        followed_ = asked;
        return asked;
    }

private:
    bool followed_ = false;
};

}  // namespace wobble
