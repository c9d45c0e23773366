/*
 * Tests menu navigation on small scenes written to temporary files, where component fields refer
 * to other objects by id. The tests call the button operations directly and then run frames,
 * because some loads finish at once while others advance frame by frame behind a loading bar. Many
 * of the checks concern the time scale: a run left while paused must not leave the next scene
 * frozen, and no listener may stay behind to change it later. The last tests cover the shop tabs
 * and the press animation without loading scenes.
 */
#include "game/ui/menus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <nlohmann/json.hpp>

#include "engine/present/animation.h"
#include "engine/present/present_module.h"
#include "engine/present/ui.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "game/game_module.h"
#include "game/ui/navigation.h"
#include "tests/game/world.h"
#include "tests/test_temp.h"

namespace wobble {
namespace {

// Three tiny scenes under the real names: a "run" with the game over
// screen's navigation, a menu with its shop panels and a sample scene.
struct Navigation {
    testing::World w;
    std::vector<std::pair<std::string, nlohmann::json>> events;

    Navigation() {
        // The component types are registered before a scene is loaded, since the scene documents
        // name them as text. The marker template must be known as well before the run's button
        // manager can create one.
        registerPresentComponents();
        registerGameComponents();
        nlohmann::json marker = {{"Marker", {{"name", "Marker"}, {"tag", "ShopOpener"}}}};
        auto errors = w.engine.templates().loadDocument(marker, "test", "/templates");
        EXPECT_TRUE(errors.empty());
        // The position of the navigation object is unusual on purpose: the shop test looks for the
        // marker at (1, 2, 3) to show that it was created there.
        scene("Jelly GamePlay", nlohmann::json::array({
            {{"id", "nav"}, {"name", "Navigation"}, {"position", {1, 2, 3}},
             {"components", {{{"type", "ButtonManager"}, {"fields", {{"progressBar", "@bar"}, {"shopOpener", "Marker"}}}}}}},
            {{"id", "bar"}, {"name", "Bar"}, {"components", {{{"type", "Slider"}, {"fields", {{"value", 0}}}}}}},
        }));
        scene("Main Menu", nlohmann::json::array({
            {{"id", "menu"}, {"name", "Menu Panel"}},
            {{"id", "loading"}, {"name", "Loading Panel"}, {"active", false}, {"components", {{{"type", "PanelEvents"}}}}},
            {{"id", "shop"}, {"name", "Shop Panel"}, {"active", false}},
            {{"id", "store"}, {"name", "Store Panel"}, {"active", false}},
            {{"id", "quit"}, {"name", "Quit Panel"}, {"active", false}},
            {{"id", "bar"}, {"name", "Bar"}, {"components", {{{"type", "Slider"}, {"fields", {{"value", 0}}}}}}},
            {{"name", "Controller"},
             {"components",
              {{{"type", "ButtonManager"},
                {"fields", {{"areyouSurePanel", "@quit"}, {"panel", "@loading"}, {"mainMenu", "@menu"},
                            {"progressBar", "@bar"}, {"shopPanel", "@shop"}}}},
               {{"type", "ShopOpener"}, {"fields", {{"shop", "@shop"}, {"store", "@store"}}}},
               {{"type", "QuitButton"}, {"fields", {{"areyouSurePanel", "@quit"}}}}}}},
        }));
        scene("SampleScene", nlohmann::json::array({{{"name", "Sample"}}}));
        w.engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            events.emplace_back(type, fields);
        });
    }
    // Scenes are loaded from files, so the document is written to a path of its own and registered
    // under the given name. The temporary stream closes at the end of its statement, so the file
    // is complete before a load can read it. Registering a name again points it at the new file.
    void scene(const std::string& name, nlohmann::json objects) {
        const auto file = uniqueTempPath("nav_scene");
        std::ofstream(file) << nlohmann::json{{"name", name}, {"objects", std::move(objects)}}.dump();
        w.engine.sceneManager().registerScene(name, file);
    }
    void load(const std::string& name) { ASSERT_TRUE(w.engine.sceneManager().loadSceneNow(name)); }
    template <class T>
    T* find() {
        return w.scene().findComponent<T>();
    }
    // Objects already marked for destruction are passed over, so a consumed marker counts as gone
    // even if it is still listed.
    SceneObject* object(const std::string& name) {
        for (const auto& o : w.scene().objects())
            if (o->name() == name && !o->destroyRequested()) return o.get();
        return nullptr;
    }
    float bar() { return object("Bar")->getComponent<Slider>()->getValue(); }
    const std::string& sceneName() { return w.engine.sceneManager().activeSceneName(); }
};

