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
    a.setLocalPosition({1, 2, 3});
    a.setLocalEulerAngles({0, 90, 0});
    b.setParent(&a, false);
    b.setLocalPosition({1, 0, 2});
    b.setLocalEulerAngles({30, 0, 10});
    c.setParent(&b, false);
    c.setLocalPosition({0, 1, 0});

    // What the chain gives when worked out from its local values alone.
    const auto expectFresh = [&](const std::string& after) {
        for (const Transform* leaf : {&a, &b, &c}) {
            std::vector<const Transform*> chain;
            for (const Transform* t = leaf; t; t = t->parent()) chain.insert(chain.begin(), t);
            glm::mat4 world = chain.front()->localMatrix();
            glm::quat rotation = chain.front()->localRotation();
            for (size_t i = 1; i < chain.size(); ++i) {
                world = world * chain[i]->localMatrix();
                rotation = rotation * chain[i]->localRotation();
            }
            EXPECT_EQ(leaf->worldMatrix(), world) << leaf->object().name() << " after " << after;
            EXPECT_EQ(leaf->rotation(), rotation) << leaf->object().name() << " after " << after;
        }
    };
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
    };
    expectFresh("building");
    for (const auto& [what, change] : changes) {
        change();
        expectFresh(what);
        expectFresh(what + ", read twice");
    }
}

}  // namespace
}  // namespace wobble
