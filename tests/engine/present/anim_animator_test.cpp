#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/present/anim_controllers.h"
#include "engine/present/animation.h"
#include "engine/present/present_module.h"
#include "engine/scene/registry.h"

namespace wobble {
namespace {

// Hears animation events and animated properties.
class AnimProbe : public Component {
public:
    std::vector<float> hits;  // clip-independent: engine time of each call
    float glow = 0.0f;
    glm::vec4 tint{0.0f};
    void hit() { hits.push_back(static_cast<float>(time().time())); }
    bool setAnimatedValue(std::string_view p, float v) override {
        if (p != "glow") return false;
        glow = v;
        return true;
    }
    bool setAnimatedColor(std::string_view p, glm::vec4 c) override {
        if (p != "tint") return false;
        tint = c;
        return true;
    }
    static void describe(Fields<AnimProbe>& f) { f.operation("hit", &AnimProbe::hit); }
};

const char* const kController = R"({"controllers": {"Test": {
  "parameters": {"squish": false, "spin": false, "rest": false},
  "defaultState": "idle",
  "states": {"idle": {}, "squish": {}, "spin": {}, "slow": {"clip": "spin", "speed": 0.5}},
  "clips": {
    "idle": {"length": 1, "loop": true},
    "squish": {"length": 0.5, "tracks": [
        {"property": "scale", "keys": [[0, [1, 1, 1]], [0.5, [1.5, 0.5, 1.5]]]},
        {"path": "body", "property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, -1, 0]]]},
        {"property": "AnimProbe.glow", "keys": [[0, 0], [0.5, 2]]},
        {"property": "AnimProbe.tint", "keys": [[0, "#000000"], [0.5, "#FF0000"]]}],
      "events": [{"time": 0.5, "component": "AnimProbe", "operation": "hit"}]},
    "spin": {"length": 0.5, "loop": true,
      "tracks": [{"property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [0, 180, 0]]]}],
      "events": [{"time": 0, "component": "AnimProbe", "operation": "hit"},
                 {"time": 0.25, "component": "AnimProbe", "operation": "hit"}]}
  },
  "transitions": [
    {"from": "*", "to": "squish", "parameter": "squish"},
    {"from": "squish", "to": "idle", "afterEnd": true, "parameter": "squish", "value": false},
    {"from": "idle", "to": "spin", "parameter": "spin"},
    {"from": "spin", "to": "idle", "parameter": "rest"}
  ]
}}})";

struct AnimatorTest : ::testing::Test {
    Engine engine;
    Log log;
    SceneObject* obj = nullptr;
    SceneObject* body = nullptr;
    Animator* anim = nullptr;
    AnimProbe* probe = nullptr;

    void SetUp() override {
        registerAudioAnimEffectsComponents();
        registerComponent<AnimProbe>("AnimProbe");
        log.setEchoToStderr(false);
        log.setCapture(true);
        engine.setLog(log);
        CompileContext ctx(engine, "test.json");
        auto controllers = parseAnimatorControllers(nlohmann::json::parse(kController), ctx);
        ASSERT_TRUE(ctx.ok()) << ctx.errors().front();
        ASSERT_EQ(controllers.size(), 1u);
        obj = &engine.scene().createObject("Jelly");
        body = &engine.scene().createObject("body");
        body->transform().setParent(&obj->transform(), false);
        probe = obj->addComponent<AnimProbe>();
        anim = obj->addComponent<Animator>();
        anim->controller = controllers[0];
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0f / 60.0f);
    }
};

