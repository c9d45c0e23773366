#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class RigidBody;
class Swipe;

// Makes the jelly fall faster than it rises, and cuts a rise short unless
// the up swipe is happening right now: a snappier jump than plain gravity.
class LowJump : public Component {
public:
    Ref<RigidBody> rb;
    float fallMultiplier = 1.75f;
    float lowJumpMultiplier = 2.0f;
    Ref<Swipe> swipeControls;

    void onCreate() override;
    void onFrame() override;
    static void describe(Fields<LowJump>& f);
};

// Developer driver: pushes a body around with the a, d, w and s keys.
class PlayerTest : public Component {
public:
    Ref<RigidBody> rb;
    float force = 0.0f;

    void onFrame() override;
    static void describe(Fields<PlayerTest>& f);
};

}  // namespace wobble
