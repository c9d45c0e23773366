// The hazards' real templates against the road's lanes: each one that comes
// at the jelly leaves the neighbouring lanes clear, so a lane change taken in
// time is always a way out.

#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <string>

#include "engine/physics/physics.h"
#include "game/game_data.h"
#include "game/hazards/cannon.h"
#include "game/hazards/hammer.h"
#include "game/track/timed_spawners.h"
#include "tests/game/world.h"

namespace wobble {
namespace {

constexpr float kLaneX[3] = {-1.5f, 0.0f, 1.5f};
// The running jelly: a unit box standing on the road.
constexpr float kJellyHalf = 0.5f;
constexpr float kJellyTop = 1.0f;

struct Box {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};
    void add(glm::vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    // Overlaps the jelly standing in a lane.
    bool reachesLane(int lane) const {
        return max.x > kLaneX[lane] - kJellyHalf && min.x < kLaneX[lane] + kJellyHalf && min.y < kJellyTop &&
               max.y > 0.0f;
    }
};

Box worldBox(const Collider& c) {
    glm::vec3 half(0.5f);
    if (const auto* b = dynamic_cast<const BoxCollider*>(&c)) half = b->size() * 0.5f;
    if (const auto* s = dynamic_cast<const SphereCollider*>(&c)) half = glm::vec3(s->radius());
    if (const auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
        half = glm::vec3(k->radius());
        half[std::clamp(static_cast<int>(k->direction()), 0, 2)] = std::max(k->radius(), k->height() * 0.5f);
    }
    const glm::mat4 m = c.object().transform().worldMatrix();
    Box out;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner = c.center() + half * glm::vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                                               (i & 4) ? 1.0f : -1.0f);
        out.add(glm::vec3(m * glm::vec4(corner, 1.0f)));
    }
    return out;
}

// The boxes of every collider under a root whose object carries the tag.
Box taggedBox(SceneObject& root, const std::string& tag) {
    Box out;
    std::vector<Transform*> open{&root.transform()};
    while (!open.empty()) {
        Transform* t = open.back();
        open.pop_back();
        for (Transform* c : t->children()) open.push_back(c);
        if (t->object().tag() != tag) continue;
        for (const Collider* c : t->object().getComponents<Collider>()) {
            const Box b = worldBox(*c);
            out.add(b.min);
            out.add(b.max);
        }
    }
    return out;
}

