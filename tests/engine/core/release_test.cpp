#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/scene/registry.h"

namespace wobble {
namespace {

// Counts the hooks it hears after its object left play.
class Tally : public Component {
public:
    int frames = 0;
    int destroys = 0;
    void onFrame() override { ++frames; }
    void onDestroy() override { ++destroys; }
};

// Refers to parts of a tree through fields scene data may set, as a launcher
// refers to its muzzle; `hidden` is a plain member no scene data reaches.
class Linker : public Component {
public:
    Ref<SceneObject> part;
    std::vector<Ref<Component>> parts;
    Ref<SceneObject> hidden;
    static void describe(Fields<Linker>& f) {
        f.field("part", &Linker::part);
        f.field("parts", &Linker::parts);
    }
};

struct ReleaseTest : ::testing::Test {
    Engine engine;
    Scene& scene = engine.scene();

    // A root with a child, each with a component, taken out of play.
    SceneObject& leftBehind(const std::string& name) {
        SceneObject& root = scene.createObject(name);
        root.addComponent<Tally>();
        SceneObject& child = scene.createObject(name + " child");
        child.addComponent<Tally>();
        child.transform().setParent(&root.transform());
        frame();
        root.setActive(false);
        return root;
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(1.0f / 60.0f);
    }
};

TEST_F(ReleaseTest, AnUnreferencedInactiveRootIsFreedWithEverythingUnderIt) {
    SceneObject& root = leftBehind("prop");
    std::weak_ptr<Liveness> rootLife = root.liveness();
    std::weak_ptr<Liveness> childLife = root.transform().child(0)->object().liveness();
    const size_t before = scene.objectCount();
    scene.release(root);
    frame();
    EXPECT_TRUE(rootLife.expired());
    EXPECT_TRUE(childLife.expired());
    EXPECT_EQ(scene.objectCount(), before - 2);
    EXPECT_EQ(scene.releasedCount(), 1u);
    // Frames, lookups and a scene unload after it: under ASan any touch of
    // the freed objects fails here.
    frame(3);
    EXPECT_EQ(scene.findByName("prop"), nullptr);
    scene.unloadNonPersistent();
    EXPECT_EQ(scene.objectCount(), 0u);
}

TEST_F(ReleaseTest, WaitsWhileAnyRefCouldTellAndFreesOnceNoneIsLeft) {
    enum Holder { Root, Child, ChildComponent };
    for (Holder h : {Root, Child, ChildComponent}) {
        SCOPED_TRACE(static_cast<int>(h));
        SceneObject& root = leftBehind("prop");
        SceneObject& child = root.transform().child(0)->object();
        std::weak_ptr<Liveness> life = root.liveness();
        Ref<SceneObject> toObject = h == Root ? Ref<SceneObject>(root) : h == Child ? Ref<SceneObject>(child) : nullptr;
        Ref<Tally> toComponent = h == ChildComponent ? Ref<Tally>(child.getComponent<Tally>()) : nullptr;
        scene.release(root);
        frame(20);
        EXPECT_FALSE(life.expired());
        EXPECT_TRUE(toObject || toComponent) << "a Ref saw its target go";
        EXPECT_EQ(scene.releaseWaitingCount(), 1u);
        toObject.reset();
        toComponent.reset();
        frame(2);
        EXPECT_TRUE(life.expired());
        EXPECT_EQ(scene.releaseWaitingCount(), 0u);
    }
}

// A tree's own references to its parts cannot tell it is gone, so they do
// not keep it: otherwise every prop that wires its children together would
// stay in the scene for the rest of the run. A reference from outside the
// tree, or one the engine cannot see, still does.
TEST_F(ReleaseTest, ReferencesATreeHoldsToItselfDoNotKeepIt) {
    registerComponent<Linker>("ReleaseTestLinker");
    enum Wiring { Inside, FromOtherTree, HiddenInside };
    for (Wiring w : {Inside, FromOtherTree, HiddenInside}) {
        SCOPED_TRACE(static_cast<int>(w));
        SceneObject& root = leftBehind("prop");
        SceneObject& child = root.transform().child(0)->object();
        SceneObject& other = scene.createObject("other");
        Linker* inRoot = root.addComponent<Linker>();
        Linker* inChild = child.addComponent<Linker>();
        Linker* outside = other.addComponent<Linker>();
        std::weak_ptr<Liveness> life = root.liveness();
        if (w == Inside) {
            inRoot->part = child;
            inRoot->parts = {Ref<Component>(child.getComponent<Tally>()), Ref<Component>(inChild)};
            inChild->part = root;
            inChild->parts = {Ref<Component>(root.getComponent<Tally>())};
        } else if (w == FromOtherTree) {
            inRoot->part = child;
            outside->parts = {Ref<Component>(inChild)};
        } else {
            inRoot->hidden = child;
        }
        scene.release(root);
        frame(20);
        EXPECT_EQ(life.expired(), w == Inside);
        EXPECT_EQ(scene.releaseWaitingCount(), w == Inside ? 0u : 1u);
        outside->parts.clear();
        if (w == HiddenInside) inRoot->hidden.reset();
        frame(2);
        EXPECT_TRUE(life.expired());
        scene.destroy(other);
        frame();
    }
}

// Reference fields are asked of the types once per type; a type registered
// after the scene looked at a tree must still have its fields seen.
class LateLinker : public Component {
public:
    Ref<SceneObject> part;
    static void describe(Fields<LateLinker>& f) { f.field("part", &LateLinker::part); }
};

TEST_F(ReleaseTest, ATypeRegisteredWhileATreeWaitsHasItsFieldsSeen) {
    SceneObject& root = leftBehind("prop");
    std::weak_ptr<Liveness> life = root.liveness();
    root.addComponent<LateLinker>()->part = root.transform().child(0)->object();
    scene.release(root);
    frame(3);
    EXPECT_EQ(scene.releaseWaitingCount(), 1u) << "unregistered, its reference looks like any other";
    registerComponent<LateLinker>("ReleaseTestLateLinker");
    frame(2);
    EXPECT_TRUE(life.expired());
}

// A tree found held is looked at again cheaply while nothing about it has
// changed; a change to what is in it must count at once, even when the
// share that held it is still taken.
TEST_F(ReleaseTest, AWaitingTreeThatChangesIsJudgedAsItIsNow) {
    registerComponent<Linker>("ReleaseTestLinker");
    enum Change { ChildMovedOut, ReferenceMovedInside };
    for (Change change : {ChildMovedOut, ReferenceMovedInside}) {
        SCOPED_TRACE(static_cast<int>(change));
        SceneObject& root = leftBehind("prop");
        SceneObject& child = root.transform().child(0)->object();
        std::weak_ptr<Liveness> life = root.liveness();
        Ref<SceneObject> holder(child);
        scene.release(root);
        frame(10);
        ASSERT_EQ(scene.releaseWaitingCount(), 1u);
        if (change == ChildMovedOut) {
            child.transform().setParent(nullptr);
        } else {
            // The child's share stays taken, now by the tree's own field.
            root.addComponent<Linker>()->part = child;
            holder.reset();
        }
        frame(2);
        EXPECT_TRUE(life.expired());
        EXPECT_EQ(scene.releaseWaitingCount(), 0u);
        if (holder) scene.destroy(*holder);
        frame();
    }
}

TEST_F(ReleaseTest, OnlyInactiveNonPersistentRootsAreReleased) {
    SceneObject& active = scene.createObject("active");
    SceneObject& kept = leftBehind("kept");
    scene.dontDestroyOnLoad(kept);
    SceneObject& parent = scene.createObject("parent");
    SceneObject& child = scene.createObject("child");
    child.transform().setParent(&parent.transform());
    child.setActive(false);
    SceneObject& back = leftBehind("back");
    const size_t before = scene.objectCount();
    for (SceneObject* o : {&active, &kept, &child, &back}) scene.release(*o);
    // Brought back into play before the end of the frame: not released.
    back.setActive(true);
    frame(3);
    EXPECT_EQ(scene.objectCount(), before);
    EXPECT_EQ(scene.releaseWaitingCount(), 0u);
    EXPECT_TRUE(back.activeInHierarchy());
    EXPECT_EQ(back.getComponent<Tally>()->destroys, 0);
}

TEST_F(ReleaseTest, ReleasedComponentsHearOnlyOnDestroy) {
    SceneObject& root = leftBehind("prop");
    Tally* t = root.getComponent<Tally>();
    const int framesBefore = t->frames;
    std::vector<int> heard;
    // Read in onDestroy, before the object is freed.
    struct Spy : Component {
        std::vector<int>* out = nullptr;
        Tally* t = nullptr;
        void onDestroy() override { out->push_back(t->frames); }
    };
    Spy* spy = root.addComponent<Spy>();
    spy->out = &heard;
    spy->t = t;
    scene.release(root);
    frame();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], framesBefore) << "a released object ticked after it left play";
}

TEST_F(ReleaseTest, SwitchedOffNothingIsReleased) {
    scene.setReleaseEnabled(false);
    SceneObject& root = leftBehind("prop");
    std::weak_ptr<Liveness> life = root.liveness();
    scene.release(root);
    frame(3);
    EXPECT_FALSE(life.expired());
    EXPECT_EQ(scene.releasedCount(), 0u);
}

}  // namespace
}  // namespace wobble
