#include "game/track/coin_spacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "tests/game/world.h"

namespace wobble {
namespace {

nlohmann::json coinAt(float z) { return {{"name", "Coin"}, {"tag", "Coin"}, {"position", {0.0f, 0.65f, z}}}; }

// A straight line of coins, an arc whose first coin lands on the line's
// last when placed just after it, and a pair laid closer than a coin's
// width on purpose.
struct CoinRig {
    testing::World w;
    CoinRig() {
        const nlohmann::json doc = {
            {"Line", {{"name", "Line"}, {"children", {coinAt(-1.6f), coinAt(0.0f), coinAt(1.6f)}}}},
            {"Arc", {{"name", "Arc"}, {"children", {coinAt(-0.3f), coinAt(1.3f)}}}},
            {"Pair", {{"name", "Pair"}, {"children", {coinAt(0.0f), coinAt(0.3f)}}}},
        };
        const auto errors = w.engine.templates().loadDocument(doc, "test", "/templates");
        if (!errors.empty()) throw std::runtime_error(errors.front());
    }
    Ref<SceneObject> place(const char* name, float z) {
        return w.scene().instantiate(w.tmpl(name), glm::vec3(0.0f, 0.0f, z));
    }
    // The z of every coin left on the road once the frame is over.
    std::vector<float> coinsAfterFrame() {
        w.frames(1);
        std::vector<float> z;
        for (SceneObject* c : w.scene().findAllWithTag("Coin")) z.push_back(c->transform().position().z);
        std::sort(z.begin(), z.end());
        return z;
    }
};

void expectCoinsAt(const std::vector<float>& z, const std::vector<float>& expected) {
    ASSERT_EQ(z.size(), expected.size());
    for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], expected[i], 1e-4f) << "coin " << i;
}

TEST(LeaveOutCrowdedCoins, TheLaterTemplateLeavesOutOnlyItsCoinsThatWouldStandInAnother) {
    CoinRig rig;
    leaveOutCrowdedCoins(rig.w.scene(), rig.place("Line", 0.0f));
    // The arc's first coin would stand 0.1 from the line's last.
    leaveOutCrowdedCoins(rig.w.scene(), rig.place("Arc", 2.0f));
    // The coin there first keeps its place.
    expectCoinsAt(rig.coinsAfterFrame(), {-1.6f, 0.0f, 1.6f, 3.3f});
}

TEST(LeaveOutCrowdedCoins, ATemplatesOwnLayoutAndCoinsOnTheirWayOutAreLeftAlone) {
    CoinRig rig;
    // Its own two coins are closer than a coin's width: the layout is meant.
    leaveOutCrowdedCoins(rig.w.scene(), rig.place("Pair", 10.0f));
    // A coin taken or cleared this frame holds no place for the next row.
    rig.place("Line", 0.0f);
    for (SceneObject* c : rig.w.scene().findAllWithTag("Coin"))
        if (std::abs(c->transform().position().z - 1.6f) < 0.01f) rig.w.scene().destroy(*c);
    leaveOutCrowdedCoins(rig.w.scene(), rig.place("Arc", 2.0f));
    // Nothing placed (an unset template) is no fault.
    leaveOutCrowdedCoins(rig.w.scene(), Ref<SceneObject>());
    expectCoinsAt(rig.coinsAfterFrame(), {-1.6f, 0.0f, 1.7f, 3.3f, 10.0f, 10.3f});
}

}  // namespace
}  // namespace wobble
