#pragma once

// Small components of the pickups on the road: the magnet's pull on a coin,
// and the pack that clears what overlaps a jetpack pickup.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

class PowerUpsManager;

// On a coin: while the magnet is on, the coin flies to the jelly once it is
// less than kReach ahead of it (or anywhere behind it).
class Magnetize : public Component {
public:
    static constexpr float kReach = 20.0f;
    static constexpr float kPullSpeed = 35.0f;
    // The coin models are built for this scale.
    static constexpr float kCoinScale = 35.0f;

    void onStart() override;
    void onPhysics() override;
    void onTriggerBegin(SceneObject& other) override;

private:
    Ref<SceneObject> player_;
    Ref<PowerUpsManager> powerUpsManager_;
};

// Removes cutters and coins that overlap its object, so a pickup is never
// buried in them.
class Pack : public Component {
public:
    void onTriggerBegin(SceneObject& other) override;
};

}  // namespace wobble
