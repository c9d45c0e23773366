/*
 * Stops and restarts game time by setting the time scale to 0 or 1. PauseGame's resumeGame
 * restarts time and shows the button again. ResumeGame's, a separate operation, only schedules the
 * hiding of the panel.
 */
#include "game/ui/pause.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/scene/registry.h"

namespace wobble {

void PauseGame::describe(Fields<PauseGame>& f) {
    f.field("pauseButton", &PauseGame::pauseButton);
    f.operation("pauseGame", &PauseGame::pauseGame);
    f.operation("resumeGame", &PauseGame::resumeGame);
}

void PauseGame::onStart() {
    // No pausing during the first seconds of the count-in.
    if (pauseButton) pauseButton->setActive(false);
    invoke([this] { EnableBUtton(); }, kButtonDelaySeconds);
}

void PauseGame::EnableBUtton() {
    if (pauseButton) pauseButton->setActive(true);
}

void PauseGame::pauseGame() {
    time().setTimeScale(0.0f);
    engine().events().emit("paused", {{"cause", "button"}});
}

void PauseGame::resumeGame() {
    // No count-down: play goes on in this very frame.
    if (pauseButton) pauseButton->setActive(true);
    time().setTimeScale(1.0f);
    engine().events().emit("resumed", nlohmann::json::object());
}

void ResumeGame::describe(Fields<ResumeGame>& f) {
    f.field("pausePanel", &ResumeGame::pausePanel);
    f.operation("resumeGame", &ResumeGame::resumeGame);
}

void ResumeGame::resumeGame() {
    // The two resumeGame calls may come in either order: the 0.1 seconds start to count once the
    // time scale is back at 1.
    invoke([this] { setUp(); }, kHideDelaySeconds);
}

void ResumeGame::setUp() {
    if (pausePanel) pausePanel->setActive(false);
}

}  // namespace wobble