struct GameWorld : ::testing::Test {
    testing::World w;
    void SetUp() override {
        auto errors = loadGameData(w.engine, WOBBLE_DATA_DIR);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    SceneObject& place(const std::string& name, glm::vec3 at) {
        Ref<SceneObject> o = w.scene().instantiate(w.tmpl(name), at);
        return *o;
    }
};

TEST_F(GameWorld, ADroppedHammerSquashesOnlyItsOwnLane) {
    for (int lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE("hammer in lane " + std::to_string(lane));
        SceneObject& hammer = place("Hammer", {kLaneX[lane], 0.0f, 40.0f});
        auto* movement = hammer.getComponentInChildren<HammerMovement>(true);
        ASSERT_NE(movement, nullptr);
        Transform& head = movement->transform();
        // Hanging: out of reach of a running jelly.
        for (int l = 0; l < 3; ++l) EXPECT_FALSE(taggedBox(hammer, "Hammer").reachesLane(l));
        head.setLocalPosition({0.0f, movement->minValue, 0.0f});
        const Box down = taggedBox(hammer, "Hammer");
        for (int l = 0; l < 3; ++l) EXPECT_EQ(down.reachesLane(l), l == lane) << "lane " << l;
        // Down on the block, and near enough to smash it.
        ASSERT_TRUE(movement->cube);
        EXPECT_LT(glm::distance(head.position(), movement->cube->transform().position()),
                  HammerMovement::kImpactDistance);
        // The handle stays above a jelly that runs on under it.
        EXPECT_GE(taggedBox(hammer, "Handle").min.y, kJellyTop);
        w.scene().destroy(hammer);
        w.frames(1);
    }
}

// A roller spans the whole road, so it is dodged by a jump: it stays low
// enough for the jelly's jump to clear it.
TEST_F(GameWorld, ARollerIsLowEnoughToJump) {
    SceneObject& roller = place("Roller", {RollerSpawner::kX, -0.1f, 60.0f});
    w.frames(1);
    const Box b = taggedBox(roller, "Roller");
    for (int l = 0; l < 3; ++l) EXPECT_TRUE(b.reachesLane(l)) << "lane " << l;
    // The underside of a jumping jelly: 8.5 up against twice gravity.
    const float jumpTop = 8.5f * 8.5f / (2.0f * 2.0f * 9.81f);
    EXPECT_LT(b.max.y, jumpTop - 0.5f);
}

// A rotating cutter's blade spins flat in its lane: at every angle its
// corners stay short of a jelly running in the next lane.
TEST_F(GameWorld, ASpinningBladeStaysInItsOwnLane) {
    SceneObject& cutter = place("Rotating Cutter", {kLaneX[1], 0.0f, 40.0f});
    float narrowest = 1e9f, widest = 0.0f;
    // A little over a quarter turn: every angle a corner can point at.
    for (int step = 0; step < 40; ++step) {
        w.frames(1);
        const Box b = taggedBox(cutter, "Slicer");
        ASSERT_LT(b.min.x, b.max.x);
        narrowest = std::min(narrowest, b.max.x - b.min.x);
        widest = std::max(widest, b.max.x - b.min.x);
        EXPECT_FALSE(b.reachesLane(0) || b.reachesLane(2)) << "at frame " << step;
    }
    // It did turn through its widest angle.
    EXPECT_GT(widest - narrowest, 0.3f);
}

TEST_F(GameWorld, EachCandyFliesOverTheLanesBeforeItsTarget) {
    const float candyRadius = [&] {
        SceneObject& probe = place("Candy Ball", {0.0f, 50.0f, 0.0f});
        return probe.getComponent<SphereCollider>()->radius();
    }();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("spot " + std::to_string(k));
        SceneObject& cannon = place("Candy Cannon", {2.75f, 0.0f, 100.0f});
        auto* crosshair = cannon.getComponentInChildren<Crosshair>(true);
        auto* shooter = cannon.getComponent<Shooter>();
        ASSERT_TRUE(crosshair && shooter && crosshair->head && shooter->shootPosition);
        // Aim as the crosshair does for spot k.
        glm::vec3 local = crosshair->transform().localPosition();
        local.x = Crosshair::kSpotX[k];
        crosshair->transform().setLocalPosition(local);
        const glm::quat aims[3] = {crosshair->one, crosshair->two, crosshair->three};
        crosshair->head->transform().setRotation(aims[k]);

        const glm::vec3 from = shooter->shootPosition->transform().position();
        const glm::vec3 to = crosshair->transform().position();
        // The barrel points where the candy goes.
        const glm::vec3 barrel = glm::normalize(from - crosshair->head->transform().position());
        EXPECT_GT(glm::dot(barrel, glm::normalize(to - from)), 0.999f);

        int target = -1;
        for (int l = 0; l < 3; ++l)
            if (std::abs(to.x - kLaneX[l]) < kJellyHalf) target = l;
        ASSERT_GE(target, 0) << "the spot at x " << to.x << " is in no lane";
        EXPECT_LT(to.y - candyRadius, kJellyTop);

        for (int l = 0; l < 3; ++l) {
            if (l == target) continue;
            // The closest the candy's path comes to a jelly standing there.
            float closest = std::numeric_limits<float>::infinity();
            for (int i = 0; i <= 400; ++i) {
                const glm::vec3 p = glm::mix(from, to, static_cast<float>(i) / 400.0f);
                const float dx = std::max(0.0f, std::abs(p.x - kLaneX[l]) - kJellyHalf);
                const float dy = std::max({0.0f, p.y - kJellyTop, -p.y});
                closest = std::min(closest, std::sqrt(dx * dx + dy * dy));
            }
            EXPECT_GT(closest, candyRadius) << "lane " << l;
        }
        w.scene().destroy(cannon);
        w.frames(1);
    }
}

}  // namespace
}  // namespace wobble
