#include "game/ui/options.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/ui.h"
#include "engine/scene/registry.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/stored_keys.h"

namespace wobble {

namespace {

constexpr glm::vec4 hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
}

// Hazards and pickups in colours that stay apart for every common kind of
// colour blindness (a blue-to-orange scale with strong lightness steps):
// hazards go dark vermillion and deep blue, pickups bright yellow, sky blue
// and a light purple, so danger and reward differ in lightness as well as
// hue. Hazards also keep their own shapes (discs, bars, spikes, heads), so
// none is told apart by colour alone.
struct Swap {
    uint32_t from, to;
};
constexpr Swap kColourBlindSwaps[] = {
    {0xE5484D, 0xB34700},  // cutter edges, thorns: danger red
    {0x3E7BFA, 0x005A9C},  // grills
    {0x2F5FCC, 0x003F6E},  // grill shading
    {0xFFC83D, 0xF5E94A},  // coins
    {0xFF6FB1, 0xE3A6CF},  // jellies
    {0x5AD8FF, 0x8FD0F5},  // the shield
};

const StoredKey<std::string_view>* const kKeyKeys[KeyBindings::Count] = {&keys::KeyLeft, &keys::KeyRight,
                                                                         &keys::KeyJump, &keys::KeyDrop};
const char* const kActionNames[KeyBindings::Count] = {"Left", "Right", "Jump", "Drop"};

bool on(const Prefs& prefs, const StoredKey<int32_t>& key) { return readStored(prefs, key) != 0; }
void flip(Prefs& prefs, const StoredKey<int32_t>& key) { writeStored(prefs, key, on(prefs, key) ? 0 : 1); }

// A key as the player sees it on a button.
std::string shown(const std::string& key) {
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return std::string(1, static_cast<char>(key[0] - 32));
    if (key == "space") return "Space";
    return key;
}

void label(const Ref<Button>& button, std::string text) {
    if (button) button->label = std::move(text);
}

// Only keys the front end names and that nothing else owns can be bound:
// letters, digits and the space bar.
bool bindable(std::string_view key) {
    if (KeyBindings::reserved(key)) return false;
    if (key == "space") return true;
    return key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9'));
}

// The key an action uses for what the store holds: a damaged or edited key
// falls back to the action's default.
std::string_view keyInUse(const std::string& stored, int32_t action) {
    return bindable(stored) ? std::string_view(stored) : KeyBindings::kDefaults[action];
}

}  // namespace

StoredOptions StoredOptions::read(const Prefs& prefs) {
    StoredOptions o;
    o.reducedMotion = on(prefs, keys::ReducedMotion);
    o.colourBlind = on(prefs, keys::ColourBlindPalette);
    o.largeHud = on(prefs, keys::LargeHudText);
    o.leftHanded = on(prefs, keys::LeftHanded);
    for (int32_t i = 0; i < KeyBindings::Count; ++i) o.keys.keys[i] = keyInUse(readStored(prefs, *kKeyKeys[i]), i);
    return o;
}

bool StoredOptions::matches(const Prefs& prefs) const {
    if (on(prefs, keys::ReducedMotion) != reducedMotion || on(prefs, keys::ColourBlindPalette) != colourBlind ||
        on(prefs, keys::LargeHudText) != largeHud || on(prefs, keys::LeftHanded) != leftHanded)
        return false;
    for (int32_t i = 0; i < KeyBindings::Count; ++i)
        if (keyInUse(readStored(prefs, *kKeyKeys[i]), i) != keys.keys[i]) return false;
    return true;
}

std::vector<const char*> StoredOptions::keyNames() {
    std::vector<const char*> names = {keys::ReducedMotion.name, keys::ColourBlindPalette.name, keys::LargeHudText.name,
                                      keys::LeftHanded.name};
    for (const auto* key : kKeyKeys) names.push_back(key->name);
    return names;
}

void applyEngineOptions(Engine& engine, const StoredOptions& options) {
    PlayOptions& play = engine.playOptions();
    play.reducedMotion = options.reducedMotion;
    play.keys = options.keys;
    play.palette.clear();
    if (options.colourBlind)
        for (const Swap& s : kColourBlindSwaps) play.palette.set(hex(s.from), hex(s.to));
}

void OptionsApplier::describe(Fields<OptionsApplier>& f) {
    f.field("hudText", &OptionsApplier::hudText);
    f.field("mirrored", &OptionsApplier::mirrored);
    f.field("blurOverlays", &OptionsApplier::blurOverlays);
}

void OptionsApplier::gather() {
    gathered_ = true;
    for (const std::string& name : hudText)
        if (SceneObject* root = scene().findByName(name))
            for (Text* t : root->getComponentsInChildren<Text>(true)) texts_.push_back({Ref<Text>(t), t->fontSize});
    for (const std::string& name : mirrored)
        if (SceneObject* o = scene().findByName(name))
            if (auto* e = o->getComponent<UIElement>()) placed_.push_back({Ref<UIElement>(e), e->anchor, e->pivot, e->position});
    for (const std::string& name : blurOverlays)
        if (SceneObject* o = scene().findByName(name)) overlays_.emplace_back(o);
}

void OptionsApplier::onStart() {
    gather();
    applied_ = StoredOptions::read(prefs());
    apply();
}

