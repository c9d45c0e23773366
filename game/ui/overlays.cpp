/*
 * Drives small interface pieces from scene callbacks and from operations registered by name in
 * each describe. The consent panel and the stored answer work as a pair: accepting writes the key
 * that the next start reads to decide whether to show the panel. The bar and the countdown advance
 * by frame time, and the countdown reports its end to the run controller through the engine's
 * services. Unset references are skipped.
 */
#include "game/ui/overlays.h"

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/present/animation.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"
#include "game/run/game_manager.h"

namespace wobble {

namespace {
// The browser service refuses anything but http(s) and never uses a shell;
// without one (headless, tests) nothing is opened.
void openInBrowser(Engine& engine, const std::string& address) {
    if (Browser* browser = engine.services().get<Browser>()) browser->open(address);
}
}  // namespace

void PPOpener::describe(Fields<PPOpener>& f) {
    f.field("ppPanel", &PPOpener::ppPanel);
    f.operation("PrivacyPolicy", &PPOpener::PrivacyPolicy);
    f.operation("Disclosure", &PPOpener::Disclosure);
    f.operation("Accept", &PPOpener::Accept);
    f.operation("Reject", &PPOpener::Reject);
}

void PPOpener::onStart() {
    // Any value other than 0 counts as answered; absent reads as 0.
    if (ppPanel) ppPanel->setActive(readStored(prefs(), keys::FirstTimePP) == 0);
}

void PPOpener::PrivacyPolicy() {
    ppURL = engine().settings().getString(kPolicySetting);
    openInBrowser(engine(), ppURL);
}

void PPOpener::Disclosure() {
    disclosureURL = engine().settings().getString(kDisclosureSetting);
    openInBrowser(engine(), disclosureURL);
}

void PPOpener::Accept() {
    if (ppPanel) ppPanel->setActive(false);
    writeStored(prefs(), keys::FirstTimePP, 1);
}

// Nothing is stored, so the panel asks again at the next launch.
void PPOpener::Reject() { engine().requestQuit(); }

void RandomHints::describe(Fields<RandomHints>& f) {
    f.field("tips", &RandomHints::tips);
    f.field("tip", &RandomHints::tip);
}

void RandomHints::onEnable() {
    // With no tips or no label, the label keeps its text and no random number is drawn.
    if (tips.empty() || !tip) return;
    const int32_t count = static_cast<int32_t>(tips.size());
    const int32_t index = random().range(0, count);
    tip->setText(tips[static_cast<size_t>(index)]);
}

void Blur::describe(Fields<Blur>& f) {
    f.field("blur", &Blur::blur);
    f.operation("blurfalse", &Blur::blurfalse);
}

void Blur::blurfalse() {
    if (blur) blur->setBool("Blur", false);
}

void Curver::describe(Fields<Curver>& f) {
    f.field("curver", &Curver::curver);
    f.operation("startCurving", &Curver::startCurving);
}

void Curver::startCurving() {
    if (curver) curver->play("WorldCurve");
}

void HealthBar::describe(Fields<HealthBar>& f) {
    f.field("healthBar", &HealthBar::healthBar);
    f.field("track", &HealthBar::track);
}

void HealthBar::onStart() { xScale = 1.0f; }

void HealthBar::onFrame() {
    const float dt = time().deltaTime();
    // At 0.02 s a frame this takes 0.0004, so a full bar lasts about 2500 frames, or 50 s.
    xScale -= dt * dt;
    // Runs before the healthBar check, so the track fades even without a fill. A 0.02 s frame
    // takes 0.05 off alpha, so full alpha is gone in 20 frames.
    if (track && xScale < 0.0f) track->alpha = glm::max(0.0f, track->alpha - dt / kTrackFadeSeconds);
    if (!healthBar) return;
    Transform& t = healthBar->object().transform();
    // Tests the scale already on the transform, not xScale: the first negative value is still
    // written, then writing stops while xScale keeps falling.
    if (t.localScale().x >= 0.0f) t.setLocalScale(glm::vec3(xScale, 1.0f, 1.0f));
}

void CountDown::describe(Fields<CountDown>& f) { f.field("countDown", &CountDown::countDown); }

void CountDown::onEnable() {
    // Refilled on every enable, so a later offer does not resume from the spent value.
    if (countDown) countDown->setValue(kSeconds);
}

void CountDown::onFrame() {
    if (!countDown) return;
    countDown->setValue(countDown->getValue() - time().deltaTime());
    if (countDown->getValue() > 0.0f) return;
    // Called again each frame while the value stays at 0; the run controller
    // hides this object, which stops the calls.
    if (GameManager* manager = engine().services().get<GameManager>()) manager->RealGameOver();
}

}  // namespace wobble
