#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;

// Owns the on-screen pause button and the time scale: pausing stops game
// time, which freezes every timer, sequence and physics step of the run.
class PauseGame : public Component {
public:
    static constexpr float kButtonDelaySeconds = 3.0f;

    Ref<SceneObject> pauseButton;

    void pauseGame();
    void resumeGame();

    void onStart() override;
    static void describe(Fields<PauseGame>& f);

private:
    void EnableBUtton();
};

// Hides the pause panel a moment after a resume. The delay counts game
// time, so while time is still stopped the panel stays up.
class ResumeGame : public Component {
public:
    static constexpr float kHideDelaySeconds = 0.1f;

    Ref<SceneObject> pausePanel;

    void resumeGame();
    static void describe(Fields<ResumeGame>& f);

private:
    void setUp();
};

}  // namespace wobble
