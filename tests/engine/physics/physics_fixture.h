/*
 * Builds a small physics scene in code and advances it by hand, so a test decides how many fixed
 * steps run and what happens before each one. The helpers create an object in the engine's scene
 * and attach colliders or a body to it; the world made over the same engine then simulates them
 * when stepped. Contact events come back through a logging component that a test attaches to an
 * object it watches, and a mesh component supplies vertices without any rendering.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/mesh_source.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"

namespace wobble::testing {

// Records every contact event its object hears; hooks let a test act from
// inside a handler.
class ContactLog : public Component {
public:
    int collisionBegins = 0;
    int triggerBegins = 0;
    int triggerStays = 0;
    std::vector<SceneObject*> others;
    Collision lastCollision;
    // Runs last in both begin handlers, so a hook that destroys or changes something already finds
    // the counters and the list updated for its own event. Stay events do not reach it.
    std::function<void(SceneObject&)> onBegin;

    void onCollisionBegin(const Collision& c) override {
        ++collisionBegins;
        others.push_back(c.other);
        lastCollision = c;
        if (onBegin) onBegin(*c.other);
    }
    void onTriggerBegin(SceneObject& other) override {
        ++triggerBegins;
        others.push_back(&other);
        if (onBegin) onBegin(other);
    }
    void onTriggerStay(SceneObject&) override { ++triggerStays; }
    int total() const { return collisionBegins + triggerBegins + triggerStays; }
};

// A mesh without a renderer: the vertices of an axis-aligned box.
class BoxMesh : public Component, public MeshSource {
public:
    glm::vec3 half{0.5f};
    std::vector<glm::vec3> meshVertices() const override {
        std::vector<glm::vec3> v;
        // The three low bits of i choose the signs of x, y and z: i = 5 gives (+x, -y, +z).
        for (int i = 0; i < 8; ++i)
            v.push_back({i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z});
        return v;
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;

    Engine engine;
    // Built from the engine, so it has to stay declared after it.
    std::unique_ptr<PhysicsWorld> world = std::make_unique<PhysicsWorld>(engine);

    ~PhysicsTest() override {
        // The world goes before the engine, as in the program.
        world.reset();
    }

    SceneObject& object(const std::string& name, glm::vec3 position, const std::string& tag = "Untagged") {
        SceneObject& o = engine.scene().createObject(name);
        o.setTag(tag);
        o.transform().setPosition(position);
        return o;
    }
    template <class C = BoxCollider>
    C& withCollider(SceneObject& o) {
        return *o.addComponent<C>();
    }
    // A box of the given size whose top face is at y = 0.
    SceneObject& ground(glm::vec3 size = {20.0f, 1.0f, 400.0f}) {
        // With the default size the centre is (0, -0.5, 180), so the slab runs from z = -20 to z =
        // 380.
        SceneObject& g = object("Ground", {0.0f, -size.y * 0.5f, size.z * 0.5f - 20.0f}, "Ground");
        g.addComponent<BoxCollider>()->setSize(size);
        return g;
    }
    SceneObject& box(const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f)) {
        SceneObject& o = object(name, position);
        o.addComponent<BoxCollider>()->setSize(size);
        return o;
    }
    RigidBody& body(SceneObject& o) { return *o.addComponent<RigidBody>(); }

    // Advances n * kStep seconds, so 50 steps make one second. The callback runs ahead of every
    // step, which suits forces that must be applied again each time.
    void steps(int n, const std::function<void()>& beforeEach = {}) {
        for (int i = 0; i < n; ++i) {
            if (beforeEach) beforeEach();
            world->step(kStep);
        }
    }
};

}  // namespace wobble::testing
