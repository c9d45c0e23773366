#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/storage/prefs_store.h"

namespace wobble {
namespace {

using Clock = std::chrono::steady_clock;

// The run scene, played by autoplay until the road ahead is full.
struct PlayedRoad {
    GameRuntime runtime;
    MemoryPrefs prefs;
    std::unique_ptr<Autoplay> player;
    bool loaded = false;

    explicit PlayedRoad(int seconds) {
        Engine& engine = runtime.engine;
        engine.setPrefs(prefs);
        engine.random().setSeed(6);
        engine.log().setEchoToStderr(false);
        loaded = loadGameData(runtime, WOBBLE_DATA_DIR).empty() && engine.sceneManager().loadSceneNow("Jelly GamePlay");
        if (!loaded) return;
        player = std::make_unique<Autoplay>(engine);
        for (int f = 0; f < seconds * 60; ++f) frame();
    }
    ~PlayedRoad() { runtime.engine.log().setEchoToStderr(true); }
    void frame() {
        player->beforeFrame();
        runtime.engine.frame(1.0f / 60.0f);
    }
};

// Times only the physics steps inside whole frames, so the road keeps
// coming (and going) as in play.
class TimedPhysics : public PhysicsSystem {
public:
    explicit TimedPhysics(PhysicsSystem& inner) : inner_(inner) {}
    void step(float seconds) override {
        const auto begin = Clock::now();
        inner_.step(seconds);
        spent += Clock::now() - begin;
        ++steps;
    }
    Clock::duration spent{};
    int64_t steps = 0;

private:
    PhysicsSystem& inner_;
};

// One physics step (contacts delivered) with the whole road in play: every
// hazard kind, coins, pickups and the ground under the jelly.
void BM_PhysicsStepFullRoad(benchmark::State& state) {
    PlayedRoad road(40);
    if (!road.loaded) return state.SkipWithError("the run scene did not load");
    TimedPhysics timed(*road.runtime.physics);
    road.runtime.engine.setPhysics(&timed);
    for (auto _ : state) {
        const int64_t before = timed.steps;
        const auto spentBefore = timed.spent;
        while (timed.steps == before) road.frame();
        state.SetIterationTime(std::chrono::duration<double>(timed.spent - spentBefore).count());
    }
    road.runtime.engine.setPhysics(road.runtime.physics.get());
    state.counters["objects_in_world"] = static_cast<double>(road.runtime.physics->collisionObjectCount());
    state.counters["shapes"] = static_cast<double>(road.runtime.physics->shapeCount());
}
BENCHMARK(BM_PhysicsStepFullRoad)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// What a generator does when it lays a piece of road: instantiate a
// template (objects, components, onCreate) and let its colliders join the
// world; then the same pieces leaving: destroyed and gone at the frame's
// destruction step.
struct Pieces {
    std::vector<Template> templates;
};

Pieces roadPieces(Engine& engine) {
    Pieces p;
    for (const char* name : {"Cutter", "Hammer", "Rotating Cutter", "Grill Blue", "Swinger", "Thorn Stick",
                             "Lane Coins 10", "Jump Coins", "Magnet Pickup", "Couch", "Lollipop", "Roller"})
        if (auto t = engine.templates().find(name)) p.templates.push_back(*t);
    return p;
}

void BM_GeneratorPlacement(benchmark::State& state) {
    PlayedRoad road(10);
    if (!road.loaded) return state.SkipWithError("the run scene did not load");
    Engine& engine = road.runtime.engine;
    const Pieces pieces = roadPieces(engine);
    if (pieces.templates.size() < 10) return state.SkipWithError("the road's templates are missing");
    std::vector<Ref<SceneObject>> laid;
    float z = 400.0f;
    for (auto _ : state) {
        for (const Template& t : pieces.templates) {
            laid.push_back(engine.scene().instantiate(t, {0.0f, 0.0f, z}));
            z += 10.0f;
        }
        road.runtime.physics->collisionObjectCount();  // the colliders take their place in the world
        state.PauseTiming();
        for (auto& o : laid)
            if (o) engine.scene().destroy(*o);
        laid.clear();
        engine.scene().runDestruction();
        state.ResumeTiming();
    }
    state.counters["pieces_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * pieces.templates.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GeneratorPlacement)->Unit(benchmark::kMicrosecond);

void BM_SceneDestruction(benchmark::State& state) {
    PlayedRoad road(10);
    if (!road.loaded) return state.SkipWithError("the run scene did not load");
    Engine& engine = road.runtime.engine;
    const Pieces pieces = roadPieces(engine);
    if (pieces.templates.size() < 10) return state.SkipWithError("the road's templates are missing");
    std::vector<Ref<SceneObject>> laid;
    float z = 400.0f;
    for (auto _ : state) {
        state.PauseTiming();
        for (const Template& t : pieces.templates) {
            laid.push_back(engine.scene().instantiate(t, {0.0f, 0.0f, z}));
            z += 10.0f;
        }
        road.runtime.physics->collisionObjectCount();
        state.ResumeTiming();
        for (auto& o : laid)
            if (o) engine.scene().destroy(*o);
        laid.clear();
        engine.scene().runDestruction();
    }
    state.counters["pieces_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * pieces.templates.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneDestruction)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wobble
