#include "game/ui/navigation.h"

#include "engine/core/engine.h"
#include "engine/present/animation.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"
#include "game/ui/menus.h"

namespace wobble {

void Restert::restartGame() {
    // Restarting from a paused game starts a run that plays, as the trips
    // to the menu and the shop do.
    Engine& eng = engine();
    const int arrival = liftPauseOnArrival(eng);
    if (!eng.sceneManager().loadSceneNow(ButtonManager::kRunScene)) eng.sceneManager().removeLoadedListener(arrival);
}

void Restert::describe(Fields<Restert>& f) { f.operation("restartGame", &Restert::restartGame); }

void RestartGAME::restart() { engine().sceneManager().loadSceneNow("SampleScene"); }

void RestartGAME::describe(Fields<RestartGAME>& f) { f.operation("restart", &RestartGAME::restart); }

void ButtonS::setFalse() {
    if (auto* animator = getComponent<Animator>()) animator->setBool("touch", false);
}

void ButtonS::quitGame() { engine().requestQuit(); }

void ButtonS::describe(Fields<ButtonS>& f) {
    f.operation("setFalse", &ButtonS::setFalse);
    f.operation("quitGame", &ButtonS::quitGame);
}

}  // namespace wobble
