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

// The road deactivates objects oldest first all the time, and brings some
// back: the lists by type must keep answering in walk order throughout.
TEST_F(ComponentLookupTest, TypeLookupsKeepWalkOrderAsManyObjectsLeaveAndReturn) {
    SceneObject& elder = scene().createObject("elder");
    Right* right = elder.addComponent<Right>();
    std::vector<SceneObject*> objects;
    std::vector<Left*> lefts;
    for (int i = 0; i < 120; ++i) {
        // Appended rather than "o" + ...: GCC's optimiser warns falsely
        // about that operator's copy in the release build.
        std::string name = "o";
        name += std::to_string(i);
        objects.push_back(&scene().createObject(name));
        lefts.push_back(objects.back()->addComponent<Left>());
    }
    // What the lists must say: the active objects in activation order.
    std::vector<Left*> walk = lefts;
    auto leave = [&](size_t i) {
        objects[i]->setActive(false);
        std::erase(walk, lefts[i]);
    };
    auto expectWalkOrder = [&](const char* when) {
        EXPECT_EQ(scene().findComponents<Left>(), walk) << when;
        EXPECT_EQ(scene().findComponent<Left>(), walk.empty() ? nullptr : walk.front()) << when;
    };
    for (size_t i = 0; i < 70; ++i) leave(i);
    expectWalkOrder("oldest left first");
    for (size_t i : {100u, 85u, 71u}) leave(i);
    expectWalkOrder("some from the middle");
    for (size_t i : {5u, 85u}) {
        objects[i]->setActive(true);
        walk.push_back(lefts[i]);
    }
    expectWalkOrder("back in play, met last");

    // Added to the object active longest, it comes before all of them.
    Left* eldest = elder.addComponent<Left>();
    walk.insert(walk.begin(), eldest);
    expectWalkOrder("added to the eldest");
    EXPECT_EQ(scene().findComponent<Base>(), right);

    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->activeSelf()) leave(i);
    expectWalkOrder("only the eldest left");
    elder.setActive(false);
    EXPECT_EQ(scene().findComponent<Left>(), nullptr);
    EXPECT_TRUE(scene().findComponents<Base>().empty());
    objects[3]->setActive(true);
    EXPECT_EQ(scene().findComponents<Left>(), (std::vector<Left*>{lefts[3]}));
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
