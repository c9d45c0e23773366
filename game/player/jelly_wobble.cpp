/*
 * Turns game events and the player's ground flag into animation states on the body. The event
 * listener exists only between onEnable and onDisable, while landings are found by comparing the
 * flag from frame to frame.
 */
#include "game/player/jelly_wobble.h"

#include "engine/core/engine.h"
#include "engine/core/events.h"
#include "engine/core/scene_object.h"
#include "engine/present/animation.h"
#include "engine/present/effects.h"
#include "engine/scene/registry.h"
#include "game/player/player.h"

namespace wobble {

void JellyWobble::describe(Fields<JellyWobble>& f) {
    f.field("player", &JellyWobble::player);
    f.field("body", &JellyWobble::body);
    f.field("coinSparkle", &JellyWobble::coinSparkle);
}

void JellyWobble::onStart() {
    if (!body) body = Ref<Animator>(object().getComponent<Animator>());
    // Starting from the real flag lets a jelly that begins in the air and lands before the first
    // onFrame still play "land".
    if (player) wasOnGround_ = player->isOnTheGround;
}

void JellyWobble::onEnable() {
    // The callback captures `this`, so it must be removed before the component goes away.
    listener_ = engine().events().addListener([this](const std::string& type, const nlohmann::json& fields) {
        if (type == "laneChange") {
            // A missing direction counts as right.
            react(fields.value("direction", "") == "left" ? "laneLeft" : "laneRight");
        } else if (type == "jump") {
            react("takeOff");
        } else if (type == "hit") {
            react("hit");
        } else if (type == "coin" && coinSparkle) {
            coinSparkle->play();
        }
    });
}

void JellyWobble::onDisable() {
    if (listener_) engine().events().removeListener(listener_);
    // Zero means no listener, which makes the second call from onDestroy harmless.
    listener_ = 0;
}

void JellyWobble::onDestroy() { onDisable(); }

void JellyWobble::onFrame() {
    if (!player) return;
    // The player keeps no landing event; its ground flag turning on is the
    // moment the jelly meets the road again.
    const bool onGround = player->isOnTheGround;
    if (onGround && !wasOnGround_) react("land");
    wasOnGround_ = onGround;
}

void JellyWobble::react(const std::string& state) {
    if (body) body->play(state);
}

}  // namespace wobble
