/*
 * Drives the menu, pause and shop screens: button operations show or hide panels and start
 * sequences that load scenes. The loading sequences all end in followLoad, which feeds the
 * progress bar until the new scene replaces this one. Two things outlive that change: a one-time
 * listener that restores the time scale, and a marker object that tells the menu to open its shop.
 * The remaining components keep sprites, visibility and panel events in step with what is active.
 */
#include "game/ui/menus.h"

#include <algorithm>
#include <glm/common.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/animation.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_manager.h"

namespace wobble {

namespace {
// Panels are optional: an unset reference is passed over, so the callers need no checks of their
// own.
void setActive(const Ref<SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}

// The press animation runs while the animator's "touch" is set.
void startPress(Ref<Animator>& remembered, Animator* animator) {
    // A null animator is remembered too, so the release that follows does nothing instead of
    // reaching an earlier button.
    if (animator) animator->setBool("touch", true);
    remembered = Ref<Animator>(animator);
}
void endPress(const Ref<Animator>& remembered) {
    if (remembered) remembered->setBool("touch", false);
}
}  // namespace

int liftPauseOnArrival(Engine& engine) {
    // The listener must know its own id to remove itself, but the id exists only once
    // addLoadedListener returns. The shared int is captured first and filled in afterwards.
    // Removing itself makes the listener work for one arrival only; the returned id lets a caller
    // cancel it sooner.
    auto self = std::make_shared<int>(0);
    *self = engine.sceneManager().addLoadedListener([&engine, self](const std::string&) {
        engine.time().setTimeScale(1.0f);
        engine.sceneManager().removeLoadedListener(*self);
    });
    return *self;
}

void ButtonManager::describe(Fields<ButtonManager>& f) {
    f.field("areyouSurePanel", &ButtonManager::areyouSurePanel);
    f.field("panel", &ButtonManager::panel);
    f.field("mainMenu", &ButtonManager::mainMenu);
    f.field("progressBar", &ButtonManager::progressBar);
    f.field("shopOpener", &ButtonManager::shopOpener);
    f.field("shopPanel", &ButtonManager::shopPanel);
    f.operation("LoadLeve", &ButtonManager::LoadLeve);
    f.operation("back", &ButtonManager::back);
    f.operation("loadStore", &ButtonManager::loadStore);
    f.operation("openShop", &ButtonManager::openShop);
    f.operation("quitGame", &ButtonManager::quitGame);
    f.operation("yes", &ButtonManager::yes);
    f.operation("notSUre", &ButtonManager::notSUre);
    f.operation("setfalse", &ButtonManager::setfalse);
}

void ButtonManager::LoadLeve() {
    setActive(mainMenu, false);
    setActive(panel, true);
    startSequence(runLoading());
}

// The bar is full once progress reaches kLoadedProgress, not 1; half of kLoadedProgress gives 0.5,
// and anything beyond stays at 1.
float ButtonManager::barFor(float progress) { return glm::clamp(progress / kLoadedProgress, 0.0f, 1.0f); }

void ButtonManager::showProgress(const AsyncLoad& load) {
    if (progressBar) progressBar->setValue(barFor(load.progress()));
}

Sequence ButtonManager::followLoad(std::shared_ptr<AsyncLoad> load, bool liftPause) {
    // The new scene replaces this one in the step that finishes the load,
    // which ends this sequence before it can see the load done. So the pause
    // is lifted by the arrival of the new scene itself; the check below only
    // runs for a load that failed and left this scene in place.
    const int arrival = liftPause ? liftPauseOnArrival(engine()) : 0;
    for (;;) {
        if (load->isDone()) {
            if (liftPause) {
                // The listener goes first: left in place after a failed load, it would reset the
                // time scale when some later scene arrives.
                engine().sceneManager().removeLoadedListener(arrival);
                time().setTimeScale(1.0f);
            }
            co_return;
        }
        showProgress(*load);
        co_await nextFrame();
    }
}

Sequence ButtonManager::runLoading() {
    // The bar steps on its own for three seconds before the load starts, so
    // the hint on the loading panel can be read.
    co_await waitSeconds(1.0f);
    // The bar shows 0.25 after one second, 0.5 after two, 0.75 after three and 1 after four, when
    // the load is requested. Without a bar the waits still run. From then on followLoad sets the
    // bar from the load's own progress.
    const float steps[] = {0.25f, 0.5f, 0.75f};
    for (float value : steps) {
        if (progressBar) progressBar->setValue(value);
        co_await waitSeconds(1.0f);
    }
    if (progressBar) progressBar->setValue(1.0f);
    co_await followLoad(engine().sceneManager().loadSceneAsync(kRunScene), true);
}

Sequence ButtonManager::menuLoading() {
    // No lifting on arrival is needed here, since back() restores the time scale itself.
    co_await followLoad(engine().sceneManager().loadSceneAsync(kMenuScene), false);
}

Sequence ButtonManager::shopLoading() {
    auto load = engine().sceneManager().loadSceneAsync(kMenuScene);
    if (shopOpener) {
        Ref<SceneObject> marker = scene().instantiate(shopOpener, transform().position());
        // The marker is created in the scene being left, so it must be kept through the load for
        // ShopOpener::onStart to find it by tag in the menu. Without a template the menu still
        // loads, but its shop stays as the scene has it.
        if (marker) scene().dontDestroyOnLoad(*marker);
    }
    co_await followLoad(std::move(load), true);
}

void ButtonManager::back() {
    // The load starts inside this call; a paused run must not carry its
    // pause into the menu.
    startSequence(menuLoading());
    time().setTimeScale(1.0f);
}

// Unlike back(), this keeps a pause in force until the menu has arrived.
void ButtonManager::loadStore() { startSequence(shopLoading()); }

void ButtonManager::openShop() {
    invoke([this] { openpanel(); }, 0.1f);
}

void ButtonManager::openpanel() { setActive(shopPanel, true); }

// Asks first: only yes() requests the quit, and notSUre() closes the question again.
void ButtonManager::quitGame() { setActive(areyouSurePanel, true); }

void ButtonManager::yes() { engine().requestQuit(); }

void ButtonManager::notSUre() { setActive(areyouSurePanel, false); }

// Press and release are separate calls. The animator is kept in falser because setfalse takes no
// argument and has to know which one to reset.
void ButtonManager::playBoink(Animator* animator) { startPress(falser, animator); }

void ButtonManager::setfalse() { endPress(falser); }

void ShopOpener::describe(Fields<ShopOpener>& f) {
    f.field("shop", &ShopOpener::shop);
    f.field("store", &ShopOpener::store);
}

void ShopOpener::onStart() {
    shopOpener = Ref<SceneObject>(scene().findWithTag("ShopOpener"));
    // No marker means the menu was reached by another way than loadStore, so the panels are left
    // alone. Destroying it below keeps the next visit from opening the shop again.
    if (!shopOpener) return;
    // The marker has done its job once it is seen: consumed at once.
    scene().destroy(*shopOpener);
    setActive(shop, true);
    setActive(store, true);
}

void SwitchPanels::describe(Fields<SwitchPanels>& f) {
    f.field("boostsPanel", &SwitchPanels::boostsPanel);
    f.field("packsPanel", &SwitchPanels::packsPanel);
    f.operation("switchToBoostsPanel", &SwitchPanels::switchToBoostsPanel);
    f.operation("switchToPacksPanel", &SwitchPanels::switchToPacksPanel);
}

void SwitchPanels::switchToBoostsPanel() {
    setActive(boostsPanel, true);
    setActive(packsPanel, false);
}

void SwitchPanels::switchToPacksPanel() {
    setActive(boostsPanel, false);
    setActive(packsPanel, true);
}

void SpriteSwitch::describe(Fields<SpriteSwitch>& f) {
    f.field("boostsPanel", &SpriteSwitch::boostsPanel);
    f.field("packsPanel", &SpriteSwitch::packsPanel);
    f.field("boostsButton", &SpriteSwitch::boostsButton);
    f.field("storeButton", &SpriteSwitch::storeButton);
    f.field("boostsWhite", &SpriteSwitch::boostsWhite);
    f.field("boostsDark", &SpriteSwitch::boostsDark);
    f.field("storeWhite", &SpriteSwitch::storeWhite);
    f.field("storeDark", &SpriteSwitch::storeDark);
}

void SpriteSwitch::onFrame() {
    auto shown = [](const Ref<SceneObject>& o) { return o && o->activeSelf(); };
    // The sprite changes only if it is still the expected one, so setSprite runs once per change
    // although this is polled every frame, and a sprite outside the pair is left untouched.
    auto swap = [](const Ref<Image>& image, bool when, const std::string& from, const std::string& to) {
        if (image && when && image->sprite == from) image->setSprite(to);
    };
    // The two calls for a button have opposite conditions, so the second cannot undo the first.
    // When the boosts panel opens, boostsWhite becomes boostsDark; an unset panel counts as
    // hidden.
    swap(boostsButton, shown(boostsPanel), boostsWhite, boostsDark);
    swap(boostsButton, !shown(boostsPanel), boostsDark, boostsWhite);
    swap(storeButton, shown(packsPanel), storeWhite, storeDark);
    swap(storeButton, !shown(packsPanel), storeDark, storeWhite);
}

void QuitButton::describe(Fields<QuitButton>& f) { f.field("areyouSurePanel", &QuitButton::areyouSurePanel); }

void QuitButton::onFrame() {
    if (input().keyDown("escape")) setActive(areyouSurePanel, true);
}

void shopButton::describe(Fields<shopButton>& f) { f.operation("setfalse", &shopButton::setfalse); }

void shopButton::playBoink(Animator* animator) { startPress(falser, animator); }

void shopButton::setfalse() { endPress(falser); }

void ShownInScenes::describe(Fields<ShownInScenes>& f) { f.field("scenes", &ShownInScenes::scenes); }

void ShownInScenes::onCreate() {
    // The current scene is applied by hand because the listener reports only later loads. The
    // listener is tied to creation and destruction, not to enabling, since apply() may switch this
    // very object off and it must still hear when to come back.
    apply(engine().sceneManager().activeSceneName());
    listener_ = engine().sceneManager().addLoadedListener([this](const std::string& scene) { apply(scene); });
}

// The listener captures this, so it must not outlive the component.
void ShownInScenes::onDestroy() { engine().sceneManager().removeLoadedListener(listener_); }

void ShownInScenes::apply(const std::string& scene) {
    // Names must match exactly, and an empty list hides the object in every scene.
    object().setActive(std::find(scenes.begin(), scenes.end(), scene) != scenes.end());
}

void PanelEvents::describe(Fields<PanelEvents>&) {}

void PanelEvents::onEnable() {
    engine().events().emit("panel", {{"name", object().name()}, {"shown", true}});
}

void PanelEvents::onDisable() {
    // Being disabled on the way to destruction is not reported as a panel closing.
    if (object().destroyRequested()) return;
    engine().events().emit("panel", {{"name", object().name()}, {"shown", false}});
}

}  // namespace wobble
