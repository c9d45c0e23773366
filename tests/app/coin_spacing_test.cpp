// Seeded runs of the real run scene, played by autoplay so every generator
// gets its turn. Coins are laid by several generators and templates along
// the same stretch of road; wherever two would stand within a coin's width
// of each other they read as one coin sunk into another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"

namespace wobble {
namespace {

// The drawn coin face is 0.62 across.
constexpr float kCoinDiameter = 0.62f;

// The template a coin came from: its outermost ancestor.
std::string templateOf(const SceneObject& coin) {
    const Transform* t = &coin.transform();
    while (t->parent()) t = t->parent();
    return t->object().name();
}

struct Census {
    int placed = 0;
    // Pairs of templates ("earlier / later") and how often they met.
    std::map<std::pair<std::string, std::string>, int> overlaps;
    int total() const {
        int n = 0;
        for (const auto& [pair, count] : overlaps) n += count;
        return n;
    }
};

// Every coin is looked at on the frame it first shows, against the coins
// already on the road: a placement fault, not a magnet gathering coins in.
Census coinCensus(uint64_t seed, int seconds) {
    GameRuntime runtime;
    Engine& engine = runtime.engine;
    MemoryPrefs prefs;
    engine.setPrefs(prefs);
    engine.random().setSeed(seed);
    engine.log().setEchoToStderr(false);
    Census census;
    const auto errors = loadGameData(runtime, WOBBLE_DATA_DIR);
    EXPECT_TRUE(errors.empty()) << errors.front();
    if (!errors.empty() || !engine.sceneManager().loadSceneNow("Jelly GamePlay")) {
        ADD_FAILURE() << "the run scene did not load";
        return census;
    }
    Autoplay player(engine);
    std::set<uint64_t> seen;
    for (int f = 0; f < 60 * seconds; ++f) {
        player.beforeFrame();
        engine.frame(1.0f / 60.0f);
        const std::vector<SceneObject*> coins = engine.scene().findAllWithTag("Coin");
        std::vector<const SceneObject*> fresh;
        for (const SceneObject* c : coins)
            if (seen.insert(c->creationIndex()).second) fresh.push_back(c);
        census.placed += static_cast<int>(fresh.size());
        for (const SceneObject* c : fresh)
            for (const SceneObject* other : coins) {
                if (other == c) continue;
                // Two fresh coins meet once, not twice.
                const bool otherFresh = std::find(fresh.begin(), fresh.end(), other) != fresh.end();
                if (otherFresh && other->creationIndex() > c->creationIndex()) continue;
                if (glm::distance(c->transform().position(), other->transform().position()) < kCoinDiameter)
                    ++census.overlaps[{templateOf(*other), templateOf(*c)}];
            }
    }
    engine.log().setEchoToStderr(true);
    return census;
}

int envOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// WOBBLE_COIN_SEEDS and WOBBLE_COIN_SECONDS widen the sweep for a fuller
// look than the suite has time for.
TEST(CoinSpacing, NoTwoCoinsOnTheRoadStandWithinACoinsWidth) {
    const int seeds = envOr("WOBBLE_COIN_SEEDS", 4);
    const int seconds = envOr("WOBBLE_COIN_SECONDS", 120);
    int placed = 0;
    std::map<std::pair<std::string, std::string>, int> all;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Census c = coinCensus(static_cast<uint64_t>(seed), seconds);
        placed += c.placed;
        for (const auto& [pair, count] : c.overlaps) all[pair] += count;
        EXPECT_EQ(c.total(), 0);
    }
    for (const auto& [pair, count] : all)
        std::printf("overlap: %s then %s: %d\n", pair.first.c_str(), pair.second.c_str(), count);
    std::printf("%d seeds x %d s: %d coins placed\n", seeds, seconds, placed);
    // The sweep must have seen a road's worth of coins to mean anything.
    EXPECT_GT(placed, 100 * seeds);
}

}  // namespace
}  // namespace wobble
