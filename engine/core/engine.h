#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/cost_recorder.h"
#include "engine/core/events.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/play_options.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"

namespace wobble {

class Prefs;
class SceneManager;
class TemplateLibrary;

// What a layer above the core keeps per engine (the scene-data layer: the
// template library and scene loading). The engine owns it, so it lives and
// dies with the engine, and gives it the frame's scene-change step.
class EngineAddOn {
public:
    virtual ~EngineAddOn() = default;
    // Frame step 6, after this frame's destruction.
    virtual void applySceneChange() {}
};

// Steps the rigid-body world; the physics layer implements it and delivers
// contact events from inside step().
class PhysicsSystem {
public:
    virtual ~PhysicsSystem() = default;
    virtual void step(float seconds) = 0;
};

// The platform the game runs on: one per process (tests make their own).
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Time& time() { return time_; }
    Random& random() { return random_; }
    Input& input() { return input_; }
    InputFeed& inputFeed() { return feed_; }
    Log& log() { return *log_; }
    void setLog(Log& log) { log_ = &log; }
    Prefs& prefs();
    void setPrefs(Prefs& prefs) { prefs_ = &prefs; }
    bool hasPrefs() const { return prefs_ != nullptr; }
    Assets& assets() { return assets_; }
    Services& services() { return services_; }
    Settings& settings() { return settings_; }
    Events& events() { return events_; }
    // The player's look-and-control choices the engine itself obeys.
    PlayOptions& playOptions() { return playOptions_; }
    // Services hand their answers to the main thread through this; it runs
    // in frame step 5, after the sequences and delayed calls.
    MainQueue& mainQueue() { return mainQueue_; }
    // Posts fn to run `delay` unscaled seconds from now (at the earliest in
    // the next run of the queue).
    void post(double delay, std::function<void()> fn) { mainQueue_.post(time_.unscaledTime(), delay, std::move(fn)); }
    Scene& scene() { return *scene_; }
    // Templates and scene loading belong to the scene-data layer, which
    // defines these two (engine/scene/scene_data.cpp) and keeps its parts in
    // the engine's add-on, made the first time either is asked for.
    TemplateLibrary& templates();
    SceneManager& sceneManager();

    void setPhysics(PhysicsSystem* physics) { physics_ = physics; }
    PhysicsSystem* physics() const { return physics_; }

    // Runs frame steps 1 to 6 of the fixed frame order; rendering and audio
    // (step 7) are the front end's.
    void frame(float unscaledSeconds);
    // The wall-clock cost of each frame() call: logic, physics, destruction
    // and the commit of the frame's store writes.
    CostRecorder& frameCosts() { return frameCosts_; }

    // Raised when the window loses or regains focus, or the app goes to the
    // background and back.
    int addFocusListener(std::function<void(bool focused)> fn);
    void removeFocusListener(int id);
    void setFocused(bool focused);
    bool focused() const { return focused_; }

    // True from the start of a frame until its destruction step: objects
    // must not disappear under the ticks then.
    bool inFrameTicks() const { return inFrameTicks_; }

    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    Time time_;
    Random random_;
    InputFeed feed_;
    Input input_;
    Log* log_;
    Prefs* prefs_ = nullptr;
    Assets assets_;
    Services services_;
    Settings settings_;
    Events events_;
    PlayOptions playOptions_;
    MainQueue mainQueue_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<EngineAddOn> sceneData_;
    PhysicsSystem* physics_ = nullptr;
    CostRecorder frameCosts_;
    std::vector<std::pair<int, std::function<void(bool)>>> focusListeners_;
    int nextFocusId_ = 0;
    bool focused_ = true;
    bool quitRequested_ = false;
    bool inFrameTicks_ = false;
};

}  // namespace wobble
