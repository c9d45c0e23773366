/*
 * Checks when and in what order the engine calls component hooks, using a journal of strings. A
 * Recorder appends each hook it hears under its label, and PhysicsProbe writes world steps into
 * the same list, so the order of entries is the order of calls. Tests build objects through make,
 * advance the engine in 1/60 s frames, then compare, count or filter the journal; clearing it
 * midway limits a check to what follows. Time's step accounting and Transform's world poses are
 * tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wobble {
namespace {

// Records every hook it hears, tagged with its own name.
class Recorder : public Component {
public:
    // Set before the component exists, so onCreate and onEnable are heard.
    static inline std::vector<std::string>* sink = nullptr;
    // addComponent is called without arguments, so make leaves the name here and the member
    // initializer below copies it while the component is built, in time for onCreate.
    static inline std::string nextLabel = "c";
    std::string label = nextLabel;

    void note(const std::string& what) {
        if (sink) sink->push_back(label + "." + what);
    }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onStart() override { note("start"); }
    void onFrame() override { note("frame"); }
    void onPhysics() override { note("physics"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

// Simulates nothing: a step only leaves a mark that shows where world steps fall among the
// component hooks. A test must detach its probe before returning, since the fixture's engine
// outlives that local variable.
class PhysicsProbe : public PhysicsSystem {
public:
    std::vector<std::string>* journal = nullptr;
    void step(float) override {
        if (journal) journal->push_back("world.step");
    }
};

struct LifecycleTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> journal;

    void SetUp() override { Recorder::sink = &journal; }
    // The journal is declared after the engine and so destroyed before it. With sink null, note
    // drops any hook that runs while the engine is torn down instead of writing to a dead vector.
    void TearDown() override { Recorder::sink = nullptr; }

    Recorder* make(const std::string& label, SceneObject** out = nullptr) {
        SceneObject& o = engine.scene().createObject(label);
        if (out) *out = &o;
        Recorder::nextLabel = label;
        return o.addComponent<Recorder>();
    }
    size_t count(const std::string& entry) const { return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry)); }
    void frame() { engine.frame(1.0f / 60.0f); }
};

TEST_F(LifecycleTest, EnableRunsInsideTheCallAndOnlyOnce) {
    SceneObject* o = nullptr;
    Recorder* r = make("a", &o);
    journal.clear();
    r->setEnabled(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.disable"}));
    r->setEnabled(true);
    EXPECT_EQ(journal.back(), "a.enable");
    r->setEnabled(true);
    EXPECT_EQ(count("a.enable"), 1u);
    o->setActive(false);
    EXPECT_EQ(journal.back(), "a.disable");
    // Enabling on an inactive object does not count as enabled.
    r->setEnabled(false);
    // The component's own flag is on again but its object is still inactive, so the hook waits
    // until setActive(true) raises the count to 2.
    r->setEnabled(true);
    EXPECT_EQ(count("a.enable"), 1u);
    o->setActive(true);
    EXPECT_EQ(count("a.enable"), 2u);
}

TEST_F(LifecycleTest, StartComesBeforeTheFirstPhysicsAndFrameTicks) {
    PhysicsProbe probe;
    probe.journal = &journal;
    engine.setPhysics(&probe);
    make("a");
    // Three 1/60 s frames owe two 0.02 s physics steps.
    for (int i = 0; i < 3; ++i) frame();
    engine.setPhysics(nullptr);
    ASSERT_GE(journal.size(), 4u);
    EXPECT_EQ(journal[0], "a.create");
    EXPECT_EQ(journal[1], "a.enable");
    EXPECT_EQ(journal[2], "a.start");
    EXPECT_EQ(count("a.start"), 1u);
    EXPECT_EQ(count("a.frame"), 3u);
    // The time owed goes 0.0167, 0.0333, then 0.0133 + 0.0167 = 0.03, so the three frames run 0, 1
    // and 1 steps and leave 0.01 s over.
    EXPECT_EQ(count("a.physics"), 2u);
    // Each physics step ticks components, then steps the world.
    auto firstPhysics = std::find(journal.begin(), journal.end(), "a.physics");
    ASSERT_NE(firstPhysics, journal.end());
    EXPECT_EQ(*(firstPhysics + 1), "world.step");
}

TEST_F(LifecycleTest, DisabledComponentGetsNoTicksAndInactiveObjectsNone) {
    SceneObject* bo = nullptr;
    Recorder* a = make("a");
    make("b", &bo);
    frame();
    // Two ways to silence a component: its own flag for a, its object's for b. The clear below
    // drops the disable entries this causes, so an empty journal means that no hook ran.
    a->setEnabled(false);
    bo->setActive(false);
    journal.clear();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(journal.empty());
}

TEST_F(LifecycleTest, FrameTicksFollowCreationOrderEvenAfterReenabling) {
    Recorder* a = make("a");
    make("b");
    frame();
    // Turning a off and on must not move it behind b, as appending to a tick list on each enable
    // would.
    a->setEnabled(false);
    a->setEnabled(true);
    journal.clear();
    frame();
    std::erase_if(journal, [](const std::string& e) { return e.find(".frame") == std::string::npos; });
    EXPECT_EQ(journal, (std::vector<std::string>{"a.frame", "b.frame"}));
}

// The first component is enabled only once the last has left the frame
// ticks: it starts late and must still tick first.
TEST_F(LifecycleTest, LateStarterTicksInCreationOrder) {
    Recorder* a = make("a");
    a->setEnabled(false);
    make("b");
    Recorder* c = make("c");
    frame();
    // Two components tick before this swap and two after it, so their number alone would not show
    // that the order has changed.
    c->setEnabled(false);
    a->setEnabled(true);
    journal.clear();
    frame();
    std::erase_if(journal, [](const std::string& e) { return e.find(".frame") == std::string::npos; });
    EXPECT_EQ(journal, (std::vector<std::string>{"a.frame", "b.frame"}));
}

// Turns itself off as it starts, and counts the ticks it still gets.
class OffAtStart : public Component {
public:
    int ticks = 0;
    void onStart() override { setEnabled(false); }
    void onFrame() override { ++ticks; }
    void onPhysics() override { ++ticks; }
};

TEST_F(LifecycleTest, ComponentDisabledByItsOwnStartNeverTicks) {
    auto* off = engine.scene().createObject("off").addComponent<OffAtStart>();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(off->started());
    EXPECT_EQ(off->ticks, 0);
    off->setEnabled(true);
    frame();
    // At least 1 rather than exactly 1, since the frame may also owe a physics step and ticks
    // counts both kinds.
    EXPECT_GE(off->ticks, 1);
}

TEST_F(LifecycleTest, ChildFollowsParentActivation) {
    SceneObject* parent = nullptr;
    make("p", &parent);
    SceneObject* child = nullptr;
    make("c", &child);
    child->transform().setParent(&parent->transform());
    parent->setActive(false);
    // activeSelf is the object's own switch and stays on; activeInHierarchy also depends on the
    // parent, so it changes without a call on the child.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_EQ(journal.back(), "c.disable");
    parent->setActive(true);
    EXPECT_TRUE(child->activeInHierarchy());
}

TEST_F(LifecycleTest, DestroyEndsAtTheEndOfTheFrameAndRefsSeeIt) {
    SceneObject* o = nullptr;
    Recorder* r = make("a", &o);
    Ref<SceneObject> ref(o);
    Ref<Recorder> cref(r);
    frame();
    // Only marks the object: the next frame frees it, and both refs then turn false instead of
    // dangling. The component was still enabled, so it hears onDisable once as well as onDestroy.
    engine.scene().destroy(*o);
    EXPECT_TRUE(ref);  // still there until the frame's destruction step
    frame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);
    EXPECT_EQ(count("a.destroy"), 1u);
    EXPECT_EQ(count("a.disable"), 1u);
    EXPECT_EQ(engine.scene().objectCount(), 0u);
}

TEST_F(LifecycleTest, LookupsSkipInactiveObjects) {
    SceneObject* a = nullptr;
    SceneObject* b = nullptr;
    make("a", &a);
    make("b", &b);
    a->setTag("Player");
    b->setTag("Player");
    a->setActive(false);
    // Both objects carry the tag and a was made first, so getting b shows that the inactive one
    // was passed over.
    EXPECT_EQ(engine.scene().findWithTag("Player"), b);
    EXPECT_EQ(engine.scene().findByName("a"), nullptr);
    EXPECT_EQ(engine.scene().findByName("b"), b);
    b->getComponent<Recorder>()->setEnabled(false);
    // A disabled component on an active object is still found by type.
    EXPECT_EQ(engine.scene().findComponent<Recorder>(), b->getComponent<Recorder>());
    b->setActive(false);
    EXPECT_EQ(engine.scene().findWithTag("Player"), nullptr);
    EXPECT_EQ(engine.scene().findComponent<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, TimeScaleZeroFreezesScaledTimeAndPhysics) {
    PhysicsProbe probe;
    probe.journal = &journal;
    engine.setPhysics(&probe);
    make("a");
    frame();
    engine.time().setTimeScale(0.0f);
    journal.clear();
    const double t = engine.time().time();
    // Half a second of frames, which at normal speed would owe about 25 steps.
    for (int i = 0; i < 30; ++i) frame();
    engine.setPhysics(nullptr);
    EXPECT_EQ(count("world.step"), 0u);
    EXPECT_EQ(count("a.physics"), 0u);
    EXPECT_EQ(count("a.frame"), 30u);
    EXPECT_EQ(engine.time().time(), t);
    EXPECT_EQ(engine.time().deltaTime(), 0.0f);
    EXPECT_GT(engine.time().unscaledDeltaTime(), 0.0f);
}

TEST(TimeTest, AccumulatorOwesStepsAndCapsCatchUp) {
    Time time;
    time.setPhysicsStep(0.02f);
    int steps = 0;
    for (int i = 0; i < 60; ++i) steps += time.beginFrame(1.0f / 60.0f);
    // 60 frames of 1/60 s make 1 s, and 1 / 0.02 = 50. One frame is shorter than a step, so the
    // remainder has to carry over between frames.
    EXPECT_EQ(steps, 50);
    // A stall is clamped, and never turns into more than the cap of steps.
    EXPECT_LE(time.beginFrame(5.0f), time.maxStepsPerFrame());
    // Unclamped, the 5 s frame would owe 5 / 0.02 = 250 steps.
    EXPECT_LE(time.unscaledDeltaTime(), 1.0f / 3.0f);
}

}  // namespace
}  // namespace wobble

namespace wobble {
namespace {

TEST(TransformTest, WorldPoseThroughParentsMatchesTheMatrices) {
    Engine engine;
    SceneObject& a = engine.scene().createObject("a");
    SceneObject& b = engine.scene().createObject("b");
    SceneObject& c = engine.scene().createObject("c");
    a.transform().setLocalPosition({1, 2, 3});
    a.transform().setLocalEulerAngles({0, 90, 0});
    a.transform().setLocalScale({2, 1, 0.5f});
    b.transform().setParent(&a.transform(), false);
    b.transform().setLocalPosition({1, 0, 2});
    b.transform().setLocalEulerAngles({30, 0, 10});
    c.transform().setParent(&b.transform(), false);
    c.transform().setLocalPosition({0, 1, 0});
    // Yaw 90 turns local +z to world +x and local +x to world -z.
    const glm::vec3 pb = b.transform().position();
    // a's scale turns b's local (1, 0, 2) into (2, 0, 1), the yaw turns that into (1, 0, -2), and
    // adding a's position gives (2, 2, 1). Rotating before scaling would give (5, 2, 2.5) instead.
    EXPECT_NEAR(pb.x, 1 + 2 * 0.5f, 1e-5);
    EXPECT_NEAR(pb.y, 2, 1e-5);
    EXPECT_NEAR(pb.z, 3 - 1 * 2, 1e-5);
    for (SceneObject* o : {&b, &c}) {
        // Column 3 of a glm matrix holds the translation, so position() is checked against a
        // second result; c adds b's rotation under a's uneven scale.
        const glm::vec3 fromMatrix = glm::vec3(o->transform().worldMatrix()[3]);
        const glm::vec3 p = o->transform().position();
        EXPECT_NEAR(glm::distance(fromMatrix, p), 0.0f, 1e-5f) << o->name();
    }
    // Moving to a world point and reading it back agrees through two levels.
    c.transform().setPosition({5, 6, 7});
    EXPECT_NEAR(glm::distance(c.transform().position(), glm::vec3(5, 6, 7)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(a.transform().forward(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace wobble