TEST_F(AnimatorTest, BoolTransitionPlaysTheClipToItsEndPoseAndFiresItsEventOnce) {
    frames(2);
    EXPECT_EQ(anim->currentState(), "idle");
    anim->setBool("squish", true);
    frames(1);
    EXPECT_EQ(anim->currentState(), "squish");
    frames(40);
    // A held bool from any state does not restart the state it leads to.
    EXPECT_EQ(anim->currentState(), "squish");
    EXPECT_FLOAT_EQ(obj->transform().localScale().y, 0.5f);
    EXPECT_FLOAT_EQ(body->transform().localPosition().y, -1.0f);
    EXPECT_FLOAT_EQ(probe->glow, 2.0f);
    EXPECT_EQ(probe->tint, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(probe->hits.size(), 1u);
    // The way out needs both the end of the clip and the bool cleared.
    anim->setBool("squish", false);
    frames(1);
    EXPECT_EQ(anim->currentState(), "idle");
}

TEST_F(AnimatorTest, KeysInterpolateBetweenThemMidway) {
    anim->setBool("squish", true);
    frames(1);   // enters at 0
    frames(15);  // 0.25 s in
    EXPECT_NEAR(obj->transform().localScale().x, 1.25f, 1e-4f);
    EXPECT_NEAR(probe->glow, 1.0f, 1e-4f);
    EXPECT_NEAR(probe->tint.x, 0.5f, 1e-4f);
}

TEST_F(AnimatorTest, EventFiresInTheFrameThatPassesItsTimeAndOnEveryLoop) {
    anim->play("spin");
    engine.frame(0.1f);  // 0 -> 0.1: the event at 0 is heard on entry
    EXPECT_EQ(probe->hits.size(), 1u);
    engine.frame(0.14f);  // -> 0.24: not yet at 0.25
    EXPECT_EQ(probe->hits.size(), 1u);
    engine.frame(0.02f);  // -> 0.26
    EXPECT_EQ(probe->hits.size(), 2u);
    engine.frame(0.25f);  // -> 0.51 wraps past the end: the event at 0 again
    EXPECT_EQ(probe->hits.size(), 3u);
    engine.frame(0.3f);  // -> 0.31: passes 0.25 after the wrap
    EXPECT_EQ(probe->hits.size(), 4u);
    // One long step over more than two loops hears every event it passes:
    // 0.31 -> 1.51 passes 0.5, 0.75, 1.0, 1.25 and 1.5.
    anim->speed = 4.0f;
    engine.frame(0.3f);
    EXPECT_EQ(probe->hits.size(), 9u);
}

TEST_F(AnimatorTest, StateSpeedAndAnimatorSpeedScaleTheClip) {
    anim->play("slow");
    anim->speed = 2.0f;
    frames(12);  // 0.2 s at 0.5 * 2
    EXPECT_NEAR(anim->normalizedTime(), 0.4f, 1e-4f);
    EXPECT_NEAR(obj->transform().eulerAngles().y, 72.0f, 1e-2f);
}

TEST_F(AnimatorTest, PlayFromANormalizedTimeStartsPartWay) {
    anim->play("spin", 0.6f);
    EXPECT_NEAR(anim->normalizedTime(), 0.6f, 1e-5f);
    frames(1);
    // The event at 0.25 lies before 0.3 and is skipped; nothing passes yet.
    EXPECT_TRUE(probe->hits.empty());
    anim->play("missing");
    EXPECT_EQ(anim->currentState(), "spin");
    EXPECT_TRUE(log.contains("no state 'missing'"));
}

TEST_F(AnimatorTest, ScaledAnimatorsFreezeInThePauseAndUnscaledOnesRun) {
    anim->play("spin");
    engine.time().setTimeScale(0.0f);
    frames(10);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.0f);
    anim->unscaledTime = true;
    frames(6);
    EXPECT_NEAR(anim->normalizedTime(), 0.2f, 1e-4f);
}

TEST_F(AnimatorTest, DisablingPausesButReactivatingTheObjectRewinds) {
    anim->setBool("spin", true);
    frames(6);
    ASSERT_EQ(anim->currentState(), "spin");
    const float t = anim->normalizedTime();
    anim->setEnabled(false);
    frames(6);
    anim->setEnabled(true);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), t);
    EXPECT_TRUE(anim->getBool("spin"));

    obj->setActive(false);
    obj->setActive(true);
    EXPECT_EQ(anim->currentState(), "idle");
    EXPECT_FALSE(anim->getBool("spin")) << "a re-shown object starts from the controller's defaults";
}

