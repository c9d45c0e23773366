#pragma once

// The components behind the menu buttons: starting a run behind a loading
// bar, going back to the menu or straight into its shop, asking before
// quitting, switching the shop's two panels and their tab images, and the
// press animation of buttons. Every public operation is bound in scene data.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/scene/template.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class AsyncLoad;
class Engine;
class Image;
class Slider;

// Lifts the pause (time scale 0) as the next scene arrives, once: a scene
// left from a paused game must not start frozen. The component that asked
// goes with the old scene, so the arrival itself does it. Returns the
// listener's id, for a caller whose load failed to take it back.
int liftPauseOnArrival(Engine& engine);

class ButtonManager : public Component {
public:
    static constexpr const char* kRunScene = "Jelly GamePlay";
    static constexpr const char* kMenuScene = "Main Menu";
    // A load reports 0.9 once everything is built and only the switch is
    // left, so the bar reads full from there on.
    static constexpr float kLoadedProgress = 0.9f;

    Ref<SceneObject> areyouSurePanel;
    Ref<SceneObject> panel;
    Ref<SceneObject> mainMenu;
    Ref<Slider> progressBar;
    Template shopOpener;
    Ref<SceneObject> shopPanel;

    void LoadLeve();
    void back();
    void loadStore();
    void openShop();
    void quitGame();
    void yes();
    void notSUre();
    void playBoink(Animator* animator);
    void setfalse();

    static void describe(Fields<ButtonManager>& f);
    // What the bar shows for a load's progress.
    static float barFor(float progress);

private:
    void openpanel();
    Sequence runLoading();
    Sequence menuLoading();
    Sequence shopLoading();
    // Follows a load until it is done; the time scale is lifted at the end
    // unless asked not to.
    Sequence followLoad(std::shared_ptr<AsyncLoad> load, bool liftPause);
    void showProgress(const AsyncLoad& load);

    Ref<Animator> falser;
};

// In the main menu: a shop marker carried over from a run opens the shop.
class ShopOpener : public Component {
public:
    Ref<SceneObject> shop;
    Ref<SceneObject> store;

    void onStart() override;
    static void describe(Fields<ShopOpener>& f);

private:
    Ref<SceneObject> shopOpener;
};

class SwitchPanels : public Component {
public:
    Ref<SceneObject> boostsPanel;
    Ref<SceneObject> packsPanel;

    void switchToBoostsPanel();
    void switchToPacksPanel();
    static void describe(Fields<SwitchPanels>& f);
};

// Keeps each tab's image dark while its panel is shown and white while it
// is hidden; any other sprite on a tab is left alone.
class SpriteSwitch : public Component {
public:
    Ref<SceneObject> boostsPanel;
    Ref<SceneObject> packsPanel;
    Ref<Image> boostsButton;
    Ref<Image> storeButton;
    std::string boostsWhite;
    std::string boostsDark;
    std::string storeWhite;
    std::string storeDark;

    void onFrame() override;
    static void describe(Fields<SpriteSwitch>& f);
};

// Escape (the Back key) asks whether to quit.
class QuitButton : public Component {
public:
    Ref<SceneObject> areyouSurePanel;

    void onFrame() override;
    static void describe(Fields<QuitButton>& f);
};

class shopButton : public Component {
public:
    void playBoink(Animator* animator);
    void setfalse();
    static void describe(Fields<shopButton>& f);

private:
    Ref<Animator> falser;
};

// On an object that survives scene loads: shows it only in the named scenes
// (the totals bar belongs on the menu, not over the run's own counters).
class ShownInScenes : public Component {
public:
    std::vector<std::string> scenes;

    void onCreate() override;
    void onDestroy() override;
    static void describe(Fields<ShownInScenes>& f);

private:
    void apply(const std::string& scene);
    int listener_ = 0;
};

// Says when a panel opens or closes (the "panel" event), whichever control
// showed or hid it. Leaving the scene is not a panel closing.
class PanelEvents : public Component {
public:
    void onEnable() override;
    void onDisable() override;
    static void describe(Fields<PanelEvents>& f);
};

}  // namespace wobble
