#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class UIElement;

// Hides UI elements while any of the cards covering them is shown: a score
// or a pause button showing through a dimmed end-of-run card competes with
// it. Hidden means fully transparent, which also keeps a hidden button from
// taking presses; the elements' own alpha comes back when the cards go.
class HideUnderCards : public Component {
public:
    std::vector<Ref<SceneObject>> cards;
    std::vector<Ref<UIElement>> hidden;

    void onFrame() override;
    void onDisable() override;
    static void describe(Fields<HideUnderCards>& f);

private:
    void restore();

    std::vector<float> savedAlpha_;
    bool covered_ = false;
};

}  // namespace wobble
