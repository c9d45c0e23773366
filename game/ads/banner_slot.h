#pragma once

// The menu's place for a banner. It asks the surviving ad manager for one
// once the menu has been on screen for a moment, and puts it away as soon
// as the menu goes, so a banner never stays over the loading panel or a run.
// Which service serves it, and where that service puts it, is the ad
// manager's choice.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;

class BannerSlot : public Component {
public:
    // The panel the banner belongs with (the main menu); without one, the
    // slot's own object.
    Ref<SceneObject> panel;
    // Seconds of real time the panel is shown before the banner is asked
    // for: the ad services are still loading as the menu first appears.
    float showAfter = 0.0f;

    void onEnable() override;
    void onFrame() override;
    void onDisable() override;
    static void describe(Fields<BannerSlot>& f);

    bool showing() const { return showing_; }

private:
    void hide();

    float shownFor_ = 0.0f;
    bool showing_ = false;
};

}  // namespace wobble
