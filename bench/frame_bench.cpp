#include <benchmark/benchmark.h>

#include "engine/core/engine.h"

namespace wobble {
namespace {

// A component with a little real work per tick, so the loop is not empty.
class Spinner : public Component {
public:
    float angle = 0.0f;
    void onFrame() override { angle += 90.0f * time().deltaTime(); }
    void onPhysics() override { transform().setLocalPosition(transform().localPosition() + glm::vec3(0, 0, 0.01f)); }
};

void buildWorld(Engine& engine, int active, int inactive) {
    for (int i = 0; i < active; ++i) engine.scene().createObject("active").addComponent<Spinner>();
    for (int i = 0; i < inactive; ++i) {
        SceneObject& o = engine.scene().createObject("inactive");
        o.addComponent<Spinner>();
        o.setActive(false);
    }
}

// Frame cost must grow with active objects only: the two cases below should
// be within a few per cent of each other.
void BM_Frame(benchmark::State& state) {
    Engine engine;
    buildWorld(engine, 1000, static_cast<int>(state.range(0)));
    engine.frame(1.0f / 60.0f);
    for (auto _ : state) engine.frame(1.0f / 60.0f);
    state.counters["active"] = static_cast<double>(engine.scene().activeObjectCount());
    state.counters["objects"] = static_cast<double>(engine.scene().objectCount());
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Most of a road's components (colliders, renderers, bodies) have no tick
// hook of their own: a frame should cost about what the few that do cost,
// however many of the others there are.
class Inert : public Component {};

void BM_FrameAmongComponentsWithoutTicks(benchmark::State& state) {
    Engine engine;
    buildWorld(engine, 100, 0);
    for (int i = 0; i < state.range(0); ++i) {
        SceneObject& o = engine.scene().createObject("prop");
        o.addComponent<Inert>();
        o.addComponent<Inert>();
    }
    engine.frame(1.0f / 60.0f);
    for (auto _ : state) engine.frame(1.0f / 60.0f);
    state.counters["components"] = static_cast<double>(100 + 2 * state.range(0));
}
BENCHMARK(BM_FrameAmongComponentsWithoutTicks)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Looking up the one component of a type in a scene full of others, as game
// code does every frame: should not grow with the scene.
class Singleton : public Component {};

void BM_FindComponentByType(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < state.range(0); ++i) {
        SceneObject& o = engine.scene().createObject("prop");
        o.addComponent<Inert>();
        o.addComponent<Spinner>();
    }
    engine.scene().createObject("only").addComponent<Singleton>();
    for (auto _ : state) benchmark::DoNotOptimize(engine.scene().findComponent<Singleton>());
}
BENCHMARK(BM_FindComponentByType)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);

// A burst of touches in one frame: every finger goes down in one frame and
// up in the next, then the ended touches are forgotten. The cost per touch
// must stay flat as the burst grows (linear in the frame's events).
void BM_FrameWithTouches(benchmark::State& state) {
    Engine engine;
    const int touches = static_cast<int>(state.range(0));
    InputFeed& feed = engine.inputFeed();
    for (auto _ : state) {
        for (int i = 0; i < touches; ++i) feed.touchDown(i, {270.0f, 640.0f});
        engine.frame(1.0f / 60.0f);
        for (int i = 0; i < touches; ++i) feed.touchUp(i, {270.0f, 640.0f});
        engine.frame(1.0f / 60.0f);
        engine.frame(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * touches);
}
BENCHMARK(BM_FrameWithTouches)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wobble
