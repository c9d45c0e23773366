#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Text;

// Seconds of scaled time since the run scene began. Hazards read it once
// when they are created to pick their difficulty; it is never reset.
class Clock : public Component {
public:
    float time = 0.0f;

    void onFrame() override;
};

// A stand-alone "3", "2", "1" count text.
class StartCount : public Component {
public:
    Ref<Text> counter;

    void onStart() override;
    static void describe(Fields<StartCount>& f);

private:
    void startCount();
    void two();
    void three();
    void Go();
    void show(const char* text);
};

}  // namespace wobble
