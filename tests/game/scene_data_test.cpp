#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/present_module.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/storage/prefs_store.h"
#include "game/game_module.h"

namespace wobble {
namespace {

const std::filesystem::path kData = WOBBLE_DATA_DIR;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The real data as the program loads it: every layer registered, assets and
// templates read, and the run scene built.
class RunSceneData : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = [] {
            registerPhysicsComponents();
            registerPresentComponents();
            registerGameComponents();
            return true;
        }();
        (void)registered;
        engine.setPrefs(prefs);
        engine.random().setSeed(99);
        engine.log().clearCaptured();
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
        physics = std::make_unique<PhysicsWorld>(engine);
        add(loadPhysicsAssets(engine, kData));
        add(loadPresentAssets(engine, kData));
        add(engine.templates().loadDirectory(kData / "templates"));
    }
    void TearDown() override {
        engine.scene().clear();
        physics.reset();
        engine.log().setCapture(false);
        engine.log().clearCaptured();
        engine.log().setEchoToStderr(true);
    }
    void add(std::vector<std::string> more) { errors.insert(errors.end(), more.begin(), more.end()); }

    bool loadRunScene() {
        std::vector<std::string> sceneErrors;
        const bool ok = engine.sceneManager().loadSceneFile(kData / "scenes" / "jelly_gameplay.json", &sceneErrors);
        add(sceneErrors);
        return ok;
    }

    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& l : engine.log().captured())
            if (l.level == LogLevel::Warning) out.push_back(l.text);
        return out;
    }

    static bool hasComponent(const SceneObject& o, const std::string& type) {
        for (const auto& c : o.components())
            if (c->typeName() == type) return true;
        return false;
    }

    static void collect(SceneObject& o, std::vector<SceneObject*>& out) {
        out.push_back(&o);
        for (Transform* child : o.transform().children()) collect(child->object(), out);
    }

    MemoryPrefs prefs;
    Engine engine;
    std::unique_ptr<PhysicsWorld> physics;
    std::vector<std::string> errors;
};

TEST_F(RunSceneData, SceneAndTemplatesLoadWithoutErrors) {
    ASSERT_TRUE(errors.empty()) << joined(errors);
    ASSERT_TRUE(loadRunScene()) << joined(errors);
    EXPECT_TRUE(errors.empty()) << joined(errors);
    EXPECT_EQ(engine.sceneManager().activeSceneName(), "Jelly GamePlay");

    Scene& scene = engine.scene();
    EXPECT_EQ(scene.findAllWithTag("Player").size(), 1u);
    EXPECT_EQ(scene.findAllWithTag("MainCamera").size(), 1u);
    // Only the running ground is there at the start; the rough one waits.
    ASSERT_EQ(scene.findAllWithTag("Ground").size(), 1u);
    EXPECT_EQ(scene.findAllWithTag("Ground").front()->name(), "Ground Slippery");
    SceneObject* jelly = scene.findWithTag("Player");
    ASSERT_NE(jelly, nullptr);
    for (const char* type : {"RigidBody", "MeshCollider", "Player", "LowJump", "Obstacles", "Fracture", "EffectSpawner"})
        EXPECT_TRUE(hasComponent(*jelly, type)) << type;
    EXPECT_TRUE(warnings().empty()) << joined(warnings());
}