TEST_F(AnimatorTest, UnknownParameterWarnsOnceAndReceiverlessEventsWarn) {
    anim->setBool("Blur", true);
    anim->setBool("Blur", true);
    size_t warnings = 0;
    for (const auto& line : log.captured())
        if (line.text.find("no parameter 'Blur'") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);

    probe->object().scene().destroy(*probe);
    anim->play("spin");
    frames(2);
    EXPECT_TRUE(log.contains("event AnimProbe.hit has no receiver"));
}

TEST_F(AnimatorTest, ParametersSetBeforeTheControllerArrivesAreKept) {
    SceneObject& other = engine.scene().createObject("Other");
    other.addComponent<AnimProbe>();
    auto* late = other.addComponent<Animator>();
    late->setBool("spin", true);
    late->setBool("rest", false);
    late->controller = anim->controller;
    frames(1);
    EXPECT_EQ(late->currentState(), "spin");
}

// The controller's names are looked up once, so what is read through them
// must follow the parameters rebuilt by a rewind, a parameter the controller
// never declared, and a controller that grows in place after it started.
TEST_F(AnimatorTest, TransitionsFollowARewindAnUndeclaredParameterAndAGrownController) {
    frames(1);
    obj->setActive(false);
    obj->setActive(true);
    anim->setBool("spin", true);
    frames(1);
    EXPECT_EQ(anim->currentState(), "spin");

    anim->controller->states.push_back({"wobble", "squish", 1.0f});
    anim->controller->transitions.push_back({"spin", "wobble", "late", true, false});
    frames(2);
    EXPECT_EQ(anim->currentState(), "spin");
    anim->setBool("late", true);
    frames(1);
    EXPECT_EQ(anim->currentState(), "wobble");
    frames(40);
    EXPECT_FLOAT_EQ(obj->transform().localScale().y, 0.5f) << "the new state plays its clip";
}

// Transitions are tried in their declared order from the current state. One
// from a state or into a state the controller lacks is never taken, and one
// from any state never restarts the state it leads to.
TEST_F(AnimatorTest, TheFirstTransitionThatHoldsFromTheCurrentStateIsTaken) {
    auto order = std::make_shared<AnimatorController>();
    order->name = "Order";
    order->defaultState = "a";
    order->states = {{"a", "short", 1.0f}, {"b", "short", 1.0f}, {"c", "short", 1.0f}};
    order->clips = {AnimationClip{"short", 0.1f, false, {}, {}}};
    order->parameters = {{"go", false}};
    order->transitions = {
        {"nowhere", "b", "go", true, false}, {"*", "a", "go", true, false},  {"a", "missing", "go", true, false},
        {"a", "c", "go", true, false},       {"a", "b", "go", true, false}, {"c", "b", "", true, true},
    };
    struct Case {
        const char* from;
        bool go;
        int frames;
        const char* state;
    };
    const Case cases[] = {
        {"a", true, 1, "c"},    // not back into itself; the first of its own two
        {"b", true, 1, "a"},    // only the one from any state leaves it
        {"c", true, 1, "a"},    // from any state is declared before its own
        {"c", false, 3, "c"},   // its clip still runs
        {"c", false, 10, "b"},  // and has ended
        {"b", false, 10, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.go ? " go " : " stay ") + std::to_string(c.frames));
        SceneObject& o = engine.scene().createObject("Order");
        auto* a = o.addComponent<Animator>();
        a->controller = order;
        a->setBool("go", c.go);
        a->play(c.from);
        frames(c.frames);
        EXPECT_EQ(a->currentState(), c.state);
        engine.scene().destroy(o);
        frames(1);
    }
}

}  // namespace
}  // namespace wobble