TEST(ButtonManager, LoadingBarStepsEachSecondThenFollowsTheLoad) {
    Navigation n;
    n.load("Main Menu");
    // The frame lets the scene's components start before their operations are called.
    n.w.frames(1);
    n.find<ButtonManager>()->LoadLeve();
    EXPECT_FALSE(n.object("Menu Panel")->activeSelf());
    EXPECT_TRUE(n.object("Loading Panel")->activeSelf());
    // A quarter is added per second of waiting. This part of the bar is a plain countdown, and no
    // load runs behind it yet.
    const float expected[] = {0.25f, 0.5f, 0.75f};
    for (float value : expected) {
        n.w.seconds(1.0f);
        EXPECT_FLOAT_EQ(n.bar(), value);
        EXPECT_EQ(n.sceneName(), "Main Menu");
    }
    // At 4 s the load starts and, in the same step, the bar shows its
    // progress: nothing yet, not the 1.0 set a moment before.
    n.w.seconds(1.0f);
    EXPECT_FLOAT_EQ(n.bar(), 0.0f);
    // The loader reports 0.3 once the file is read; the next frame builds
    // the run scene (0.9, a full bar) and switches to it.
    n.w.frames(1);
    EXPECT_NEAR(n.bar(), 0.3f / 0.9f, 1e-6f);
    EXPECT_EQ(n.sceneName(), "Main Menu");
    n.w.frames(2);
    EXPECT_EQ(n.sceneName(), "Jelly GamePlay");
}

TEST(ButtonManager, BarShowsProgressOverNineTenthsClamped) {
    // The bar is progress / 0.9, at most 1: 0.45 gives a half, and 0.95 would give 1.06 but is
    // held at 1. It is full at 0.9 because the loader reports that value once the scene is built.
    const struct {
        float progress, bar;
    } cases[] = {{0.0f, 0.0f}, {0.45f, 0.5f}, {0.9f, 1.0f}, {0.95f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ButtonManager::barFor(c.progress), c.bar) << c.progress;
}

TEST(ButtonManager, BackFromAPausedRunReachesTheMenuRunning) {
    Navigation n;
    n.load("Jelly GamePlay");
    n.w.frames(1);
    n.w.engine.time().setTimeScale(0.0f);
    n.find<ButtonManager>()->back();
    // Here the pause is lifted within the call, before the load has finished. The shop trip in the
    // next test keeps the run frozen until the menu is there.
    EXPECT_EQ(n.w.engine.time().timeScale(), 1.0f);
    n.w.frames(4);
    EXPECT_EQ(n.sceneName(), "Main Menu");
    EXPECT_EQ(n.w.engine.time().timeScale(), 1.0f);
    // An ordinary menu load carries no marker: the shop stays as the scene has it.
    n.w.frames(1);
    EXPECT_FALSE(n.object("Shop Panel")->activeSelf());
    EXPECT_FALSE(n.object("Store Panel")->activeSelf());
}

TEST(ButtonManager, ShopFromAPausedRunOpensTheShopRunningAndTheMarkerIsConsumed) {
    Navigation n;
    n.load("Jelly GamePlay");
    n.w.frames(1);
    // The game over screen with the pause panel over it.
    n.w.engine.time().setTimeScale(0.0f);
    n.find<ButtonManager>()->loadStore();
    EXPECT_EQ(n.w.engine.time().timeScale(), 0.0f) << "the run stays frozen while the menu loads";
    // The marker stands where the button manager is, and survives the switch.
    SceneObject* marker = n.w.scene().findWithTag("ShopOpener");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(marker->persistent());
    // The load advances with the frames and not with game time, so it finishes although the time
    // scale is 0.
    n.w.frames(3);
    ASSERT_EQ(n.sceneName(), "Main Menu");
    EXPECT_EQ(n.w.engine.time().timeScale(), 1.0f);
    // One more frame lets the menu's opener find the marker by its tag, open both panels and
    // destroy the marker.
    n.w.frames(1);
    EXPECT_TRUE(n.object("Shop Panel")->activeSelf());
    EXPECT_TRUE(n.object("Store Panel")->activeSelf());
    EXPECT_EQ(n.w.scene().findWithTag("ShopOpener"), nullptr);
    EXPECT_EQ(n.object("Marker"), nullptr);
    // Coming back to the menu again opens it plain; the shop trip left no
    // listener behind that would touch the time scale of a later scene.
    n.load("Jelly GamePlay");
    n.w.frames(1);
    // 0.5 is neither paused nor normal speed, so a listener left over from the shop trip that set
    // the scale back to 1 on a scene change would be noticed.
    n.w.engine.time().setTimeScale(0.5f);
    n.load("SampleScene");
    EXPECT_EQ(n.w.engine.time().timeScale(), 0.5f);
    n.w.engine.time().setTimeScale(1.0f);
    n.load("Jelly GamePlay");
    n.w.frames(1);
    n.find<ButtonManager>()->back();
    n.w.frames(5);
    EXPECT_FALSE(n.object("Shop Panel")->activeSelf());
}

TEST(ButtonManager, AShopTripThatCannotLoadStaysAndLiftsThePause) {
    Navigation n;
    n.load("Jelly GamePlay");
    n.w.frames(1);
    // The menu's name now points at a path where no file was written, so the load fails after it
    // was asked for. The run has to stay loaded, and lifting the pause cannot depend on the new
    // scene arriving.
    n.w.engine.sceneManager().registerScene("Main Menu", uniqueTempPath("missing_menu"));
    n.w.engine.time().setTimeScale(0.0f);
    n.find<ButtonManager>()->loadStore();
    n.w.frames(3);
    EXPECT_EQ(n.sceneName(), "Jelly GamePlay");
    EXPECT_EQ(n.w.engine.time().timeScale(), 1.0f);
}

TEST(ButtonManager, QuitAsksFirstAndTheShopOpensAfterATenth) {
    Navigation n;
    n.load("Main Menu");
    n.w.frames(1);
    ButtonManager& buttons = *n.find<ButtonManager>();
    // The escape key and quitGame both open the question without quitting; the engine is asked to
    // quit by yes alone.
    n.w.engine.inputFeed().keyDown("escape");
    n.w.frames(1);
    n.w.engine.inputFeed().keyUp("escape");
    EXPECT_TRUE(n.object("Quit Panel")->activeSelf());
    buttons.notSUre();
    EXPECT_FALSE(n.object("Quit Panel")->activeSelf());
    buttons.quitGame();
    EXPECT_TRUE(n.object("Quit Panel")->activeSelf());
    EXPECT_FALSE(n.w.engine.quitRequested());
    buttons.yes();
    EXPECT_TRUE(n.w.engine.quitRequested());

    // quitRequested is just a flag, so the engine still runs frames here. Three frames are 0.05 s,
    // half the delay, and the further 0.1 s takes it past the mark.
    buttons.openShop();
    n.w.frames(3);
    EXPECT_FALSE(n.object("Shop Panel")->activeSelf());
    n.w.seconds(0.1f);
    EXPECT_TRUE(n.object("Shop Panel")->activeSelf());
}

TEST(ButtonManager, PanelEventsSayWhatOpensAndCloses) {
    Navigation n;
    n.load("Main Menu");
    n.w.frames(1);
    n.find<ButtonManager>()->LoadLeve();
    // Five seconds cover the four of the loading bar and the switch to the run, so the loading
    // panel is destroyed while still open. That must not add a second event.
    n.w.seconds(5.0f);
    std::vector<nlohmann::json> panels;
    for (const auto& [type, fields] : n.events)
        if (type == "panel") panels.push_back(fields);
    // Shown by the play button; leaving the scene is not a close.
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0], (nlohmann::json{{"name", "Loading Panel"}, {"shown", true}}));
}

