#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wobble {
namespace {

std::vector<std::string>* journal = nullptr;

void note(const std::string& what) {
    if (journal) journal->push_back(what);
}

// Not a component: lookups may also ask for an interface a component has.
struct Shouter {
    virtual ~Shouter() = default;
    virtual std::string shout() const = 0;
};

class Base : public Component {};
class Left : public Base, public Shouter {
public:
    std::string shout() const override { return "left"; }
};
class Right : public Base {};
class FarLeft : public Left {};

// Tick hooks spread over a hierarchy: an override two levels down, one hook
// of two, or none at all.
class Quiet : public Component {};
class FramesOnly : public Component {
public:
    void onFrame() override { note("frames.frame"); }
};
class StepsOnly : public Component {
public:
    void onPhysics() override { note("steps.physics"); }
};
class QuietMiddle : public Component {};
class DeepFrames : public QuietMiddle {
public:
    void onFrame() override { note("deep.frame"); }
};

struct ComponentLookupTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> heard;

    void SetUp() override { journal = &heard; }
    void TearDown() override { journal = nullptr; }
    Scene& scene() { return engine.scene(); }
    // One physics step a frame.
    void frame() { engine.frame(engine.time().physicsStep()); }
};

TEST_F(ComponentLookupTest, TypeLookupsFollowWhatEachComponentDerivesFrom) {
    SceneObject& a = scene().createObject("a");
    Right* right = a.addComponent<Right>();
    FarLeft* farLeft = a.addComponent<FarLeft>();
    SceneObject& b = scene().createObject("b");
    Left* left = b.addComponent<Left>();

    // Each question asked twice: the second answer comes from what the first
    // one learnt about the type.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(a.getComponent<Base>(), right);
        EXPECT_EQ(a.getComponent<Left>(), farLeft);
        EXPECT_EQ(a.getComponent<FarLeft>(), farLeft);
        EXPECT_EQ(b.getComponent<Right>(), nullptr);
        EXPECT_EQ(b.getComponent<FarLeft>(), nullptr);
        ASSERT_NE(a.getComponent<Shouter>(), nullptr);
        EXPECT_EQ(a.getComponent<Shouter>()->shout(), "left");
        EXPECT_EQ(a.getComponents<Base>(), (std::vector<Base*>{right, farLeft}));
        // Across objects in the order they became active, then in the
        // order each object's components were added.
        EXPECT_EQ(scene().findComponents<Left>(), (std::vector<Left*>{farLeft, left}));
        EXPECT_EQ(scene().findComponent<Left>(), farLeft);
    }

    // Added later to the object that became active first, it is met first.
    Right* late = a.addComponent<Right>();
    EXPECT_EQ(scene().findComponents<Right>(), (std::vector<Right*>{right, late}));
    EXPECT_EQ(scene().findComponents<Base>(), (std::vector<Base*>{right, farLeft, late, left}));

    scene().destroy(*farLeft);
    EXPECT_EQ(a.getComponent<Left>(), nullptr);
    EXPECT_EQ(scene().findComponent<Left>(), left);
    a.setActive(false);
    EXPECT_EQ(scene().findComponents<Base>(), (std::vector<Base*>{left}));
    a.setActive(true);
    // Active again, `a` now comes after `b`.
    EXPECT_EQ(scene().findComponents<Base>(), (std::vector<Base*>{left, right, late}));
    EXPECT_EQ(scene().findComponent<Base>(), left);
}

TEST_F(ComponentLookupTest, FindByNameGivesTheActiveObjectOfThatNameActiveLongest) {
    SceneObject& first = scene().createObject("n");
    SceneObject& second = scene().createObject("n");
    SceneObject& other = scene().createObject("m");
    EXPECT_EQ(scene().findByName("n"), &first);
    first.setActive(false);
    EXPECT_EQ(scene().findByName("n"), &second);
    first.setActive(true);
    EXPECT_EQ(scene().findByName("n"), &second) << "active again, it is the newest";
    other.setName("n");
    EXPECT_EQ(scene().findByName("m"), nullptr);
    EXPECT_EQ(scene().findByName("n"), &second);
    second.setName("k");
    EXPECT_EQ(scene().findByName("n"), &other) << "a renamed object keeps its place";
    EXPECT_EQ(scene().findByName("k"), &second);
    second.setActive(false);
    second.setName("n");
    EXPECT_EQ(scene().findByName("k"), nullptr);
    EXPECT_EQ(scene().findByName("n"), &other) << "an inactive object is not found under its new name";
    second.setActive(true);
    scene().destroy(other);
    frame();
    EXPECT_EQ(scene().findByName("n"), &first);
}

TEST_F(ComponentLookupTest, EveryComponentWithATickHookIsCalledWhateverItsNeighboursLack) {
    scene().createObject("quiet").addComponent<Quiet>();
    SceneObject& mixed = scene().createObject("mixed");
    mixed.addComponent<StepsOnly>();
    Component* frames = mixed.addComponent<FramesOnly>();
    scene().createObject("deep").addComponent<DeepFrames>();
    for (int i = 0; i < 3; ++i) {
        heard.clear();
        frame();
        EXPECT_EQ(heard, (std::vector<std::string>{"steps.physics", "frames.frame", "deep.frame"})) << "frame " << i;
    }
    // Switched off and on, each is called again for what it does, in the
    // order the components were made.
    mixed.setActive(false);
    frame();
    mixed.setActive(true);
    frames->setEnabled(false);
    frames->setEnabled(true);
    heard.clear();
    frame();
    EXPECT_EQ(heard, (std::vector<std::string>{"steps.physics", "frames.frame", "deep.frame"}));
}

}  // namespace
}  // namespace wobble
