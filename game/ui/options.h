#pragma once

// The player's options from the settings panel: reduced motion, the
// colour-blind-safe palette, larger HUD text, the keyboard's drag keys and
// the left-handed layout. Each is one store key; the panel writes them and
// every scene's applier puts them into effect the frame they change, so
// nothing waits for a restart and everything survives one.

#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/play_options.h"
#include "engine/core/ref.h"
#include "game/economy/stored_keys.h"

namespace wobble {

template <class T>
class Fields;
class Button;
class Engine;
class Prefs;
class Text;
class UIElement;

struct StoredOptions {
    bool reducedMotion = false;
    bool colourBlind = false;
    bool largeHud = false;
    bool leftHanded = false;
    KeyBindings keys;

    static StoredOptions read(const Prefs& prefs);
    // Whether read(prefs) would give these options, without building them.
    bool matches(const Prefs& prefs) const;
    // The store keys the options are read from.
    static std::vector<const char*> keyNames();
};

// HUD text grows by this much with the larger-text option.
inline constexpr float kLargeHudScale = 1.35f;

// What the engine itself obeys: no shake or bend, the palette, the keys.
void applyEngineOptions(Engine& engine, const StoredOptions& options);

// In every scene: applies the stored options when the scene starts and
// whenever they change. Names the scene's objects it adjusts, so a scene
// lists only what it has.
class OptionsApplier : public Component {
public:
    // Objects whose Text labels (their own and their children's) are HUD text.
    std::vector<std::string> hudText;
    // Interface elements mirrored left to right in the left-handed layout.
    std::vector<std::string> mirrored;
    // Full-screen overlays that blur or smear the view; hidden with reduced motion.
    std::vector<std::string> blurOverlays;

    const StoredOptions& applied() const { return applied_; }

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<OptionsApplier>& f);

private:
    struct Sized {
        Ref<Text> text;
        float base;
    };
    struct Placed {
        Ref<UIElement> element;
        glm::vec2 anchor, pivot, position;
    };
    void gather();
    void apply();
    bool storeMatchesApplied();

    bool gathered_ = false;
    bool hasApplied_ = false;
    StoredOptions applied_;
    // What matches() last said of applied_, good while none of the option
    // keys changed since.
    StoredChanges optionKeys_{StoredOptions::keyNames()};
    bool matchKnown_ = false;
    bool matched_ = false;
    std::vector<Sized> texts_;
    std::vector<Placed> placed_;
    std::vector<Ref<SceneObject>> overlays_;
};

// The options card of the settings panel: one button a choice, its label
// showing the stored state.
class OptionsPanel : public Component {
public:
    Ref<Button> reducedMotionButton;
    Ref<Button> colourBlindButton;
    Ref<Button> largeHudButton;
    Ref<Button> leftHandedButton;
    std::vector<Ref<Button>> keyButtons;  // left, right, jump, drop
    Ref<Text> hint;

    void toggleReducedMotion();
    void toggleColourBlind();
    void toggleLargeHud();
    void toggleLeftHanded();
    void remapLeft() { startRemap(KeyBindings::Left); }
    void remapRight() { startRemap(KeyBindings::Right); }
    void remapJump() { startRemap(KeyBindings::Up); }
    void remapDrop() { startRemap(KeyBindings::Down); }
    void resetKeys();
    // The key a remap waits for (tests and the panel's own frame).
    void takeKey(const std::string& key);
    int32_t waitingFor() const { return waiting_; }

    void onEnable() override;
    void onFrame() override;
    static void describe(Fields<OptionsPanel>& f);

private:
    void startRemap(KeyBindings::Action action);
    void showLabels();

    int32_t waiting_ = -1;
    // The press that opened the remap must not be taken as the new key.
    int64_t waitFrom_ = 0;
    int64_t frames_ = 0;
};

}  // namespace wobble
