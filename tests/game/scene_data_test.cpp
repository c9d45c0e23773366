#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_module.h"
#include "engine/present/animation.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/present_module.h"
#include "engine/present/render.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/storage/prefs_store.h"
#include "game/game_module.h"
#include "game/economy/counters.h"
#include "game/game_data.h"
#include "game/player/obstacles.h"
#include "game/player/player.h"
#include "game/player/swipe.h"
#include "game/run/clock.h"
#include "game/run/game_manager.h"
#include "game/track/generator.h"
#include "game/track/tile_manager.h"
#include "game/ui/overlays.h"
#include "game/ui/sound_settings.h"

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
        engine.setPrefs(prefs);
        engine.random().setSeed(99);
        engine.log().clearCaptured();
        engine.log().setCapture(true);
        engine.log().setEchoToStderr(false);
        physics = std::make_unique<PhysicsWorld>(engine);
        add(loadGameData(engine, kData));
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

    static int indexOf(const SceneObject& o, const std::string& type) {
        for (size_t i = 0; i < o.components().size(); ++i)
            if (o.components()[i]->typeName() == type) return static_cast<int>(i);
        return -1;
    }

    // All components of a type in the scene, inactive objects included.
    template <class T>
    std::vector<T*> everywhere() {
        std::vector<T*> out;
        for (const auto& o : engine.scene().objects())
            for (T* c : o->getComponents<T>()) out.push_back(c);
        return out;
    }

    // Whether a component of the object (of the named type, or any when the
    // name is empty) registers the operation.
    static bool answers(const SceneObject& o, const std::string& component, const std::string& operation) {
        for (const auto& c : o.components()) {
            if (!component.empty() && c->typeName() != component) continue;
            const ComponentType* type = ComponentRegistry::global().findByName(c->typeName());
            if (type && type->findOperation(operation)) return true;
        }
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
    // The start pad and the running ground are there at the start; the
    // rough one waits.
    std::set<std::string> grounds;
    for (const SceneObject* g : scene.findAllWithTag("Ground")) grounds.insert(g->name());
    EXPECT_EQ(grounds, (std::set<std::string>{"Ground Slippery", "Ground Start"}));
    SceneObject* jelly = scene.findWithTag("Player");
    ASSERT_NE(jelly, nullptr);
    for (const char* type : {"RigidBody", "MeshCollider", "Player", "LowJump", "Obstacles", "Fracture", "EffectSpawner"})
        EXPECT_TRUE(hasComponent(*jelly, type)) << type;
    // A broken jelly drops the rest of that step's contacts, so the blows
    // are handled before the fracture can take the jelly away.
    EXPECT_LT(indexOf(*jelly, "Player"), indexOf(*jelly, "Obstacles"));
    EXPECT_LT(indexOf(*jelly, "Obstacles"), indexOf(*jelly, "Fracture"));
    // The slicer's own rule decides whether the jelly survives it.
    const auto& tags = jelly->getComponent<Fracture>()->breakTags;
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()), (std::set<std::string>{"Cutter", "Swinger", "Grill"}));

    // Found by type by the components that need them: exactly one each.
    EXPECT_EQ(everywhere<GameManager>().size(), 1u);
    EXPECT_EQ(everywhere<Clock>().size(), 1u);
    EXPECT_EQ(everywhere<CoinsSystem>().size(), 1u);
    EXPECT_EQ(everywhere<SoundSettings>().size(), 1u);
    EXPECT_EQ(everywhere<Swipe>().size(), 1u);
    EXPECT_EQ(everywhere<Generator>().size(), 1u);
    EXPECT_EQ(everywhere<EventSystem>().size(), 1u);

    // The revive countdown's range holds the 7 s it starts from.
    for (const CountDown* c : everywhere<CountDown>()) {
        ASSERT_TRUE(c->countDown);
        EXPECT_LE(c->countDown->minValue, 0.0f);
        EXPECT_GE(c->countDown->maxValue, GameManager::kReviveSeconds);
    }
    EXPECT_EQ(everywhere<CountDown>().size(), 1u);
    EXPECT_TRUE(warnings().empty()) << joined(warnings());
}

