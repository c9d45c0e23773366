#include <benchmark/benchmark.h>

#include <chrono>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/track/tile_manager.h"

namespace wobble {
namespace {

// Ten minutes of the run scene played by autoplay, headless. What is left
// behind must leave the world: the frame cost of minute 10 should stay
// within a few per cent of minute 1, and the active objects (tiles among
// them) must not pile up as the road goes by.
void BM_RunScene10Minutes(benchmark::State& state) {
    for (auto _ : state) {
        GameRuntime runtime;
        Engine& engine = runtime.engine;
        MemoryPrefs prefs;
        engine.setPrefs(prefs);
        engine.random().setSeed(static_cast<uint64_t>(state.range(0)));
        engine.log().setEchoToStderr(false);
        if (!loadGameData(runtime, WOBBLE_DATA_DIR).empty() || !engine.sceneManager().loadSceneNow("Jelly GamePlay")) {
            state.SkipWithError("the run scene did not load");
            return;
        }
        Autoplay player(engine);
        double firstMinuteMs = 0.0, lastMinuteMs = 0.0;
        size_t activeTilesFirst = 0, activeTilesLast = 0;
        const auto activeTiles = [&engine] {
            size_t n = 0;
            if (const auto* tiles = engine.scene().findComponent<TileManager>())
                for (const auto& t : tiles->activeTiles) n += t && t->activeInHierarchy();
            return n;
        };
        for (int minute = 1; minute <= 10; ++minute) {
            const auto begin = std::chrono::steady_clock::now();
            for (int f = 0; f < 60 * 60; ++f) {
                player.beforeFrame();
                engine.frame(1.0f / 60.0f);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            if (minute == 1) {
                firstMinuteMs = ms;
                activeTilesFirst = activeTiles();
            }
            if (minute == 10) {
                lastMinuteMs = ms;
                activeTilesLast = activeTiles();
            }
        }
        state.counters["minute1_us_per_frame"] = firstMinuteMs * 1000.0 / 3600.0;
        state.counters["minute10_us_per_frame"] = lastMinuteMs * 1000.0 / 3600.0;
        state.counters["active_objects"] = static_cast<double>(engine.scene().activeObjectCount());
        state.counters["objects"] = static_cast<double>(engine.scene().objectCount());
        state.counters["active_tiles_min1"] = static_cast<double>(activeTilesFirst);
        state.counters["active_tiles_min10"] = static_cast<double>(activeTilesLast);
        engine.log().setEchoToStderr(true);
    }
}
BENCHMARK(BM_RunScene10Minutes)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wobble