TEST(Restarts, LoadTheirScenesAtOnce) {
    Navigation n;
    n.load("Main Menu");
    SceneObject& o = n.w.scene().createObject("Restarts");
    // Called between frames, the load happens inside the call, so the name can be checked on the
    // next line. The holder goes away with its scene, and the second half creates a new one.
    o.addComponent<RestartGAME>()->restart();
    EXPECT_EQ(n.sceneName(), "SampleScene");
    n.load("Main Menu");
    SceneObject& again = n.w.scene().createObject("Restarts");
    again.addComponent<Restert>()->restartGame();
    EXPECT_EQ(n.sceneName(), "Jelly GamePlay");
}

// A button press arrives inside a frame's ticks, where a scene load waits
// for the frame's scene-change step.
struct PressOnFrame : Component {
    std::function<void()> press;
    void onFrame() override {
        // The function is taken out before it is called, so it runs once and later frames find
        // nothing to do. It is held in a local while it runs.
        if (auto p = std::exchange(press, nullptr)) p();
    }
};

// Play Again from a paused game starts a run that plays, whether the load
// waits for the frame's end (a press) or happens at once; and it leaves
// nothing behind that would touch the time scale of a later scene.
TEST(Restert, PlayAgainFromAPausedGameStartsARunThatPlays) {
    // Between frames the scene is replaced within the call, while a press only asks for it and the
    // frame carries it out at its end. The time scale has to be 1 in both cases, so lifting the
    // pause cannot rely on one order.
    for (const bool fromAPress : {true, false}) {
        SCOPED_TRACE(fromAPress ? "pressed in a frame" : "called between frames");
        Navigation n;
        n.load("Jelly GamePlay");
        n.w.frames(1);
        n.w.engine.time().setTimeScale(0.0f);
        SceneObject& holder = n.w.scene().createObject("Play Again");
        auto* restart = holder.addComponent<Restert>();
        if (fromAPress) {
            holder.addComponent<PressOnFrame>()->press = [restart] { restart->restartGame(); };
            n.w.frames(1);
        } else {
            restart->restartGame();
        }
        EXPECT_EQ(n.sceneName(), "Jelly GamePlay");
        // The run reloads under the same name, so the missing holder is the proof that a new scene
        // was built.
        EXPECT_EQ(n.object("Play Again"), nullptr) << "the run scene was not loaded again";
        EXPECT_EQ(n.w.engine.time().timeScale(), 1.0f);

        // As the scale is set by hand after the restart, a change during the next load could only
        // come from something left behind.
        n.w.engine.time().setTimeScale(0.5f);
        n.load("SampleScene");
        EXPECT_EQ(n.w.engine.time().timeScale(), 0.5f);
    }
}

