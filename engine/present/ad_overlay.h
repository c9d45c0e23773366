#pragma once

// Shows what the simulated ad services have on screen: each visible banner
// as a labelled strip where it sits, and a full-screen ad as a cover that
// says it is a simulated ad, counts down, and offers a close control (and,
// for a rewarded video of ad service A, a "Learn more" control). It lives on
// a canvas of its own above every other, on an object that survives scene
// changes. Headless runs carry it too, so a scripted press on the close
// control does the same with or without a window.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

class Button;
class Image;
class SceneObject;
class Text;

class AdOverlay : public Component {
public:
    // Draws above every scene canvas.
    static constexpr int32_t kSortOrder = 1000;

    // A persistent root object with the canvas and this presenter.
    static AdOverlay& create(Scene& scene);

    void onCreate() override;
    void onFrame() override;

    SceneObject* cover() const { return cover_.get(); }
    Button* closeButton() const { return close_.get(); }

private:
    void build();

    Ref<SceneObject> banners_[2];
    Ref<Text> bannerLabels_[2];
    Ref<SceneObject> cover_;
    Ref<Text> title_;
    Ref<Text> detail_;
    Ref<Text> countdown_;
    Ref<Button> close_;
    Ref<Button> learnMore_;
    bool built_ = false;
};

}  // namespace wobble
