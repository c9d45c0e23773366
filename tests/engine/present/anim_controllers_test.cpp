/*
 * Loads the shipped animation controllers and checks that the names and poses relied on elsewhere
 * are there, then feeds the parser and the folder loader broken input. The shipped tests load the
 * real data folder into the engine's assets and attach controllers by name, so an edit to that
 * data can fail them. The parser tests put one broken controller beside a good one and expect an
 * exact JSON path in the first error. The folder tests write their own files to a temporary
 * directory and check that one bad file does not stop the rest.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/present/anim_controllers.h"
#include "engine/present/animation.h"
#include "engine/present/present_module.h"
#include "engine/present/render.h"
#include "engine/scene/registry.h"

namespace wobble {
namespace {

struct ShippedControllers : ::testing::Test {
    Engine engine;
    Log log;  // events bound to game components have no receiver here
    std::vector<std::string> errors;
    void SetUp() override {
        log.setEchoToStderr(false);
        engine.setLog(log);
        registerPresentComponents();
        // Errors are kept rather than asserted here, so the load test can show the first one; the
        // controllers that did load can be found by name from now on.
        errors = loadAnimatorControllers(engine, std::string(WOBBLE_DATA_DIR) + "/animation");
    }
    // Looks the controller up by the name it has in the data, so it works only after SetUp has
    // loaded the folder.
    Animator* animatorOn(SceneObject& o, const std::string& controller) {
        auto* a = o.addComponent<Animator>();
        a->controller = engine.assets().find<AnimatorController>(controller);
        return a;
    }
    void seconds(float s) {
        // Rounds to whole frames, so 0.1 s is 6 frames even if the float product lands just under
        // 6.
        for (int i = 0, n = static_cast<int>(std::lround(s * 60.0f)); i < n; ++i) engine.frame(1.0f / 60.0f);
    }
};

TEST_F(ShippedControllers, LoadWithoutErrorsAndOfferWhatTheGameSets) {
    ASSERT_TRUE(errors.empty()) << errors.front();
    struct Expect {
        const char* controller;
        std::vector<std::string> bools;
        std::vector<std::string> states;
    };
    // An empty list means that nothing is asked of that part; a row with two empty lists checks
    // only that the controller exists.
    const Expect expected[] = {
        {"Jelly", {"squish", "gainHealth", "revive"}, {"idle", "squish", "gainHealth", "revive"}},
        {"Blur", {"Blur"}, {}},
        {"Curver", {}, {"WorldCurve"}},
        {"CountIn", {}, {}},
        {"Panel", {}, {}},
        {"Coin", {}, {}},
        {"RevivePanel", {"revive"}, {}},
        {"Button", {"touch"}, {}},
        {"Pie", {}, {"HitPlayer"}},
        {"SwingerHorizontal", {}, {"SwingerHorizontal"}},
    };
    for (const Expect& e : expected) {
        auto ctl = engine.assets().find<AnimatorController>(e.controller);
        // Must be an ASSERT: it leaves the test on a missing controller, before the loops below go
        // through the null pointer.
        ASSERT_TRUE(ctl) << e.controller;
        for (const auto& b : e.bools) EXPECT_TRUE(ctl->parameters.count(b)) << e.controller << " lacks bool " << b;
        for (const auto& s : e.states) EXPECT_TRUE(ctl->findState(s)) << e.controller << " lacks state " << s;
    }
    EXPECT_TRUE(engine.assets().find<AnimatorController>("Panel")->unscaledTime);
}

TEST_F(ShippedControllers, JellyStaysFlatAfterASquishUntilARevivePopsItBack) {
    SceneObject& jelly = engine.scene().createObject("Jelly");
    Animator* a = animatorOn(jelly, "Jelly");
    seconds(0.1f);
    a->setBool("squish", true);
    seconds(1.0f);
    // The revive treats a jelly below 0.75 high as squashed.
    EXPECT_LT(jelly.transform().localScale().y, 0.75f);
    a->setBool("squish", false);  // what the clip's end event does in the game
    // A full second with the bool cleared gives whatever state follows the chance to write the
    // scale, so a track there that restores the height would be caught.
    seconds(1.0f);
    EXPECT_LT(jelly.transform().localScale().y, 0.75f) << "a squashed jelly stays squashed";
    a->setBool("revive", true);
    seconds(1.0f);
    a->setBool("revive", false);
    // Bools are acted on when a frame runs, so the state is read only after a few more of them.
    seconds(0.1f);
    EXPECT_EQ(a->currentState(), "idle");
    // Compared exactly: the jelly has to end at full size on all three axes, not merely close to
    // it.
    EXPECT_EQ(jelly.transform().localScale(), glm::vec3(1.0f));
}

TEST_F(ShippedControllers, WorldCurveDrivesTheBendOfTheRenderSettings) {
    SceneObject& world = engine.scene().createObject("World");
    auto* settings = world.addComponent<RenderSettings>();
    Animator* a = animatorOn(world, "Curver");
    seconds(0.5f);
    // Read after half a second in the default state, so that the difference seen later comes from
    // WorldCurve.
    const float before = settings->bend;
    a->play("WorldCurve");
    seconds(3.0f);
    EXPECT_NE(settings->bend, before);
    EXPECT_GT(settings->bend, 0.0f) << "the road bends down, never up";
}

struct BadController {
    const char* controller;  // the value of controller "C"
    // Where the first error must point, as a JSON path from the root of the document.
    const char* path;
};

class ControllerErrors : public ::testing::TestWithParam<BadController> {};

TEST_P(ControllerErrors, NameTheFileAndTheJsonPathAndLeaveTheControllerOut) {
    Engine engine;
    // nlohmann::json keeps object keys sorted, so a walk over the controllers meets "C" before
    // "Good" although the text has them the other way round. Good surviving therefore shows that
    // parsing goes on after an error.
    const std::string text = std::string(R"({"controllers": {"Good": {"defaultState": "a", "states": {"a": {}},
        "clips": {"a": {"length": 1}}}, "C": )") + GetParam().controller + "}}";
    CompileContext ctx(engine, "anim.json");
    auto controllers = parseAnimatorControllers(nlohmann::json::parse(text), ctx);
    ASSERT_FALSE(ctx.ok());
    const std::string expected = std::string("anim.json: ") + GetParam().path + ":";
    // rfind with position 0 matches only at the very start, which makes this a starts-with test.
    // The colon closing the expected text keeps /transitions/0 from matching an error at
    // /transitions/0/to.
    EXPECT_EQ(ctx.errors().front().rfind(expected, 0), 0u) << ctx.errors().front();
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0]->name, "Good");
}

// A valid controller body without its outer braces. A case adds the braces and one transition, so
// that transition is the only thing wrong with it.
#define BASE R"("defaultState": "a", "states": {"a": {}, "b": {}}, "clips": {"a": {"length": 1}, "b": {"length": 1}})"

// Numbers in the paths are array indexes from zero. In keys/1/0 the last 0 is the time of the
// second key, which goes back from 0.5 to 0.2; in keys/1/1 the last 1 is its value, a number where
// the first key has a colour. A transition with neither a parameter nor afterEnd is reported as a
// whole, since no single member of it is at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerErrors,
    ::testing::Values(
        BadController{R"({"defaultState": "z", "states": {"a": {}}, "clips": {"a": {"length": 1}}})",
                      "/controllers/C/defaultState"},
        BadController{R"({"defaultState": "a", "states": {"a": {"clip": "nope"}}, "clips": {}})",
                      "/controllers/C/states/a/clip"},
        BadController{"{" BASE R"(, "transitions": [{"from": "a", "to": "c", "afterEnd": true}]})",
                      "/controllers/C/transitions/0/to"},
        BadController{"{" BASE R"(, "transitions": [{"from": "a", "to": "b", "parameter": "squish"}]})",
                      "/controllers/C/transitions/0/parameter"},
        BadController{"{" BASE R"(, "transitions": [{"from": "a", "to": "b"}]})", "/controllers/C/transitions/0"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 0}}})",
                      "/controllers/C/clips/a/length"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1,
                      "tracks": [{"property": "scael", "keys": [[0, 1]]}]}}})",
                      "/controllers/C/clips/a/tracks/0/property"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1,
                      "tracks": [{"property": "scale", "keys": [[0.5, [1, 1, 1]], [0.2, [2, 2, 2]]]}]}}})",
                      "/controllers/C/clips/a/tracks/0/keys/1/0"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1,
                      "tracks": [{"property": "position", "keys": [[0, [1, 1]]]}]}}})",
                      "/controllers/C/clips/a/tracks/0/keys/0/1"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1,
                      "tracks": [{"property": "Image.color", "keys": [[0, "#FF0000"], [1, 0.5]]}]}}})",
                      "/controllers/C/clips/a/tracks/0/keys/1/1"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1,
                      "events": [{"time": 2, "component": "Player", "operation": "x"}]}}})",
                      "/controllers/C/clips/a/events/0/time"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1,
                      "events": [{"time": 0.5, "component": "Player"}]}}})",
                      "/controllers/C/clips/a/events/0/operation"},
        BadController{R"({"defaultState": "a", "parameters": {"on": 1}, "states": {"a": {}},
                      "clips": {"a": {"length": 1}}})",
                      "/controllers/C/parameters/on"},
        BadController{R"({"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1}}, "speed": 2})",
                      "/controllers/C/speed"},
        BadController{R"([1, 2])", "/controllers/C"}), CaseNumber());

#undef BASE

class ControllerFolder : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = uniqueTempPath("anim", "");
        // Starts from an empty folder, because a leftover file would change the number of errors.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the loader runs.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST_F(ControllerFolder, AMalformedFileIsReportedAndTheOthersStillLoad) {
    const char* good =
        R"({"controllers": {"Good": {"defaultState": "a", "states": {"a": {}}, "clips": {"a": {"length": 1}}}}})";
    // The prefixes fix the order in which the errors are expected: b_broken.json first, then
    // c_twice.json, whose "Good" was already taken from a_good.json.
    write("a_good.json", good);
    // The line break puts the stray brace on the second line, which the message has to name.
    write("b_broken.json", "{\"controllers\": {\n  \"X\": [}");
    write("c_twice.json", good);
    write("notes.txt", "not json and not read");
    Engine engine;
    auto errors = loadAnimatorControllers(engine, dir);
    // Reading notes.txt would add a third error. As an ASSERT this also guards the indexing below.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("b_broken.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("line 2"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("c_twice.json: /controllers/Good:"), std::string::npos) << errors[1];
    EXPECT_TRUE(engine.assets().find<AnimatorController>("Good"));
    // A folder that does not exist comes back as one error, not as an exception or an empty
    // success.
    EXPECT_EQ(loadAnimatorControllers(engine, dir / "missing").size(), 1u);
}

}  // namespace
}  // namespace wobble
