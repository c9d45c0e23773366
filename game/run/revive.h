#pragma once

// The revive offer's price and the closing of its panel. Reviving itself is
// the run controller's (GameManager::Revive).

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class Text;

// The jellies a revive costs in this scene: 1 at first, doubled by each
// call of revive() that scene data makes.
class RevivePrice : public Component {
public:
    int32_t reviveCost = 1;
    Ref<Text> costText;

    void revive();

    void onStart() override;
    static void describe(Fields<RevivePrice>& f);

private:
    void show();
};

// Lets the revive panel's animation close it again.
class Revive : public Component {
public:
    Ref<Animator> revivePanel;

    void setfalse();
    static void describe(Fields<Revive>& f);
};

}  // namespace wobble
