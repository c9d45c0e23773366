#pragma once

// Adapting what is drawn to the device: a frame-rate meter that lowers the
// resolution while the rate stays below a floor, the canvas sized to the
// display, a texture shrinker, a shrink-and-remove for props, and a size
// probe for diagnostics.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Canvas;
class Text;
class UIElement;
struct Texture;

class SetResolution : public Component {
public:
    // However slow the device, the resolution never drops below this share
    // of the native size in either dimension (and never below one pixel):
    // past that point fewer pixels no longer buy frames, only blur.
    static constexpr float kFloorFraction = 0.5f;

    float timer = 0.0f;
    float refresh = 0.5f;
    float avgFramerate = 0.0f;
    Ref<Text> m_Text;
    int32_t minQuality = 0;
    float minFPS = 0.0f;

    void onFrame() override;
    // One frame of the meter for a smoothed frame time (seconds).
    void step(float smoothDeltaTime);
    // The smallest width and height the meter may set for a native size.
    static int32_t floorOf(int32_t native);

    static void describe(Fields<SetResolution>& f);

private:
    std::string display = "{0} FPS";
};

class SETRESO : public Component {
public:
    Ref<Canvas> canvasScaler;
    Ref<UIElement> rect;

    void onStart() override;
    static void describe(Fields<SETRESO>& f);
};

class ShrinkTexture : public Component {
public:
    static constexpr int32_t kSize = 256;

    std::shared_ptr<Texture> house;

    void onStart() override;
    static void describe(Fields<ShrinkTexture>& f);
};

// A hit prop shrinks a little at once and is gone two seconds later.
class Resize : public Component {
public:
    static constexpr float kRemoveAfter = 2.0f;

    Sequence resize();
    // Starts resize() (scene data and contact handlers call it by name).
    void startResize();
    static void describe(Fields<Resize>& f);
};

class FindSize : public Component {
public:
    void onStart() override;
    static void describe(Fields<FindSize>& f);
};

}  // namespace wobble