// Every effect of the contact rules plays its own clip through the scene's
// sound settings, which own an effect source at entry 1, a looping music
// source and the ten-step indicators of both volumes.
TEST_F(RunSceneData, EffectClipsPlayThroughTheSoundSettings) {
    ASSERT_TRUE(loadRunScene()) << joined(errors);
    SoundSettings* sound = engine.scene().findComponent<SoundSettings>();
    ASSERT_NE(sound, nullptr);
    ASSERT_GT(sound->sources.size(), SoundSettings::kEffectSource);
    for (const auto& s : sound->sources) EXPECT_TRUE(s);
    ASSERT_TRUE(sound->music);
    ASSERT_TRUE(sound->music->clip);
    EXPECT_EQ(sound->music->clip->name, "music");
    EXPECT_TRUE(sound->music->loop && sound->music->playOnStart && sound->music->music);
    for (const auto* row : {&sound->thingies, &sound->sfxThingies}) {
        ASSERT_EQ(row->size(), static_cast<size_t>(SoundSettings::kIndicators));
        std::set<const SceneObject*> distinct;
        for (const auto& o : *row) distinct.insert(o.get());
        EXPECT_EQ(distinct.size(), row->size()) << "an indicator is missing or shared";
        EXPECT_EQ(distinct.count(nullptr), 0u);
    }

    SceneObject* jelly = engine.scene().findWithTag("Player");
    ASSERT_NE(jelly, nullptr);
    const Player& player = *jelly->getComponent<Player>();
    const Obstacles& obstacles = *jelly->getComponent<Obstacles>();
    EXPECT_EQ(player.soundEffects.get(), sound);
    EXPECT_EQ(obstacles.soundEffects.get(), sound);
    const struct {
        const char* field;
        const std::shared_ptr<AudioClip>& clip;
        const char* name;
    } clips[] = {
        {"coinPickUp", player.coinPickUp, "coin"},       {"jellyPickup", player.jellyPickup, "jelly"},
        {"swapLanes", player.swapLanes, "laneChange"},   {"jumpFX", player.jumpFX, "jump"},
        {"hammerSquash", player.hammerSquash, "squash"}, {"slice", player.slice, "slice"},
        {"pieSplash", player.pieSplash, "pieSplash"},    {"Obstacles.hammer", obstacles.hammer, "blow"},
        {"cannonBallHit", obstacles.cannonBallHit, "cannonBallHit"},
    };
    for (const auto& c : clips) {
        ASSERT_TRUE(c.clip) << c.field << " has no clip";
        EXPECT_EQ(c.clip->name, c.name) << c.field;
        EXPECT_GT(c.clip->length(), 0.0f) << c.field;
    }
    EXPECT_TRUE(warnings().empty()) << joined(warnings());
}

