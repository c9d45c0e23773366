#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/physics/physics_internal.h"
#include "tests/engine/physics/physics_fixture.h"

namespace wobble::testing {
namespace {

// A unit cube with rounded edges, as the jelly is: the hull a dense mesh
// gives (many points, thinned by the collider).
class RoundedBoxMesh : public Component, public MeshSource {
public:
    std::vector<glm::vec3> meshVertices() const override {
        constexpr float r = 0.14f, h = 0.5f - r;
        const float samples[] = {-0.5f, -h - r * 0.577f, -h - r * 0.268f, -h, h, h + r * 0.268f, h + r * 0.577f, 0.5f};
        std::vector<glm::vec3> v;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-0.5f, 0.5f})
                for (float s : samples)
                    for (float t : samples) {
                        glm::vec3 p;
                        p[axis] = side;
                        p[(axis + 1) % 3] = s;
                        p[(axis + 2) % 3] = t;
                        const glm::vec3 core = glm::clamp(p, glm::vec3(-h), glm::vec3(h));
                        v.push_back(core + glm::normalize(p - core) * r);
                    }
        return v;
    }
};

// A rounded blob of many points.
class BlobMesh : public Component, public MeshSource {
public:
    std::vector<glm::vec3> meshVertices() const override {
        std::vector<glm::vec3> v;
        for (int ring = 0; ring <= 8; ++ring)
            for (int k = 0; k < 12; ++k) {
                const float a = 3.14159265f * static_cast<float>(ring) / 8.0f;
                const float b = 6.2831853f * static_cast<float>(k) / 12.0f;
                v.push_back(0.45f * glm::vec3(std::sin(a) * std::cos(b), std::cos(a) * 0.8f, std::sin(a) * std::sin(b)));
            }
        return v;
    }
};

// A hull body moving over, along, off or into a box. The face test must
// give the same path as the general polyhedral test, step by step, both
// where it decides (well inside a face) and where it hands over (edges).
struct HullOnBox {
    const char* name;
    glm::vec3 boxSize;
    glm::vec3 boxEuler;  // degrees
    glm::vec3 start;
    glm::vec3 velocity;
    bool hullFirst;  // created before the box: the pair comes the other way round
    float spin;      // about y, radians per second
};

struct Path {
    std::vector<glm::vec3> positions;
    int contactSteps = 0;
};

Path runPath(const HullOnBox& c, bool faceTest, bool narrowed = true) {
    Engine engine;
    PhysicsWorld world(engine);
    world.setBoxFaceContacts(faceTest);
    for (auto& f : world.impl().boxFaceContact) f->narrowed = narrowed;
    auto makeBox = [&] {
        SceneObject& g = engine.scene().createObject("Box");
        g.transform().setEulerAngles(c.boxEuler);
        g.transform().setPosition({0.0f, -c.boxSize.y * 0.5f, 0.0f});
        g.addComponent<BoxCollider>()->setSize(c.boxSize);
    };
    if (!c.hullFirst) makeBox();
    SceneObject& hull = engine.scene().createObject("Hull");
    hull.transform().setPosition(c.start);
    hull.addComponent<RoundedBoxMesh>();
    hull.addComponent<MeshCollider>();
    auto* rb = hull.addComponent<RigidBody>();
    rb->setAngularDrag(5.0f);
    rb->setVelocity(c.velocity);
    rb->setAngularVelocity({0.0f, c.spin, 0.0f});
    auto* log = hull.addComponent<ContactLog>();
    if (c.hullFirst) makeBox();
    Path path;
    for (int i = 0; i < 200; ++i) {
        world.step(0.02f);
        path.positions.push_back(rb->position());
        if (log->collisionBegins > 0) ++path.contactSteps;
    }
    return path;
}

class HullOnBoxPaths : public ::testing::TestWithParam<HullOnBox> {};

TEST_P(HullOnBoxPaths, FollowTheGeneralTestsPath) {
    const HullOnBox& c = GetParam();
    const Path general = runPath(c, false);
    const Path face = runPath(c, true);
    ASSERT_EQ(face.positions.size(), general.positions.size());
    for (size_t i = 0; i < face.positions.size(); ++i)
        ASSERT_LT(glm::length(face.positions[i] - general.positions[i]), 1e-3f) << "step " << i;
    EXPECT_GT(face.contactSteps, 0) << "the hull never met the box";
}

