// A long headless autoplayed run, played as `wobble --headless --autoplay
// --seed 6` plays it, timed game minute by game minute: a minute late in an
// hour's run must cost what one early in it costs. The counters
// give the median CPU time of minutes 2-6 ("early") and of the last five
// ("late"), their ratio, and the scene's live objects after 10 minutes and
// at the end. `scripts/bench memory` runs it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/engine.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"

namespace wobble {
namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_LongRun(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        GameRuntime runtime;
        Engine& engine = runtime.engine;
        MemoryPrefs prefs;
        engine.setPrefs(prefs);
        engine.random().setSeed(6);
        RecordingBrowser browser;
        engine.services().provide<Browser>(&browser);
        // The program prints a line per power-up draw; the terminal is not
        // what is measured.
        engine.log().setEchoToStderr(false);
        if (!loadGameData(runtime, WOBBLE_DATA_DIR).empty() || !engine.sceneManager().loadSceneNow("Jelly GamePlay")) {
            state.SkipWithError("the game's data did not load");
            break;
        }
        Autoplay autoplay(engine);

        std::vector<double> perMinute;
        double objectsAt10 = 0.0;
        for (int m = 0; m < minutes; ++m) {
            const double t0 = cpuSeconds();
            for (int f = 0; f < 3600; ++f) {
                autoplay.beforeFrame();
                engine.frame(1.0f / 60.0f);
            }
            perMinute.push_back(cpuSeconds() - t0);
            if (m + 1 == 10) objectsAt10 = static_cast<double>(engine.scene().objectCount());
        }
        const size_t n = perMinute.size();
        const std::vector<double> early(perMinute.begin() + std::min<size_t>(1, n),
                                        perMinute.begin() + std::min<size_t>(6, n));
        const std::vector<double> late(perMinute.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(5, n)),
                                       perMinute.end());
        const double e = median(early), l = median(late);
        state.counters["early_ms"] = e * 1e3;
        state.counters["late_ms"] = l * 1e3;
        state.counters["late_over_early"] = e > 0.0 ? l / e : 0.0;
        state.counters["objects_at_10min"] = objectsAt10;
        state.counters["objects_at_end"] = static_cast<double>(engine.scene().objectCount());
        state.counters["active_at_end"] = static_cast<double>(engine.scene().activeObjectCount());
        engine.services().remove<Browser>();
        engine.log().setEchoToStderr(true);
    }
}
BENCHMARK(BM_LongRun)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace wobble
