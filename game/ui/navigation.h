#pragma once

#include "engine/core/component.h"

namespace wobble {

template <class T>
class Fields;

// Restarts the run: loads the run scene at once.
class Restert : public Component {
public:
    void restartGame();
    static void describe(Fields<Restert>& f);
};

// Loads the small sample scene at once.
class RestartGAME : public Component {
public:
    void restart();
    static void describe(Fields<RestartGAME>& f);
};

// Small button behaviour bound from scene data: ends the press animation of
// its own object's animator, or quits.
class ButtonS : public Component {
public:
    void setFalse();
    void quitGame();
    static void describe(Fields<ButtonS>& f);
};

}  // namespace wobble
