#pragma once

// Small interface pieces that stand apart from scene navigation: the privacy
// consent panel, a random hint, the end of the pie-splash blur, the start of
// the world curve, a draining bar and the revive countdown.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class Image;
class Slider;
class Text;
class UIElement;

// Shown until the player accepts the privacy policy. The two addresses are
// deployment settings, not scene data, and only web addresses are handed to
// the browser service.
class PPOpener : public Component {
public:
    static constexpr const char* kPolicySetting = "privacy.policyUrl";
    static constexpr const char* kDisclosureSetting = "privacy.disclosureUrl";

    Ref<SceneObject> ppPanel;
    // Filled from the settings each time an address is opened.
    std::string ppURL;
    std::string disclosureURL;

    void PrivacyPolicy();
    void Disclosure();
    void Accept();
    void Reject();

    void onStart() override;
    static void describe(Fields<PPOpener>& f);
};

class RandomHints : public Component {
public:
    std::vector<std::string> tips;
    Ref<Text> tip;

    void onEnable() override;
    static void describe(Fields<RandomHints>& f);
};

class Blur : public Component {
public:
    Ref<Animator> blur;

    void blurfalse();
    static void describe(Fields<Blur>& f);
};

class Curver : public Component {
public:
    Ref<Animator> curver;

    void startCurving();
    static void describe(Fields<Curver>& f);
};

// A bar whose horizontal scale drains by the square of each frame's time, so
// it empties in about as many seconds as there are frames per second. Once
// its scale has gone below 0 it is left alone, and its track fades away: an
// empty stripe on the HUD would tell a player nothing.
class HealthBar : public Component {
public:
    static constexpr float kTrackFadeSeconds = 0.4f;

    Ref<Image> healthBar;
    float xScale = 1.0f;
    // The element behind the fill that carries the bar's icon; optional.
    // Fading its alpha (which its children share) rather than hiding its
    // object keeps an empty bar gone when a revive shows the HUD again.
    Ref<UIElement> track;

    void onStart() override;
    void onFrame() override;
    static void describe(Fields<HealthBar>& f);
};

// The revive offer's countdown: from 7 s of game time down to 0, then the
// run ends for good. It sits on the slider's object, which the run
// controller shows for each revive offer.
class CountDown : public Component {
public:
    static constexpr float kSeconds = 7.0f;

    Ref<Slider> countDown;

    void onEnable() override;
    void onFrame() override;
    static void describe(Fields<CountDown>& f);
};

}  // namespace wobble
