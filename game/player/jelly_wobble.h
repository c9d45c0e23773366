#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;
class Animator;
class ParticleEmitter;
class Player;

// The jelly's body reacts to what the jelly does: it squashes when it lands,
// leans into a lane change, stretches on take-off and flattens on a hit,
// and sparkles when a coin is taken. It sits on the visual body only (the
// collider and rigid body are its parent's), so it changes nothing in play;
// it reads the game's events and the player's ground flag, never the shared
// random sequence.
class JellyWobble : public Component {
public:
    Ref<Player> player;
    Ref<Animator> body;  // on this object unless set
    Ref<ParticleEmitter> coinSparkle;

    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onFrame() override;
    static void describe(Fields<JellyWobble>& f);

private:
    void react(const std::string& state);

    int listener_ = 0;
    bool wasOnGround_ = true;
};

}  // namespace wobble
