#include "engine/core/engine.h"

#include <stdexcept>

#include "engine/storage/prefs_store.h"

namespace wobble {

Engine::Engine() : log_(&Log::global()), scene_(std::make_unique<Scene>(*this)) {}

Engine::~Engine() {
    // Components may reach services and the store while they are destroyed.
    scene_->clear();
}

Prefs& Engine::prefs() {
    if (!prefs_) throw std::logic_error("the engine has no preferences store");
    return *prefs_;
}

void Engine::frame(float unscaledSeconds) {
    const CostRecorder::Scope timed(&frameCosts_);
    // The store writes of one frame go to the file together: one commit
    // instead of one per change, handed to the store's writer at the frame's
    // end. Whoever shows the frame waits for that commit first.
    if (prefs_) prefs_->holdWrites();
    inFrameTicks_ = true;
    const int steps = time_.beginFrame(unscaledSeconds);
    input_.latch(feed_, time_.unscaledTime());
    scene_->runPendingStarts();
    for (int i = 0; i < steps; ++i) {
        time_.setInPhysicsStep(true);
        scene_->physicsTick();
        if (physics_) physics_->step(time_.physicsStep());
        time_.setInPhysicsStep(false);
    }
    scene_->runPendingStarts();
    scene_->frameTick();
    scene_->runSchedulers();
    mainQueue_.runDue(time_.unscaledTime());
    inFrameTicks_ = false;
    scene_->runDestruction();
    if (sceneData_) sceneData_->applySceneChange();
    if (prefs_) prefs_->commitHeldWrites();
}

int Engine::addFocusListener(std::function<void(bool)> fn) {
    focusListeners_.emplace_back(++nextFocusId_, std::move(fn));
    return nextFocusId_;
}

void Engine::removeFocusListener(int id) {
    std::erase_if(focusListeners_, [id](const auto& p) { return p.first == id; });
}

void Engine::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (!focused) feed_.releaseAll();
    auto listeners = focusListeners_;
    for (auto& [id, fn] : listeners) fn(focused);
}

}  // namespace wobble