// What each template must carry for the contact rules to find it: the tag on
// a part with a collider of the kind the handler listens to, and a way to
// leave play once behind the camera.
TEST_F(RunSceneData, TemplatesCarryTheirContactTagsAndLeavePlay) {
    ASSERT_TRUE(errors.empty()) << joined(errors);
    struct Case {
        const char* tmpl;
        const char* tag;
        bool trigger;
        const char* leaver;
    };
    const Case cases[] = {
        {"Cutter", "Cutter", true, "selfAware"},
        {"Rotating Cutter", "Cutter", true, "selfAware"},
        {"Rotating Cutter", "Slicer", true, "selfAware"},
        {"Grill Blue", "Grill", true, "selfAware"},
        {"Swinger", "Swinger", true, "selfAware"},
        {"Thorn Stick", "Swinger", true, "selfAware"},
        {"Hammer", "Hammer", true, "selfAware"},
        {"Hammer", "Handle", true, "selfAware"},
        {"Roller", "Roller", true, "selfAware"},
        {"Pie", "Pie", true, "selfAware"},
        {"Couch", "Couch", true, "selfAware"},
        {"Lollipop", "Lollipop", false, "selfAware"},
        {"Fist", "Fist", false, "selfAware"},
        {"Candy Ball", "Candy", false, "coinsDespawn"},
        {"Lane Coins 22", "Coin", true, "coinsDespawn"},
        {"Lane Coins 10", "Coin", true, "coinsDespawn"},
        {"Jump Coins", "Coin", true, "coinsDespawn"},
        {"Lead-In Coins", "Coin", true, "coinsDespawn"},
        {"Lead-In Jellies", "Jelly", true, "coinsDespawn"},
        {"Jelly Pickup", "Jelly", true, "coinsDespawn"},
        {"Magnet Pickup", "Magnet", true, "coinsDespawn"},
        {"Jetpack Pickup", "Jetpack", true, "coinsDespawn"},
    };
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tmpl) + " / " + c.tag);
        auto t = engine.templates().find(c.tmpl);
        ASSERT_TRUE(t && *t);
        Ref<SceneObject> root = engine.scene().instantiate(*t, glm::vec3(0.0f, 0.0f, z += 20.0f));
        ASSERT_TRUE(root);
        EXPECT_TRUE(hasComponent(*root, c.leaver));
        std::vector<SceneObject*> all;
        collect(*root, all);
        int tagged = 0;
        for (SceneObject* o : all) {
            if (o->tag() != c.tag) continue;
            ++tagged;
            const auto colliders = o->getComponents<Collider>();
            ASSERT_FALSE(colliders.empty()) << o->name() << " has the tag but nothing to touch";
            for (const Collider* col : colliders) EXPECT_EQ(col->isTrigger(), c.trigger) << o->name();
        }
        EXPECT_GT(tagged, 0);
    }
    EXPECT_TRUE(warnings().empty()) << joined(warnings());
}

// The scene wakes up and plays: the count-in releases the jelly, the lane
// generator lays obstacles from the mix ahead of it, and nothing complains.
TEST_F(RunSceneData, RunStartsAndTheRoadFillsAhead) {
    ASSERT_TRUE(errors.empty()) << joined(errors);
    ASSERT_TRUE(loadRunScene()) << joined(errors);
    Scene& scene = engine.scene();
    SceneObject* jelly = scene.findWithTag("Player");
    ASSERT_NE(jelly, nullptr);
    const float startZ = jelly->transform().position().z;

    for (int i = 0; i < 60 * 2; ++i) engine.frame(1.0f / 60.0f);
    EXPECT_NEAR(jelly->transform().position().z, startZ, 0.05f) << "the jelly moved during the count-in";

    for (int i = 0; i < 60 * 3; ++i) engine.frame(1.0f / 60.0f);
    ASSERT_TRUE(jelly->activeInHierarchy());
    EXPECT_GT(jelly->transform().position().z, startZ + 5.0f);
    // Resting on the road surface (y = 0) rather than sinking or floating.
    EXPECT_NEAR(jelly->transform().position().y, 0.5f, 0.15f);

    int hazardsAhead = 0;
    for (const char* tag : {"Cutter", "Hammer", "Grill", "Swinger"})
        for (SceneObject* o : scene.findAllWithTag(tag))
            hazardsAhead += o->transform().position().z > jelly->transform().position().z;
    EXPECT_GE(hazardsAhead, 3);
    EXPECT_FALSE(scene.findAllWithTag("Coin").empty());
    EXPECT_TRUE(warnings().empty()) << joined(warnings());
}

}  // namespace
}  // namespace wobble
