/*
 * Measures what one PhysicsWorld step costs on a populated road. Road builds the scene and settles
 * it in its constructor; its step() then moves the objects by hand before stepping the world, so
 * the road benchmarks time both together. The last benchmark builds its own scene, where the code
 * moves nothing between steps. Setup stays outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/mesh_source.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"

namespace {

using namespace wobble;

constexpr float kStep = 0.02f;
constexpr float kRunLength = 300.0f;

// The jelly's render mesh stands in as a rounded blob of 114 vertices, so the
// hull is built the way the game builds it.
class BlobMesh : public Component, public MeshSource {
public:
    std::vector<glm::vec3> meshVertices() const override {
        std::vector<glm::vec3> v;
        for (int ring = 0; ring <= 8; ++ring)
            for (int k = 0; k < 12; ++k) {
                const float a = 3.14159265f * ring / 8.0f, b = 6.2831853f * k / 12.0f;
                // The blob is 0.4 in radius sideways but only 0.32 upwards. At the first and last
                // ring the sine is about 0, so their twelve points meet at the poles.
                v.push_back(0.4f * glm::vec3(std::sin(a) * std::cos(b), std::cos(a) * 0.8f, std::sin(a) * std::sin(b)));
            }
        return v;
    }
};

// What the road holds while the jelly runs: hazards and pickups ahead, some
// of them moving by their Transform, and the passed ones deactivated behind.
struct Road {
    Engine engine;
    // Must stay declared after `engine`: members are built in order and destroyed in reverse, so
    // the engine outlives the world that is constructed from it.
    PhysicsWorld world{engine};
    SceneObject* jelly = nullptr;
    RigidBody* body = nullptr;
    SceneObject* ground = nullptr;
    bool groundFollows = false;
    std::vector<SceneObject*> movers;
    int stepCount = 0;

    // With groundFollows the ground is the game's: a slab that ignores
    // triggers and is moved under the jelly at every step.
    explicit Road(int ahead, int behind, bool follows = false) : groundFollows(follows) {
        Log::global().setEchoToStderr(false);
        Scene& scene = engine.scene();
        ground = &scene.createObject("Ground");
        ground->setTag("Ground");
        auto* slab = ground->addComponent<BoxCollider>();
        if (groundFollows) {
            slab->setSize({16.0f, 1.0f, 200.0f});
            // Puts the slab's top at the object's own y = 0 and its length from 40 behind the
            // object to 160 ahead, so step() can place the ground at height 0.
            slab->setCenter({0.0f, -0.5f, 60.0f});
            slab->setIgnoresTriggers(true);
        } else {
            // The slab is centred at z = 150 and 340 long, so it reaches from -20 to 320. The
            // jelly still has ground under it when it passes kRunLength and is sent back.
            ground->transform().setPosition({0.0f, -0.5f, kRunLength * 0.5f});
            slab->setSize({6.0f, 1.0f, kRunLength + 40.0f});
        }

        jelly = &scene.createObject("Jelly");
        jelly->setTag("Player");
        jelly->transform().setPosition({0.0f, 0.35f, 0.0f});
        jelly->addComponent<BlobMesh>();
        jelly->addComponent<MeshCollider>();
        body = jelly->addComponent<RigidBody>();
        body->setAngularDrag(200.0f);

        for (int i = 0; i < ahead; ++i) {
            SceneObject& o = scene.createObject("Ahead");
            const float lane = -1.5f + 1.5f * static_cast<float>(i % 3);
            // With 300 objects they stand one unit apart, from z = 5 to 304. With none the loop
            // does not run, so nothing is divided by zero.
            o.transform().setPosition({lane, 1.0f, 5.0f + kRunLength * static_cast<float>(i) / ahead});
            if (i % 10 == 0) {
                // A moving hazard: a kinematic body with a trigger blade.
                o.setTag("Cutter");
                auto* c = o.addComponent<BoxCollider>();
                c->setSize({1.0f, 0.2f, 0.2f});
                c->setTrigger(true);
                o.addComponent<RigidBody>()->setKinematic(true);
                movers.push_back(&o);
            } else {
                o.setTag("Coin");
                auto* c = o.addComponent<SphereCollider>();
                c->setRadius(0.3f);
                c->setTrigger(true);
            }
        }
        for (int i = 0; i < behind; ++i) {
            SceneObject& o = scene.createObject("Behind");
            o.transform().setPosition({0.0f, 0.5f, -2.0f - static_cast<float>(i)});
            o.addComponent<BoxCollider>();
            // Switched off only after the collider is added, so these are objects that once took
            // part. Their number is what the two 300-object cases vary.
            o.setActive(false);
        }
        // Settle the new objects once, as the first frames of a run do.
        for (int i = 0; i < 5; ++i) world.step(kStep);
    }

    void step() {
        ++stepCount;
        const float t = static_cast<float>(stepCount) * kStep;
        // Each blade turns 4 degrees a step (200 * 0.02), and the 37-degree offsets keep
        // neighbours from sharing an angle.
        for (size_t i = 0; i < movers.size(); ++i) movers[i]->transform().setEulerAngles({0.0f, 200.0f * t + 37.0f * i, 0.0f});
        glm::vec3 p = jelly->transform().position();
        // Lets the benchmark run for any number of iterations: at 16.5 * 0.02 = 0.33 units a step,
        // a lap takes about 909 steps.
        if (p.z > kRunLength) {
            body->setPosition({0.0f, 0.35f, 0.0f});
        } else {
            // The target lane changes every 40 steps: steps 40 to 79 give 1, so x = 0, and steps
            // 80 to 119 give 2, so x = 1.5.
            const float laneX = -1.5f + 1.5f * static_cast<float>((stepCount / 40) % 3);
            // Closes 14% of the gap each step: from -1.5 towards 0 the first move is 0.21.
            p.x += (laneX - p.x) * 0.14f;
            jelly->transform().setPosition(p);
        }
        const glm::vec3 v = body->velocity();
        // Forward speed is set anew each step so that contacts cannot slow the run; x and y keep
        // what the simulation gave them.
        body->setVelocity({v.x, v.y, 16.5f});
        if (groundFollows) {
            const glm::vec3 at = jelly->transform().position();
            // Done before the world steps, so the slab is already in its new place for that step.
            ground->transform().setPosition({at.x, 0.0f, at.z});
        }
        world.step(kStep);
    }
};

void BM_RoadStep(benchmark::State& state) {
    Road road(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) road.step();
    state.counters["objects_in_world"] = static_cast<double>(road.world.collisionObjectCount());
}
// The arguments are objects ahead and objects behind. The first two cases differ only in
// deactivated objects, and {0, 0} leaves just the jelly and the ground.
BENCHMARK(BM_RoadStep)->Args({300, 200})->Args({300, 2000})->Args({0, 0})->Unit(benchmark::kMicrosecond);

void BM_RoadStepGroundFollows(benchmark::State& state) {
    Road road(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    for (auto _ : state) road.step();
    state.counters["objects_in_world"] = static_cast<double>(road.world.collisionObjectCount());
}
// Same counts as the first BM_RoadStep case, so the difference between the two is the price of the
// moving ground.
BENCHMARK(BM_RoadStepGroundFollows)->Args({300, 200})->Unit(benchmark::kMicrosecond);

// Pickups standing on road pieces, each a child of its piece, with nothing
// moving: what a step pays for colliders that did not move.
void BM_StandingChildTriggersStep(benchmark::State& state) {
    Log::global().setEchoToStderr(false);
    Engine engine;
    PhysicsWorld world{engine};
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; i += 10) {
        SceneObject& piece = engine.scene().createObject("Piece");
        piece.transform().setPosition({0.0f, 0.0f, 2.0f * static_cast<float>(i)});
        piece.transform().setLocalScale(glm::vec3(1.5f));
        // The min cuts the last piece short when the count is no multiple of ten: 25 coins make
        // pieces of 10, 10 and 5.
        for (int k = i; k < std::min(i + 10, count); ++k) {
            SceneObject& coin = engine.scene().createObject("Coin");
            coin.transform().setParent(&piece.transform(), false);
            // The offset is local, so the piece's scale of 1.5 stretches it: coins 2 apart here
            // are 3 apart in the world.
            coin.transform().setLocalPosition({-1.0f + static_cast<float>(k % 3), 1.0f, 2.0f * static_cast<float>(k - i)});
            auto* c = coin.addComponent<SphereCollider>();
            c->setRadius(0.3f);
            c->setTrigger(true);
        }
    }
    // Untimed steps first, so the cost of taking in new colliders stays out of the result.
    for (int i = 0; i < 5; ++i) world.step(kStep);
    for (auto _ : state) world.step(kStep);
    state.counters["colliders"] = static_cast<double>(count);
}
BENCHMARK(BM_StandingChildTriggersStep)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace
