/*
 * Follows each player option from the panel to its effect: a choice must be stored, show in the
 * running scene by the next frame, and still hold when a new world is built on the same store. An
 * option is a table row with one function that makes the choice and one that asserts its effect,
 * and a single test drives the rows through the same steps. The check runs with false before the
 * choice and true after it, so a row proves both states. A second test covers key rebinding on
 * preferences held in memory.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/effects.h"
#include "engine/present/ui.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/stored_keys.h"
#include "game/ui/options.h"

namespace wobble {
namespace {

// Takes one byte per channel and scales it to 0..1, with alpha fixed at 1: 0xFFC83D gives 255/255,
// 200/255 and 61/255.
glm::vec4 hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
}

// A run's HUD in a few objects: a score label, a pause button in the top
// left corner, a smear overlay and a shaking camera, with the options
// applier and the options panel beside them.
struct OptionsWorld {
    // The preferences go in before any object exists, and the closing frame runs the components
    // once, so a test that reads the world right after construction sees stored options already
    // applied.
    explicit OptionsWorld(Prefs& prefs) {
        engine.setPrefs(prefs);
        Scene& s = engine.scene();
        SceneObject& hud = s.createObject("HUD");
        SceneObject& scoreObject = s.createObject("Score Text");
        scoreObject.transform().setParent(&hud.transform());
        score = scoreObject.addComponent<Text>();
        score->fontSize = 120.0f;
        pause = s.createObject("Pause Button").addComponent<Button>();
        pause->anchor = {0.0f, 1.0f};
        pause->pivot = {0.0f, 1.0f};
        // Neither offset is zero, so mirroring shows on one axis only: the left-handed row expects
        // x to go from 40 to -40 while y stays at -70.
        pause->position = {40.0f, -70.0f};
        smear = s.createObject("Pie Splats").addComponent<Image>();
        camera = &s.createObject("Camera");
        shake = camera->addComponent<CameraShake>();
        applier = s.createObject("Options Applier").addComponent<OptionsApplier>();
        // These strings repeat the names given to createObject above, so the two must change
        // together. The score label is not named here: it is reached as a child of HUD.
        applier->hudText = {"HUD"};
        applier->mirrored = {"Pause Button"};
        applier->blurOverlays = {"Pie Splats"};
        panel = s.createObject("Options Panel").addComponent<OptionsPanel>();
        frame();
    }
    void frame() { engine.frame(1.0f / 60.0f); }

    Engine engine;
    Text* score = nullptr;
    Button* pause = nullptr;
    Image* smear = nullptr;
    SceneObject* camera = nullptr;
    CameraShake* shake = nullptr;
    OptionsApplier* applier = nullptr;
    OptionsPanel* panel = nullptr;
};

struct OptionCase {
    const char* name;
    std::function<void(OptionsPanel&)> choose;
    // Runs twice in the same world, first with false and then with true, so it must not leave
    // behind anything that would upset the second call.
    std::function<void(OptionsWorld&, bool chosen)> applied;
};

const std::vector<OptionCase>& optionCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<OptionCase> cases = {
        {"reduced motion", [](OptionsPanel& p) { p.toggleReducedMotion(); },
         [](OptionsWorld& w, bool on) {
             EXPECT_EQ(w.engine.playOptions().reducedMotion, on);
             w.shake->shakeOnce(2.0f, 4.0f, 0.1f, 0.5f);
             float largest = 0.0f;
             // Twenty frames of 1/60 s watch a third of a second. The largest offset is kept
             // because a shake may pass close to zero on a single frame.
             for (int i = 0; i < 20; ++i) {
                 w.frame();
                 largest = std::max(largest, glm::length(w.shake->currentOffset()));
             }
             if (on) EXPECT_EQ(largest, 0.0f) << "a shake moved the camera";
             else EXPECT_GT(largest, 0.01f);
             EXPECT_EQ(w.smear->alpha, on ? 0.0f : 1.0f);
         }},
        {"colour-blind palette", [](OptionsPanel& p) { p.toggleColourBlind(); },
         [](OptionsWorld& w, bool on) {
             const ColorRemap& palette = w.engine.playOptions().palette;
             // Hazard red and coin gold both change, and stay apart.
             for (uint32_t colour : {0xE5484Du, 0xFFC83Du, 0x3E7BFAu, 0xFF6FB1u})
                 EXPECT_EQ(palette.apply(hex(colour)) != hex(colour), on) << std::hex << colour;
             EXPECT_EQ(palette.apply(hex(0xFFF4E0)), hex(0xFFF4E0)) << "the road keeps its colour";
             // The palette may change the colour but must hand back the alpha it was given, or
             // faded images would turn solid.
             const glm::vec4 faded = palette.apply(glm::vec4(glm::vec3(hex(0xE5484D)), 0.35f));
             EXPECT_FLOAT_EQ(faded.w, 0.35f);
         }},
        {"larger HUD text", [](OptionsPanel& p) { p.toggleLargeHud(); },
         [](OptionsWorld& w, bool on) { EXPECT_FLOAT_EQ(w.score->fontSize, on ? 120.0f * kLargeHudScale : 120.0f); }},
        {"left-handed", [](OptionsPanel& p) { p.toggleLeftHanded(); },
         [](OptionsWorld& w, bool on) {
             EXPECT_EQ(w.pause->anchor, on ? glm::vec2(1.0f, 1.0f) : glm::vec2(0.0f, 1.0f));
             EXPECT_EQ(w.pause->pivot, on ? glm::vec2(1.0f, 1.0f) : glm::vec2(0.0f, 1.0f));
             EXPECT_EQ(w.pause->position, on ? glm::vec2(-40.0f, -70.0f) : glm::vec2(40.0f, -70.0f));
         }},
        {"a moved key", [](OptionsPanel& p) {
             // The remap call sets which action is waiting and takeKey then fills it, so the order
             // of the two matters.
             p.remapLeft();
             p.takeKey("j");
         },
         [](OptionsWorld& w, bool on) {
             const KeyBindings& keys = w.engine.playOptions().keys;
             // Count stands for a key with no action: j has none before the move, and a has none
             // after it.
             EXPECT_EQ(keys.actionOf("j"), on ? KeyBindings::Left : KeyBindings::Count);
             EXPECT_EQ(keys.actionOf("a"), on ? KeyBindings::Count : KeyBindings::Left);
             EXPECT_EQ(keys.actionOf("left"), KeyBindings::Left) << "the arrows always work";
         }},
    };
    return cases;
}

TEST(Options, EachIsStoredReadBackAndAppliedAtOnceAndSurvivesARestart) {
    const auto file = uniqueTempPath("options", ".sqlite3");
    for (const OptionCase& c : optionCases()) {
        SCOPED_TRACE(c.name);
        // Each row starts without a file, so a choice stored by the row before cannot spoil the
        // check with false.
        std::filesystem::remove(file);
        {
            // The inner scope destroys the world and then its store before the file is opened
            // again, so the second world can learn the choice only from what was written.
            auto store = PrefsStore::open(file);
            OptionsWorld w(*store);
            c.applied(w, false);
            c.choose(*w.panel);
            w.frame();  // the very next frame
            c.applied(w, true);
        }
        // A restart: a new store on the same file, a new world.
        auto store = PrefsStore::open(file);
        OptionsWorld again(*store);
        c.applied(again, true);
    }
    std::filesystem::remove(file);
}

TEST(Options, KeysMoveOneAtATimeRefuseReservedKeysAndReset) {
    MemoryPrefs prefs;
    OptionsWorld w(prefs);
    OptionsPanel& p = *w.panel;
    p.remapJump();
    // A refused key leaves the panel waiting for the jump key, so the loop can offer the next one
    // without calling remapJump again.
    for (const char* refused : {"left", "f11", "return", "tab", ""}) {
        p.takeKey(refused);
        EXPECT_EQ(p.waitingFor(), KeyBindings::Up) << "took '" << refused << "'";
    }
    // Taking a key another action had swaps them, so no key does two things.
    p.takeKey("a");
    // Left gave up a and received w, the key that Up held until then.
    StoredOptions o = StoredOptions::read(prefs);
    EXPECT_EQ(o.keys.keys[KeyBindings::Up], "a");
    EXPECT_EQ(o.keys.keys[KeyBindings::Left], "w");
    // Back leaves a binding as it was.
    p.remapDrop();
    p.takeKey("escape");
    EXPECT_EQ(p.waitingFor(), -1);
    EXPECT_EQ(StoredOptions::read(prefs).keys.keys[KeyBindings::Down], "s");
    // A damaged stored key reads as its default.
    prefs.setString("KeyRight", "../../x");
    EXPECT_EQ(StoredOptions::read(prefs).keys.keys[KeyBindings::Right], "d");
    p.resetKeys();
    o = StoredOptions::read(prefs);
    // Up and Left differ from the defaults before the reset because of the swap above, and Right
    // has a damaged entry, so all three have something to put back.
    for (int32_t i = 0; i < KeyBindings::Count; ++i) EXPECT_EQ(o.keys.keys[i], KeyBindings::kDefaults[i]);
}

}  // namespace
}  // namespace wobble