bool OptionsApplier::storeMatchesApplied() {
    // The comparison is a function of the option keys and applied_ alone:
    // while neither changed, its answer stands.
    if (optionKeys_.changed(prefs()) || !matchKnown_) {
        matched_ = applied_.matches(prefs());
        matchKnown_ = true;
    }
    return matched_;
}

void OptionsApplier::onFrame() {
    // Checked every frame, so a change in the panel shows at once.
    if (hasApplied_ && storeMatchesApplied()) return;
    applied_ = StoredOptions::read(prefs());
    apply();
}

void OptionsApplier::apply() {
    hasApplied_ = true;
    matchKnown_ = false;
    applyEngineOptions(engine(), applied_);
    const float scale = applied_.largeHud ? kLargeHudScale : 1.0f;
    for (const Sized& s : texts_)
        if (s.text) s.text->fontSize = s.base * scale;
    for (const Placed& p : placed_) {
        if (!p.element) continue;
        UIElement& e = *p.element;
        if (applied_.leftHanded) {
            e.anchor = {1.0f - p.anchor.x, p.anchor.y};
            e.pivot = {1.0f - p.pivot.x, p.pivot.y};
            e.position = {-p.position.x, p.position.y};
        } else {
            e.anchor = p.anchor;
            e.pivot = p.pivot;
            e.position = p.position;
        }
    }
    // The overlays keep running (their timing is part of the run); they are
    // only not drawn.
    for (const Ref<SceneObject>& o : overlays_)
        if (o)
            if (auto* e = o->getComponent<UIElement>()) e->alpha = applied_.reducedMotion ? 0.0f : 1.0f;
}

void OptionsPanel::describe(Fields<OptionsPanel>& f) {
    f.field("reducedMotionButton", &OptionsPanel::reducedMotionButton);
    f.field("colourBlindButton", &OptionsPanel::colourBlindButton);
    f.field("largeHudButton", &OptionsPanel::largeHudButton);
    f.field("leftHandedButton", &OptionsPanel::leftHandedButton);
    f.field("keyButtons", &OptionsPanel::keyButtons);
    f.field("hint", &OptionsPanel::hint);
    f.operation("toggleReducedMotion", &OptionsPanel::toggleReducedMotion);
    f.operation("toggleColourBlind", &OptionsPanel::toggleColourBlind);
    f.operation("toggleLargeHud", &OptionsPanel::toggleLargeHud);
    f.operation("toggleLeftHanded", &OptionsPanel::toggleLeftHanded);
    f.operation("remapLeft", &OptionsPanel::remapLeft);
    f.operation("remapRight", &OptionsPanel::remapRight);
    f.operation("remapJump", &OptionsPanel::remapJump);
    f.operation("remapDrop", &OptionsPanel::remapDrop);
    f.operation("resetKeys", &OptionsPanel::resetKeys);
}

void OptionsPanel::toggleReducedMotion() { flip(prefs(), keys::ReducedMotion); }
void OptionsPanel::toggleColourBlind() { flip(prefs(), keys::ColourBlindPalette); }
void OptionsPanel::toggleLargeHud() { flip(prefs(), keys::LargeHudText); }
void OptionsPanel::toggleLeftHanded() { flip(prefs(), keys::LeftHanded); }

void OptionsPanel::resetKeys() {
    waiting_ = -1;
    for (const auto* key : kKeyKeys) eraseStored(prefs(), *key);
}

void OptionsPanel::startRemap(KeyBindings::Action action) {
    waiting_ = action;
    waitFrom_ = frames_ + 1;
}

void OptionsPanel::takeKey(const std::string& key) {
    if (waiting_ < 0) return;
    if (key == "escape") {  // Back leaves the binding as it was
        waiting_ = -1;
        return;
    }
    if (!bindable(key)) return;
    const StoredOptions current = StoredOptions::read(prefs());
    // A key does one thing: the action that had it takes this one's old key.
    for (int32_t i = 0; i < KeyBindings::Count; ++i)
        if (i != waiting_ && current.keys.keys[i] == key)
            writeStored(prefs(), *kKeyKeys[i], current.keys.keys[waiting_]);
    writeStored(prefs(), *kKeyKeys[waiting_], key);
    waiting_ = -1;
}

void OptionsPanel::onEnable() {
    waiting_ = -1;
    showLabels();
}

void OptionsPanel::onFrame() {
    ++frames_;
    if (waiting_ >= 0 && frames_ >= waitFrom_)
        for (const std::string& key : input().keysDownThisFrame()) {
            takeKey(key);
            if (waiting_ < 0) break;
        }
    showLabels();
}

void OptionsPanel::showLabels() {
    const StoredOptions o = StoredOptions::read(prefs());
    auto state = [](bool v) { return std::string(v ? "On" : "Off"); };
    label(reducedMotionButton, "Reduced motion: " + state(o.reducedMotion));
    label(colourBlindButton, "Colour-blind palette: " + state(o.colourBlind));
    label(largeHudButton, "Larger HUD text: " + state(o.largeHud));
    label(leftHandedButton, "Left-handed: " + state(o.leftHanded));
    for (size_t i = 0; i < keyButtons.size() && i < KeyBindings::Count; ++i)
        label(keyButtons[i], std::string(kActionNames[i]) + ": " +
                                 (waiting_ == static_cast<int32_t>(i) ? "press a key" : shown(o.keys.keys[i])));
    if (hint)
        hint->setText(waiting_ >= 0 ? "Press the new key (Back keeps the old one)"
                                    : "Arrow keys always work as well");
}

}  // namespace wobble