// Buttons and animation events are bound to operations by name; a name
// that no component on the target answers to would only show up as a
// warning when pressed or played. The screens on top of the run also pass
// no press through to the run's own buttons.
TEST_F(RunSceneData, EveryButtonAndAnimationEventReachesAnOperation) {
    ASSERT_TRUE(loadRunScene()) << joined(errors);
    // Operations of components that are not built yet.
    const std::set<std::string> notBuiltYet = {"GameManager.Revive", "Revive.setfalse"};
    int bound = 0;
    for (const Button* b : everywhere<Button>()) {
        std::vector<ButtonCall> calls;
        if (b->target || !b->operation.empty()) calls.push_back({b->target, b->component, b->operation, b->targetTag});
        calls.insert(calls.end(), b->calls.begin(), b->calls.end());
        for (const ButtonCall& c : calls) {
            SCOPED_TRACE(b->object().name() + ": " + c.component + "." + c.operation);
            ASSERT_TRUE(c.target);
            ++bound;
            if (notBuiltYet.count(c.component + "." + c.operation)) continue;
            if (c.component.empty() && (c.operation == "activate" || c.operation == "deactivate")) continue;
            EXPECT_TRUE(answers(*c.target, c.component, c.operation));
        }
    }
    EXPECT_GT(bound, 10);

    int events = 0;
    for (const Animator* a : everywhere<Animator>()) {
        ASSERT_TRUE(a->controller) << a->object().name();
        for (const AnimationClip& clip : a->controller->clips)
            for (const AnimationEvent& e : clip.events) {
                SCOPED_TRACE(a->object().name() + " / " + clip.name + ": " + e.component + "." + e.operation);
                ++events;
                if (notBuiltYet.count(e.component + "." + e.operation)) continue;
                const SceneObject* holder = e.path.empty() ? &a->object() : a->object().findChild(e.path);
                ASSERT_NE(holder, nullptr);
                EXPECT_TRUE(answers(*holder, e.component, e.operation));
            }
    }
    EXPECT_GT(events, 5);

    // Each pie splat clears its own blur: the Blur points at the animator on
    // its object, and the player sets the bool on five different splats.
    const Player& player = *engine.scene().findComponent<Player>();
    std::set<const Animator*> splats;
    for (const auto* ref : {&player.blur, &player.one, &player.two, &player.three, &player.four}) {
        ASSERT_TRUE(*ref);
        splats.insert(ref->get());
        const Blur* blur = (*ref)->object().getComponent<Blur>();
        ASSERT_NE(blur, nullptr) << (*ref)->object().name();
        EXPECT_EQ(blur->blur.get(), ref->get());
    }
    EXPECT_EQ(splats.size(), 5u);
    EXPECT_EQ(everywhere<Blur>().size(), 5u);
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

    // The start line took the start pad away, leaving the ground that
    // follows the jelly, and the tiles reach well past what the camera shows.
    const auto grounds = scene.findAllWithTag("Ground");
    ASSERT_EQ(grounds.size(), 1u);
    EXPECT_EQ(grounds.front()->name(), "Ground Slippery");
    const auto* tiles = scene.findComponent<TileManager>();
    ASSERT_NE(tiles, nullptr);
    EXPECT_GE(tiles->zSpawn - jelly->transform().position().z, 140.0f);
    EXPECT_TRUE(warnings().empty()) << joined(warnings());
}

// Tiles are scenery: nothing in them can be touched (the jelly stands on the
// ground that follows it), each leaves play behind the camera, and each has
// something beside the road on both sides.
TEST_F(RunSceneData, TileSetsAreUntouchableSceneryOnBothSides) {
    ASSERT_TRUE(errors.empty()) << joined(errors);
    ASSERT_TRUE(loadRunScene()) << joined(errors);
    const auto* manager = engine.scene().findComponent<TileManager>();
    ASSERT_NE(manager, nullptr);
    for (const auto* set : {&manager->tileTemplates, &manager->lollipops, &manager->houses}) {
        ASSERT_FALSE(set->empty());
        for (const Template& t : *set) {
            SCOPED_TRACE(t.name());
            Ref<SceneObject> root = engine.scene().instantiate(t, glm::vec3(0.0f, 0.0f, 5000.0f));
            ASSERT_TRUE(root);
            EXPECT_TRUE(hasComponent(*root, "selfAware"));
            std::vector<SceneObject*> all;
            collect(*root, all);
            bool left = false, right = false;
            for (SceneObject* o : all) {
                EXPECT_TRUE(o->getComponents<Collider>().empty()) << o->name();
                const auto* mesh = o->getComponent<MeshRenderer>();
                if (!mesh || mesh->mesh == "plane") continue;
                // Every copy of a row stays on its own tile, or rows would
                // overlap at the joints.
                for (int32_t i = 0; i < mesh->copies(); ++i) {
                    const glm::vec3 p(mesh->copyMatrix(i)[3]);
                    EXPECT_GE(p.z, 5000.0f - 0.01f) << o->name() << " copy " << i;
                    EXPECT_LE(p.z, 5000.0f + manager->tileLength + 0.01f) << o->name() << " copy " << i;
                    left = left || p.x < -3.5f;
                    right = right || p.x > 3.5f;
                }
            }
            EXPECT_TRUE(left && right);
        }
    }
}

}  // namespace
}  // namespace wobble