TEST(SpriteSwitch, TabsFollowTheirPanelsAndLeaveOtherSpritesAlone) {
    testing::World w;
    SceneObject& boosts = w.scene().createObject("Boosts");
    SceneObject& packs = w.scene().createObject("Packs");
    packs.setActive(false);
    Image* boostsTab = w.scene().createObject("Boosts Tab").addComponent<Image>();
    Image* storeTab = w.scene().createObject("Store Tab").addComponent<Image>();
    // The sprites start the wrong way round for an open boosts panel, so the first frame has to
    // change both: the open panel's tab is dark and the other one white.
    boostsTab->sprite = "white";
    storeTab->sprite = "dark";
    SceneObject& holder = w.dormant("Shop");
    auto* tabs = holder.addComponent<SpriteSwitch>();
    auto* switcher = holder.addComponent<SwitchPanels>();
    // Both components are given the same two panels. The switcher only opens and closes them, and
    // the tabs look at their state on each frame, so neither calls the other.
    tabs->boostsPanel = switcher->boostsPanel = &boosts;
    tabs->packsPanel = switcher->packsPanel = &packs;
    tabs->boostsButton = boostsTab;
    tabs->storeButton = storeTab;
    tabs->boostsWhite = tabs->storeWhite = "white";
    tabs->boostsDark = tabs->storeDark = "dark";
    holder.setActive(true);
    w.frames(1);
    EXPECT_EQ(boostsTab->sprite, "dark");
    EXPECT_EQ(storeTab->sprite, "white");

    switcher->switchToPacksPanel();
    EXPECT_FALSE(boosts.activeSelf());
    EXPECT_TRUE(packs.activeSelf());
    EXPECT_EQ(boostsTab->sprite, "dark") << "the tabs change on the next frame";
    w.frames(1);
    EXPECT_EQ(boostsTab->sprite, "white");
    EXPECT_EQ(storeTab->sprite, "dark");

    // "star" is neither the white nor the dark sprite of this tab, so the switch must leave it as
    // it is while the other tab still changes.
    storeTab->sprite = "star";
    switcher->switchToBoostsPanel();
    w.frames(1);
    EXPECT_EQ(boostsTab->sprite, "dark");
    EXPECT_EQ(storeTab->sprite, "star");
}

TEST(PressAnimation, PlayBoinkSetsTouchAndSetfalseClearsIt) {
    testing::World w;
    registerPresentComponents();
    SceneObject& button = w.scene().createObject("Button");
    Animator* animator = button.addComponent<Animator>();
    SceneObject& o = w.scene().createObject("Buttons");
    auto* manager = o.addComponent<ButtonManager>();
    auto* shop = o.addComponent<shopButton>();
    // Both classes offer the same pair of operations, so one loop checks them with the same
    // animator. The clearing call takes no argument and the animator sits on another object, so
    // playBoink has to come first for there to be an animator to clear.
    for (auto [boink, clear] : {std::pair<std::function<void(Animator*)>, std::function<void()>>{
                                    [&](Animator* a) { manager->playBoink(a); }, [&] { manager->setfalse(); }},
                                {[&](Animator* a) { shop->playBoink(a); }, [&] { shop->setfalse(); }}}) {
        boink(animator);
        EXPECT_TRUE(animator->getBool("touch"));
        clear();
        EXPECT_FALSE(animator->getBool("touch"));
    }
}

}  // namespace
}  // namespace wobble