// Clipping only the faces that decide, and spanning the hull in its own
// frame, must not move a single bit: a seeded run is pinned to its path.
TEST_P(HullOnBoxPaths, NarrowedClippingKeepsThePathBitForBit) {
    const HullOnBox& c = GetParam();
    const Path whole = runPath(c, true, false);
    const Path narrowed = runPath(c, true, true);
    ASSERT_EQ(narrowed.positions.size(), whole.positions.size());
    for (size_t i = 0; i < narrowed.positions.size(); ++i)
        ASSERT_EQ(std::memcmp(&narrowed.positions[i], &whole.positions[i], sizeof(glm::vec3)), 0)
            << "step " << i << ": " << narrowed.positions[i].x << " " << narrowed.positions[i].y << " "
            << narrowed.positions[i].z << " against " << whole.positions[i].x << " " << whole.positions[i].y << " "
            << whole.positions[i].z;
    EXPECT_EQ(narrowed.contactSteps, whole.contactSteps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HullOnBoxPaths,
    ::testing::Values(
        // Dropped on a long ground and run along it, as the jelly does.
        HullOnBox{"RunsAlongAGround", {16.0f, 1.0f, 200.0f}, {0, 0, 0}, {0.0f, 0.6f, -60.0f}, {0, 0, 8}, false, 0},
        HullOnBox{"RunsAlongAGroundMadeAfterIt", {16.0f, 1.0f, 200.0f}, {0, 0, 0}, {1.5f, 0.6f, -60.0f}, {0, 0, 8},
                  true, 0},
        HullOnBox{"LandsTurning", {16.0f, 1.0f, 200.0f}, {0, 0, 0}, {0.0f, 1.5f, 0.0f}, {0, -2, 3}, false, 4.0f},
        // Off the far end and over a side: the edges are the general test's.
        HullOnBox{"RunsOffTheEnd", {4.0f, 1.0f, 6.0f}, {0, 0, 0}, {0.0f, 0.5f, 0.0f}, {0, 0, 5}, false, 0},
        HullOnBox{"SlidesOverASide", {4.0f, 1.0f, 6.0f}, {0, 0, 0}, {0.0f, 0.5f, 0.0f}, {4, 0, 0}, true, 0},
        // A tilted box: the face is not the world's up.
        HullOnBox{"SlidesDownARamp", {6.0f, 1.0f, 30.0f}, {-12, 0, 0}, {0.0f, 1.2f, 0.0f}, {0, 0, 0}, false, 0},
        // Against a wall's side face rather than a top.
        HullOnBox{"HitsAWall", {1.0f, 8.0f, 20.0f}, {0, 0, 0}, {-3.0f, -2.0f, 0.0f}, {6, 0, 0}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// What the face test alone decides still behaves: a hull set down on a
// ground comes to rest on its top, neither sinking in nor bouncing off.
TEST(HullOnBoxRest, SettlesOnTheTopFace) {
    Engine engine;
    PhysicsWorld world(engine);
    SceneObject& g = engine.scene().createObject("Ground");
    g.transform().setPosition({0.0f, -0.5f, 0.0f});
    g.addComponent<BoxCollider>()->setSize({16.0f, 1.0f, 200.0f});
    SceneObject& hull = engine.scene().createObject("Hull");
    hull.transform().setPosition({0.0f, 0.5f, 0.0f});
    hull.addComponent<BlobMesh>();
    hull.addComponent<MeshCollider>();
    auto* rb = hull.addComponent<RigidBody>();
    rb->setConstraints(FreezeRotation);
    for (int i = 0; i < 150; ++i) world.step(0.02f);
    // The blob reaches 0.36 below its centre, plus the hull's thin margin.
    EXPECT_NEAR(rb->position().y, 0.37f, 0.02f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
}

// The general search may settle on an edge pair nearly parallel to the
// face and then adds a point where the two edges' lines cross, which for a
// wide ground can be metres away at its far side, pushing the hull sideways.
// On a face every point comes from the hull's own footprint.
TEST(HullOnBoxRest, EveryPointOfALandingBlobLiesUnderIt) {
    Engine engine;
    PhysicsWorld world(engine);
    SceneObject& g = engine.scene().createObject("Ground");
    g.transform().setPosition({0.0f, -0.5f, 0.0f});
    g.addComponent<BoxCollider>()->setSize({16.0f, 1.0f, 200.0f});
    SceneObject& hull = engine.scene().createObject("Hull");
    hull.transform().setPosition({0.0f, 0.6f, -60.0f});
    hull.addComponent<BlobMesh>();
    hull.addComponent<MeshCollider>();
    auto* rb = hull.addComponent<RigidBody>();
    rb->setVelocity({0.0f, 0.0f, 8.0f});
    btCollisionDispatcher& dispatcher = *world.impl().dispatcher;
    int points = 0;
    for (int i = 0; i < 100; ++i) {
        world.step(0.02f);
        const glm::vec3 centre = rb->position();
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
            for (int k = 0; k < manifold.getNumContacts(); ++k) {
                const glm::vec3 at = toGlm(manifold.getContactPoint(k).getPositionWorldOnB());
                EXPECT_LT(glm::length(at - centre), 0.8f) << "step " << i;
                ++points;
            }
        }
    }
    EXPECT_GT(points, 50) << "the blob should rest on the ground";
}

}  // namespace
}  // namespace wobble::testing
