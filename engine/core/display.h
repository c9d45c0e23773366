#pragma once

#include <cstdint>
#include <glm/vec2.hpp>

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

// A display of a fixed native size that keeps the resolution asked for
// (headless runs, tests, and front ends that render at the window's size).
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

}  // namespace wobble
