#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/storage/prefs_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A fresh store directory per run, on the same disk as the real data directory.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "wobble_prefs_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path file() const { return path_ / wobble::PrefsStore::kFileName; }

private:
    fs::path path_;
};

uint64_t walBytes(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file.string() + "-wal", ec);
    return ec ? 0 : size;
}

// The game's own keys and types, written in turn the way a run writes them.
enum class Kind { Int, Float, String };
struct Key {
    const char* name;
    Kind kind;
};
constexpr std::array<Key, 14> kKeys{{{"Coins", Kind::Int},          {"PlayTime", Kind::Float},
                                     {"Jellies", Kind::Int},        {"ShieldCount", Kind::Int},
                                     {"Score", Kind::Int},          {"PlayTime", Kind::Float},
                                     {"Magnet", Kind::Float},       {"BoosterUpgrades", Kind::Float},
                                     {"FirstTimeLogin", Kind::Int}, {"firstTime", Kind::Int},
                                     {"date_time", Kind::String},   {"MusicVolume", Kind::Float},
                                     {"SFXVolume", Kind::Float},    {"Coins", Kind::Int}}};

void writeGameKey(wobble::Prefs& prefs, int32_t i) {
    const Key& key = kKeys[static_cast<size_t>(i) % kKeys.size()];
    switch (key.kind) {
        case Kind::Int: prefs.setInt(key.name, i); break;
        case Kind::Float: prefs.setFloat(key.name, static_cast<float>(i) * 0.02f); break;
        case Kind::String: prefs.setString(key.name, "2024/03/09 17:05:00"); break;
    }
}

int32_t readGameKey(const wobble::Prefs& prefs, int32_t i) {
    const Key& key = kKeys[static_cast<size_t>(i) % kKeys.size()];
    switch (key.kind) {
        case Kind::Int: return prefs.getInt(key.name);
        case Kind::Float: return static_cast<int32_t>(prefs.getFloat(key.name));
        case Kind::String: return static_cast<int32_t>(prefs.getString(key.name).size());
    }
    return 0;
}

void quietLog() { wobble::Log::global().setEchoToStderr(false); }

// One durable set followed by one read, as a read-modify-write in the game does.
void BM_DurableSetGetPair(benchmark::State& state) {
    quietLog();
    ScratchDir dir;
    auto store = wobble::PrefsStore::open(dir.file());
    if (!store->persistent()) state.SkipWithError("no store file");
    int32_t i = 0;
    for (auto _ : state) {
        writeGameKey(*store, i);
        benchmark::DoNotOptimize(readGameKey(*store, i));
        ++i;
    }
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["wal_end_kB"] = static_cast<double>(walBytes(dir.file())) / 1024.0;
}
BENCHMARK(BM_DurableSetGetPair)->MinTime(2.0);

// What one frame of a run writes (range(0) keys), as one commit at the
// frame's end: the engine holds a frame's writes and commits them together.
// range(1) is the store's checkpointEvery (0: the default). The WAL's page
// index grows with every commit until a checkpoint lets the WAL start over,
// so its length weighs on each commit as well as on how often one syncs.
void BM_FrameCommit(benchmark::State& state) {
    quietLog();
    ScratchDir dir;
    wobble::PrefsStoreOptions options;
    if (state.range(1) > 0) options.checkpointEvery = static_cast<int>(state.range(1));
    auto store = wobble::PrefsStore::open(dir.file(), options);
    if (!store->persistent()) state.SkipWithError("no store file");
    const auto writes = static_cast<int32_t>(state.range(0));
    int32_t i = 0;
    for (auto _ : state) {
        store->holdWrites();
        for (int32_t k = 0; k < writes; ++k) writeGameKey(*store, i++);
        store->commitHeldWrites();
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameCommit)
    ->ArgNames({"keys", "checkpointEvery"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 256})
    ->Args({1, 1024})
    ->Args({1, 4096})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// The frame thread's share of a frame's commit when the frame has work of
// its own (range(1) microseconds of it, as a headless frame of the run has)
// between two commits: with a writer thread the commit runs while the next
// frame is computed, and only the hand-over is timed here.
void BM_FrameCommitHandOver(benchmark::State& state) {
    quietLog();
    ScratchDir dir;
    auto store = wobble::PrefsStore::open(dir.file());
    if (!store->persistent()) state.SkipWithError("no store file");
    const auto writes = static_cast<int32_t>(state.range(0));
    const auto work = std::chrono::microseconds(state.range(1));
    int32_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        store->holdWrites();
        for (int32_t k = 0; k < writes; ++k) writeGameKey(*store, i++);
        store->commitHeldWrites();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The rest of the frame: busy, as a frame's logic and physics are.
        while (Clock::now() - end < work) {
        }
    }
    store->awaitAllCommits();
}
BENCHMARK(BM_FrameCommitHandOver)
    ->ArgNames({"keys", "frameWorkUs"})
    ->Args({1, 60})
    ->Args({3, 60})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// A run writing 110 times a second for range(0) seconds: the duration of
// every set() is recorded. Unpaced, the writes follow each other at once;
// paced, they keep the real rhythm so checkpoints interleave as in play.
void BM_SetLatency(benchmark::State& state, bool paced) {
    quietLog();
    constexpr int kWritesPerSecond = 110;
    const int writes = static_cast<int>(state.range(0)) * kWritesPerSecond;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / kWritesPerSecond);
    for (auto _ : state) {
        ScratchDir dir;
        auto store = wobble::PrefsStore::open(dir.file());
        if (!store->persistent()) state.SkipWithError("no store file");
        std::vector<int64_t> nanos;
        nanos.reserve(static_cast<size_t>(writes));
        uint64_t walPeak = 0;
        auto next = Clock::now();
        for (int32_t i = 0; i < writes; ++i) {
            if (paced) {
                next += period;
                std::this_thread::sleep_until(next);
            }
            auto start = Clock::now();
            writeGameKey(*store, i);
            auto end = Clock::now();
            nanos.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
            if (i % 100 == 0) walPeak = std::max(walPeak, walBytes(dir.file()));
        }
        uint64_t walEnd = walBytes(dir.file());
        walPeak = std::max(walPeak, walEnd);

        std::sort(nanos.begin(), nanos.end());
        auto at = [&](double q) {
            size_t index = std::min(nanos.size() - 1, static_cast<size_t>(q * static_cast<double>(nanos.size())));
            return static_cast<double>(nanos[index]) / 1000.0;
        };
        state.counters["writes"] = static_cast<double>(nanos.size());
        state.counters["p50_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["p999_us"] = at(0.999);
        state.counters["max_us"] = static_cast<double>(nanos.back()) / 1000.0;
        state.counters["over_1ms"] = static_cast<double>(
            nanos.end() - std::upper_bound(nanos.begin(), nanos.end(), int64_t{1'000'000}));
        state.counters["wal_end_kB"] = static_cast<double>(walEnd) / 1024.0;
        state.counters["wal_peak_kB"] = static_cast<double>(walPeak) / 1024.0;
    }
}

// The paced run lasts 60 s unless WOBBLE_BENCH_PACED_SECONDS says otherwise
// (600 plays a whole 10-minute run in real time).
int pacedSeconds() {
    const char* text = std::getenv("WOBBLE_BENCH_PACED_SECONDS");
    int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

BENCHMARK_CAPTURE(BM_SetLatency, unpaced, false)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetLatency, paced, true)
    ->Arg(pacedSeconds())
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
