/*
 * Checks that world positions, rotations and matrices stay right while transforms are moved,
 * turned, scaled and hung elsewhere. Both tests work through a list of named changes on one set of
 * objects, so each change starts from what the ones before it left. After each, the first test
 * compares all transforms with values worked out again from local values alone, and the second
 * sets the same world position once more and reads it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wobble {
namespace {

// World values are kept between reads; every change anywhere on the chain
// must show in the next read exactly as if nothing had been kept.
TEST(TransformTest, KeptWorldValuesFollowEveryChangeOnTheChain) {
    Engine engine;
    Transform& a = engine.scene().createObject("a").transform();
    Transform& b = engine.scene().createObject("b").transform();
    Transform& c = engine.scene().createObject("c").transform();
    Transform& d = engine.scene().createObject("d").transform();
    a.setLocalPosition({1, 2, 3});
    a.setLocalEulerAngles({0, 90, 0});
    b.setParent(&a, false);
    b.setLocalPosition({1, 0, 2});
    b.setLocalEulerAngles({30, 0, 10});
    c.setParent(&b, false);
    c.setLocalPosition({0, 1, 0});

    // What the chain gives when worked out from its local values alone.
    const auto expectFresh = [&](const std::string& after) {
        // Reading all four also fills their kept values again, so the next change meets stale ones
        // wherever it fails to clear them.
        for (const Transform* leaf : {&a, &b, &c, &d}) {
            std::vector<const Transform*> chain;
            // Climbs from the leaf to its root and inserts at the front, so the root ends up first
            // and the leaf last.
            for (const Transform* t = leaf; t; t = t->parent()) chain.insert(chain.begin(), t);
            glm::mat4 world = chain.front()->localMatrix();
            glm::quat rotation = chain.front()->localRotation();
            for (size_t i = 1; i < chain.size(); ++i) {
                // Multiplied from the root down. Float products depend on their grouping, and the
                // checks below ask for exact equality, so this order has to match the one the
                // engine uses.
                world = world * chain[i]->localMatrix();
                rotation = rotation * chain[i]->localRotation();
            }
            EXPECT_EQ(leaf->worldMatrix(), world) << leaf->object().name() << " after " << after;
            EXPECT_EQ(leaf->rotation(), rotation) << leaf->object().name() << " after " << after;
            // A child of a root is placed through the root's own values, one
            // further down through its parent's world matrix.
            glm::vec3 position = leaf->localPosition();
            // A root has a chain of one and skips both branches: its world position is its local
            // one.
            if (chain.size() == 2) {
                const Transform& p = *chain.front();
                position = p.localPosition() + p.localRotation() * (p.localScale() * position);
            } else if (chain.size() > 2) {
                glm::mat4 parentWorld = chain.front()->localMatrix();
                // Stops before the leaf, because only its parents place it. With a chain of three
                // this multiplies the root by the middle one and leaves the third out.
                for (size_t i = 1; i + 1 < chain.size(); ++i) parentWorld = parentWorld * chain[i]->localMatrix();
                position = glm::vec3(parentWorld * glm::vec4(position, 1.0f));
            }
            EXPECT_EQ(leaf->position(), position) << leaf->object().name() << " after " << after;
        }
    };
    // The order matters. The leaf leaves the middle before the middle is hung under it, which
    // would otherwise close a loop. With the old root under d the chain is d, a, c, b, so moving d
    // must reach a transform three levels down.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"moving the root", [&] { a.setLocalPosition({4, 0, -1}); }},
        {"turning the root", [&] { a.setLocalEulerAngles({10, 45, 0}); }},
        {"scaling the root", [&] { a.setLocalScale({2, 1, 0.5f}); }},
        {"moving the middle in world space", [&] { b.setPosition({0, 3, 0}); }},
        {"turning the middle in world space", [&] { b.setRotation(Transform::fromEuler({0, 0, 30})); }},
        {"turning the middle about its own axes", [&] { b.rotateLocal(glm::vec3(5, 0, 0)); }},
        {"moving the leaf", [&] { c.translate({0, 0, 1}); }},
        {"hanging the leaf on the root", [&] { c.setParent(&a); }},
        {"taking the middle off the root", [&] { b.setParent(nullptr); }},
        {"hanging the middle under the leaf", [&] { b.setParent(&c, false); }},
        {"hanging a root with children under another root", [&] { a.setParent(&d, false); }},
        {"moving the new root", [&] { d.setLocalPosition({0, -2, 5}); }},
        {"taking the old root off again", [&] { a.setParent(nullptr, false); }},
        {"moving the old root again", [&] { a.setLocalPosition({-3, 1, 0}); }},
    };
    // Fills the kept values before the first change, which would otherwise have nothing stale to
    // expose.
    expectFresh("building");
    for (const auto& [what, change] : changes) {
        change();
        expectFresh(what);
        // Nothing has changed since the last read, so this one checks the kept values themselves.
        expectFresh(what + ", read twice");
    }
}

// Setting a world position that was set before still places the object
// there whatever moved in between: its own local values, its parent, or a
// transform further up.
TEST(TransformTest, TheSameWorldPositionSetAgainLandsAfterAnyChangeOnTheChain) {
    Engine engine;
    Transform& top = engine.scene().createObject("top").transform();
    Transform& middle = engine.scene().createObject("middle").transform();
    Transform& leaf = engine.scene().createObject("leaf").transform();
    Transform& other = engine.scene().createObject("other").transform();
    top.setLocalPosition({0, 1, 4});
    top.setLocalEulerAngles({0, 30, 0});
    middle.setParent(&top, false);
    middle.setLocalPosition({2, 0, 0});
    middle.setLocalScale({2, 2, 2});
    leaf.setParent(&middle, false);
    other.setLocalPosition({-5, 0, 0});
    const glm::vec3 target{3, 2, 1};
    const auto expectAtTarget = [&](const std::string& after) {
        // Always the same target, so a set that is skipped because the position looks unchanged
        // would leave the leaf wherever the last change put it.
        leaf.setPosition(target);
        const glm::vec3 at = leaf.position();
        // Near and not equal, since the position goes through the parents' transforms and back and
        // picks up rounding on the way.
        EXPECT_NEAR(at.x, target.x, 1e-4f) << after;
        EXPECT_NEAR(at.y, target.y, 1e-4f) << after;
        EXPECT_NEAR(at.z, target.z, 1e-4f) << after;
    };
    // The first entry sets the target twice with nothing in between. In the last the new parent
    // stands at (0, 7, 0), unturned and unscaled, so the leaf's local position must become (3, -5,
    // 1) to land on (3, 2, 1).
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"moving the leaf itself", [&] { leaf.setLocalPosition({0, 0, 9}); }},
        {"moving the top", [&] { top.setLocalPosition({1, -1, 0}); }},
        {"turning the middle", [&] { middle.setLocalEulerAngles({0, 0, 45}); }},
        {"scaling the top", [&] { top.setLocalScale({1, 3, 1}); }},
        {"hanging the leaf elsewhere", [&] { leaf.setParent(&other, false); }},
        {"moving the new parent", [&] { other.setLocalPosition({0, 7, 0}); }},
    };
    expectAtTarget("the first set");
    for (const auto& [what, change] : changes) {
        change();
        expectAtTarget(what);
    }
}

}  // namespace
}  // namespace wobble
