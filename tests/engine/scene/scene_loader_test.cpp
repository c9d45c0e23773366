/*
 * Checks that JSON scenes and templates turn into live objects, and that bad input is reported by
 * file and path without disturbing the current scene. Each test writes its files into a temporary
 * folder, loads them through the scene manager or template library, and then inspects the engine's
 * scene. Small components cover the field kinds, lookups made during creation, and loads asked for
 * from inside a frame. Component types and assets are registered before loading, because the files
 * refer to them by name.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"

namespace wobble {
namespace {

// A minimal asset type. Components hold it by shared pointer and scene files name it by the key it
// was added under.
struct Tint {
    std::string name;
};

// Has one field for each kind of value the loader can bind: numbers, boolean, string, vectors, a
// list, references to an object and to a component, a template and an asset.
class Mover : public Component {
public:
    float speed = 1.0f;
    int32_t lanes = 0;
    bool flag = false;
    std::string label;
    glm::vec3 offset{0.0f};
    glm::vec4 colour{0.0f};
    std::vector<float> steps;
    Ref<SceneObject> target;
    Ref<Mover> buddy;
    Template spawn;
    std::shared_ptr<Tint> tint;
    int32_t pokes = 0;
    // What the references looked like when onCreate ran.
    bool targetBoundAtCreate = false;

    void poke() { ++pokes; }
    void onCreate() override { targetBoundAtCreate = static_cast<bool>(target); }

    // These strings are the only keys accepted under "fields"; another key is an error. The pokes
    // counter and targetBoundAtCreate are left out, so they are changed by code alone.
    static void describe(Fields<Mover>& f) {
        f.field("speed", &Mover::speed);
        f.field("lanes", &Mover::lanes);
        f.field("flag", &Mover::flag);
        f.field("label", &Mover::label);
        f.field("offset", &Mover::offset);
        f.field("colour", &Mover::colour);
        f.field("steps", &Mover::steps);
        f.field("target", &Mover::target);
        f.field("buddy", &Mover::buddy);
        f.field("spawn", &Mover::spawn);
        f.field("tint", &Mover::tint);
        f.operation("poke", &Mover::poke);
    }
};

class Marker : public Component {};

// Looks around while it is created, as game components do.
class Seeker : public Component {
public:
    bool foundMarker = false;
    bool foundPlayer = false;
    int steps = 0;
    // The increment stands before the first wait, so starting the sequence already counts one step
    // and each later frame adds another.
    Sequence count() {
        for (;;) {
            ++steps;
            co_await nextFrame();
        }
    }
    void onCreate() override {
        foundMarker = scene().findComponent<Marker>() != nullptr;
        foundPlayer = scene().findWithTag("Player") != nullptr;
        startSequence(count());
    }
};

// Every test gets a fresh engine and its own folder, so no scene, registered name or file carries
// over between tests.
struct SceneLoaderTest : ::testing::Test {
    Engine engine;
    std::filesystem::path dir;

    void SetUp() override {
        registerComponent<Mover>("Mover");
        registerComponent<Marker>("Marker");
        registerComponent<Seeker>("Seeker");
        // The asset must exist before a scene naming "Red" is loaded, since an unknown asset name
        // makes the load fail.
        engine.assets().add<Tint>("Red", std::make_shared<Tint>(Tint{"Red"}));
        dir = uniqueTempPath("wobble_scene", "");
        std::filesystem::create_directories(dir);
        // Many tests provoke load errors on purpose, so the log is kept off stderr while they run
        // and switched back on in TearDown().
        engine.log().setEchoToStderr(false);
    }
    void TearDown() override {
        engine.log().setEchoToStderr(true);
        std::filesystem::remove_all(dir);
    }
    // Writes the text and returns the full path. An existing file is overwritten, which lets a
    // loop reuse one name. A subfolder in the name must already exist, as the stream does not
    // create folders.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        auto p = dir / name;
        std::ofstream(p) << text;
        return p;
    }
};

// The hero refers to "@cam" and "@other", which come later in the file, so references can only be
// bound once all objects are known. Pebble is just a template here and adds no object to the
// loaded scene.
const char* kGoodScene = R"({
  "name": "Test Scene",
  "templates": {
    "Pebble": {"name": "Pebble", "tag": "Coin", "components": [{"type": "Marker"}],
               "children": [{"name": "Shine"}]}
  },
  "objects": [
    {"id": "hero", "name": "Hero", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Mover", "fields": {
        "speed": 2.5, "lanes": 2, "flag": true, "label": "hi", "offset": [0, 1, 0],
        "colour": "#FF000080", "steps": [1, 2, 3], "target": "@cam", "buddy": "@other",
        "spawn": "Pebble", "tint": "Red"}}],
     "children": [{"name": "Hat", "position": [0, 1, 0]}]},
    {"id": "cam", "name": "Camera", "tag": "MainCamera"},
    {"id": "other", "name": "Other", "active": false, "components": [{"type": "Mover", "enabled": false}]}
  ]
})";

TEST_F(SceneLoaderTest, GoodFileBuildsObjectsAndBindsEveryFieldKind) {
    std::vector<std::string> errors;
    // The message is evaluated only when the assertion fails, so errors[0] is not touched when the
    // list is empty after a good load.
    ASSERT_TRUE(engine.sceneManager().loadSceneFile(write("good.json", kGoodScene), &errors)) << errors[0];
    EXPECT_EQ(engine.sceneManager().activeSceneName(), "Test Scene");
    SceneObject* hero = engine.scene().findWithTag("Player");
    ASSERT_NE(hero, nullptr);
    auto* m = hero->getComponent<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->speed, 2.5f);
    EXPECT_EQ(m->lanes, 2);
    EXPECT_TRUE(m->flag);
    EXPECT_EQ(m->label, "hi");
    EXPECT_EQ(m->offset, glm::vec3(0, 1, 0));
    // The last two hex digits are alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(m->colour.w, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(m->steps, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(m->target.get(), engine.scene().findWithTag("MainCamera"));
    // The reference is to the Mover on the named object, and it binds even though that object is
    // inactive and the component disabled.
    ASSERT_TRUE(m->buddy);
    EXPECT_FALSE(m->buddy->enabled());
    EXPECT_FALSE(m->buddy->object().activeSelf());
    EXPECT_TRUE(m->targetBoundAtCreate);
    ASSERT_TRUE(m->tint);
    EXPECT_EQ(m->tint->name, "Red");
    EXPECT_NEAR(hero->transform().eulerAngles().y, 90.0f, 1e-3);
    SceneObject* hat = hero->findChild("Hat");
    ASSERT_NE(hat, nullptr);
    // The hat sits 1 above a hero at height 2, so its world height is 3. The hero's turn about the
    // y axis does not move it.
    EXPECT_NEAR(hat->transform().position().y, 3.0f, 1e-5);

    ASSERT_TRUE(m->spawn);
    // The template field can be used to spawn at once. The position passed in places the root, and
    // tag, child and component come from the template.
    Ref<SceneObject> pebble = engine.scene().instantiate(m->spawn, {0, 0, 40});
    ASSERT_TRUE(pebble);
    EXPECT_EQ(pebble->tag(), "Coin");
    EXPECT_EQ(pebble->transform().position(), glm::vec3(0, 0, 40));
    EXPECT_NE(pebble->findChild("Shine"), nullptr);
    EXPECT_NE(pebble->getComponent<Marker>(), nullptr);

    EXPECT_TRUE(m->callOperation("poke"));
    EXPECT_EQ(m->pokes, 1);
    EXPECT_FALSE(m->callOperation("nothing"));
}

// The seeker comes first in the file yet has to find objects listed after it, so every object and
// component is built before the first onCreate runs.
TEST_F(SceneLoaderTest, OnCreateDuringALoadSeesTheWholeSceneAndCanStartSequences) {
    const char* text = R"({"objects": [
        {"name": "S", "components": [{"type": "Seeker"}]},
        {"name": "P", "tag": "Player", "components": [{"type": "Marker"}]}]})";
    ASSERT_TRUE(engine.sceneManager().loadSceneFile(write("seek.json", text)));
    auto* seeker = engine.scene().findComponent<Seeker>();
    ASSERT_NE(seeker, nullptr);
    EXPECT_TRUE(seeker->foundMarker);
    EXPECT_TRUE(seeker->foundPlayer);
    // The first step ran during the load itself, without a frame. The frame below adds the second.
    EXPECT_EQ(seeker->steps, 1);
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(seeker->steps, 2);
}

// Loads another scene from its own tick, as a restart button does.
class Reloader : public Component {
public:
    // Static because the loader creates the component, leaving the test no instance to configure
    // beforehand. Both reloaders share it, and it must be set before the first frame.
    static inline std::string target;
    void onFrame() override { engine().sceneManager().loadSceneNow(target); }
};

TEST_F(SceneLoaderTest, ALoadAskedFromATickHappensAtTheEndOfTheFrame) {
    registerComponent<Reloader>("Reloader");
    engine.sceneManager().registerScene("Test Scene", write("good.json", kGoodScene));
    const char* text = R"({"name": "Start", "objects": [
        {"name": "R1", "components": [{"type": "Reloader"}]},
        {"name": "R2", "components": [{"type": "Reloader"}, {"type": "Marker"}]}]})";
    ASSERT_TRUE(engine.sceneManager().loadSceneFile(write("start.json", text)));
    Reloader::target = "Test Scene";
    // A Ref turns empty when its object is destroyed, so it can be tested after the scene change,
    // where a raw pointer would dangle.
    Ref<SceneObject> r2(engine.scene().findByName("R2"));
    // Swapping scenes in the middle of a tick would destroy the component that is running and the
    // second reloader before its turn. The request is therefore held until the ticks are over.
    engine.frame(1.0f / 60.0f);  // both reloaders tick; the objects stay until the frame ends
    EXPECT_FALSE(r2);
    EXPECT_EQ(engine.sceneManager().activeSceneName(), "Test Scene");
    EXPECT_NE(engine.scene().findWithTag("Player"), nullptr);
}

// Holds the text of the "objects" array and the part of the error that follows the file name.
struct BadCase {
    const char* label;
    const char* objects;
    const char* message;
};

// Paths count array entries from 0 and go down through children, so the flag of the first object's
// first child is /objects/0/children/0/active. A component reference to an existing object without
// that component is also reported as dangling, as with "@x2".
TEST_F(SceneLoaderTest, EachErrorNamesFileAndPathAndNothingIsCreated) {
    const BadCase cases[] = {
        {"unknown type", R"([{"name": "a", "components": [{"type": "Nope"}]}])",
         "/objects/0/components/0/type: unknown component type 'Nope'"},
        {"unknown field", R"([{"name": "a", "components": [{"type": "Mover", "fields": {"sped": 1}}]}])",
         "/objects/0/components/0/fields/sped: unknown field 'sped' of Mover"},
        {"unknown component key", R"([{"name": "a", "components": [{"type": "Mover", "feilds": {"speed": 2}}]}])",
         "/objects/0/components/0/feilds: unknown key 'feilds'"},
        {"unknown object key", R"([{"name": "a", "posiiton": [1, 2, 3]}])", "/objects/0/posiiton: unknown key 'posiiton'"},
        {"wrong type", R"([{"name": "a"}, {"name": "b", "components": [{"type": "Mover", "fields": {"speed": "x"}}]}])",
         "/objects/1/components/0/fields/speed: expected a number"},
        {"integer", R"([{"name": "a", "components": [{"type": "Mover", "fields": {"lanes": 1.5}}]}])",
         "/objects/0/components/0/fields/lanes: expected an integer"},
        {"dangling ref", R"([{"name": "a", "components": [{"type": "Mover", "fields": {"target": "@ghost"}}]}])",
         "/objects/0/components/0/fields/target: dangling reference '@ghost'"},
        {"ref to wrong component", R"([{"id": "x", "name": "a", "components": [{"type": "Mover", "fields": {"buddy": "@x2"}}]}, {"id": "x2"}])",
         "/objects/0/components/0/fields/buddy: dangling reference '@x2'"},
        {"unknown template", R"([{"name": "a", "components": [{"type": "Mover", "fields": {"spawn": "Nothing"}}]}])",
         "/objects/0/components/0/fields/spawn: unknown template 'Nothing'"},
        {"unknown asset", R"([{"name": "a", "components": [{"type": "Mover", "fields": {"tint": "Blue"}}]}])",
         "/objects/0/components/0/fields/tint: unknown asset 'Blue'"},
        {"vector size", R"([{"name": "a", "position": [1, 2]}])", "/objects/0/position: expected an array of 3 numbers"},
        {"child error", R"([{"name": "a", "children": [{"name": "b", "active": 3}]}])",
         "/objects/0/children/0/active: expected a boolean"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"name": "Bad", "objects": )") + c.objects + "}";
        const auto file = write("bad.json", text);
        std::vector<std::string> errors;
        EXPECT_FALSE(engine.sceneManager().loadSceneFile(file, &errors)) << c.label;
        // This must stop the test when the list is empty, because the next checks read its first
        // entry.
        ASSERT_FALSE(errors.empty()) << c.label;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file name.
        EXPECT_EQ(errors[0].rfind(file.string() + ": ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.label << ": " << errors[0];
        // The count stays zero through all cases, so a file is checked as a whole before the first
        // object is made, even when the fault sits in its second object.
        EXPECT_EQ(engine.scene().objectCount(), 0u) << c.label;
    }
}

TEST_F(SceneLoaderTest, MalformedJsonReportsLineAndKeepsTheOldScene) {
    ASSERT_TRUE(engine.sceneManager().loadSceneFile(write("good.json", kGoodScene)));
    // A parse failure has to be found before the old scene is taken down. The object count and the
    // scene name together show that nothing was replaced.
    const size_t before = engine.scene().objectCount();
    std::vector<std::string> errors;
    EXPECT_FALSE(engine.sceneManager().loadSceneFile(write("broken.json", "{\n  \"objects\": [\n  oops\n]}"), &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.json: /: malformed JSON at line 3"), std::string::npos) << errors[0];
    EXPECT_EQ(engine.scene().objectCount(), before);
    EXPECT_EQ(engine.sceneManager().activeSceneName(), "Test Scene");
}

// One object is marked to survive and one is not. Refs to both tell after the load which of them
// was destroyed.
TEST_F(SceneLoaderTest, AsyncLoadReportsProgressOverFramesAndPersistentObjectsSurvive) {
    SceneObject& keeper = engine.scene().createObject("Keeper");
    engine.scene().dontDestroyOnLoad(keeper);
    SceneObject& goner = engine.scene().createObject("Goner");
    Ref<SceneObject> keep(keeper), gone(goner);
    engine.sceneManager().registerScene("Test Scene", write("good.json", kGoodScene));
    auto op = engine.sceneManager().loadSceneAsync("Test Scene");
    std::vector<float> progress;
    // The limit of ten frames keeps a load that never finishes from hanging the test. Progress is
    // sampled after each frame.
    for (int i = 0; i < 10 && !op->isDone(); ++i) {
        engine.frame(1.0f / 60.0f);
        progress.push_back(op->progress());
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    // At least three samples mean the work was spread over several frames. Equal neighbours are
    // allowed, so progress may pause but must not go back, and it must end at exactly 1.
    EXPECT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), 1.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(keep);
    EXPECT_FALSE(gone);
    EXPECT_NE(engine.scene().findWithTag("Player"), nullptr);
}

// The name is taken from the top level wherever it stands in the file. Without a usable string
// there, the file name without its extension is used, as for number_name.json, whose name is the
// number 3.
TEST_F(SceneLoaderTest, AFolderRegistersEachSceneByItsTopLevelName) {
    std::filesystem::create_directories(dir / "scenes");
    struct Case {
        const char* file;
        const char* text;
        const char* registeredAs;  // null: not registered
    };
    const Case cases[] = {
        {"first.json", R"({"name": "First", "objects": []})", "First"},
        // Names inside objects and templates are not the scene's.
        {"later.json", R"({"objects": [{"name": "Inner", "children": [{"name": "Deep"}]}],
                          "templates": {"T": {"name": "Tmpl"}}, "name": "Later"})", "Later"},
        {"no_name.json", R"({"objects": [{"name": "Inner"}]})", "no_name"},
        {"number_name.json", R"({"name": 3, "objects": []})", "number_name"},
        {"array.json", R"([{"name": "Inside"}])", "array"},
        {"broken_early.json", "{\"objects\": [oops], \"name\": \"Early\"}", nullptr},
        // Registered by its name; the rest is checked when it loads.
        {"broken_late.json", "{\"name\": \"Late\", \"objects\": [oops]}", "Late"},
    };
    for (const auto& c : cases) write(std::string("scenes/") + c.file, c.text);
    const auto errors = engine.sceneManager().addSceneDirectory(dir / "scenes");
    // Reading stops once the name is known, so the fault after the name in broken_late.json goes
    // unnoticed here. In broken_early.json the fault comes first, and that file is registered
    // neither by its name nor by its file name.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken_early.json: /: malformed JSON at line 1"), std::string::npos) << errors[0];
    for (const auto& c : cases) {
        if (c.registeredAs) {
            EXPECT_TRUE(engine.sceneManager().hasScene(c.registeredAs)) << c.file;
        }
    }
    for (const char* name : {"Inner", "Deep", "Tmpl", "Inside", "Early", "broken_early"})
        EXPECT_FALSE(engine.sceneManager().hasScene(name)) << name;

    std::vector<std::string> loadErrors;
    // The full parse happens now, so the fault hidden at registration turns up as a load error.
    EXPECT_FALSE(engine.sceneManager().loadSceneNow("Late", &loadErrors));
    ASSERT_EQ(loadErrors.size(), 1u);
    EXPECT_NE(loadErrors[0].find("broken_late.json: /: malformed JSON at line 1"), std::string::npos) << loadErrors[0];
    EXPECT_TRUE(engine.sceneManager().loadSceneNow("Later"));
    EXPECT_NE(engine.scene().findByName("Inner"), nullptr);
}

// A scene read ahead on a worker serves only the load of that very file,
// with the same objects and the same errors as reading it then.
TEST_F(SceneLoaderTest, AScenePrefetchServesOnlyTheLoadOfItsOwnFile) {
    std::filesystem::create_directories(dir / "scenes");
    write("scenes/first.json", R"({"name": "First", "objects": [{"name": "One"}]})");
    write("scenes/second.json", R"({"name": "Second", "objects": [{"name": "Two"}]})");
    write("scenes/late.json", "{\"name\": \"Late\",\n \"objects\": [oops]}");
    ASSERT_TRUE(engine.sceneManager().addSceneDirectory(dir / "scenes").empty());
    SceneManager& scenes = engine.sceneManager();

    // One scene is prefetched and another is loaded. The waiting result must not be handed to the
    // wrong load, so only the object from second.json may appear.
    scenes.prefetchScene(dir / "scenes", "First");
    ASSERT_TRUE(scenes.loadSceneNow("Second"));
    EXPECT_NE(engine.scene().findByName("Two"), nullptr);
    EXPECT_EQ(engine.scene().findByName("One"), nullptr);
    ASSERT_TRUE(scenes.loadSceneNow("First"));
    EXPECT_NE(engine.scene().findByName("One"), nullptr);

    scenes.prefetchScene(dir / "scenes", "Late");
    std::vector<std::string> errors;
    EXPECT_FALSE(scenes.loadSceneNow("Late", &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("late.json: /: malformed JSON at line 2, column 14"), std::string::npos) << errors[0];
    EXPECT_EQ(scenes.activeSceneName(), "First");

    // Prefetching a name that no file has must do no harm: the next load still reads its own file.
    scenes.prefetchScene(dir / "scenes", "Nowhere");
    ASSERT_TRUE(scenes.loadSceneNow("Second"));
    const auto good = write("good.json", kGoodScene);
    // A file can also be prefetched by path alone, without its scene being registered.
    scenes.prefetchSceneFile(good);
    ASSERT_TRUE(scenes.loadSceneFile(good));
    EXPECT_EQ(scenes.activeSceneName(), "Test Scene");
    EXPECT_NE(engine.scene().findWithTag("Player"), nullptr);
}

TEST_F(SceneLoaderTest, TemplateLibraryLoadsCrossReferencingFiles) {
    std::filesystem::create_directories(dir / "templates");
    // Template A names B, which lives in another file. The folder has to load whatever order its
    // files are read in, so such names cannot need B to be read before A.
    write("templates/a.json", R"({"templates": {"A": {"name": "A", "components": [{"type": "Mover", "fields": {"spawn": "B"}}]}}})");
    write("templates/b.json", R"({"templates": {"B": {"name": "B", "tag": "Coin"}}})");
    auto errors = engine.templates().loadDirectory(dir / "templates");
    EXPECT_TRUE(errors.empty()) << errors[0];
    auto a = engine.templates().find("A");
    // The result is tested twice, once for having found an entry and once for the template in it
    // being usable.
    ASSERT_TRUE(a && *a);
    Ref<SceneObject> obj = engine.scene().instantiate(*a, {1, 0, 0});
    ASSERT_TRUE(obj);
    // The spawn field of the new object already holds template B, so it can be instantiated
    // directly without asking the library again.
    Ref<SceneObject> b = engine.scene().instantiate(obj->getComponent<Mover>()->spawn, {2, 0, 0});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->tag(), "Coin");
}

}  // namespace
}  // namespace wobble
