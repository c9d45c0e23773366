#include "game/powerups/magnetize.h"

#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "game/powerups/power_ups_manager.h"

namespace wobble {

void Magnetize::onStart() {
    player_ = Ref<SceneObject>(scene().findWithTag("Player"));
    powerUpsManager_ = Ref<PowerUpsManager>(scene().findComponent<PowerUpsManager>());
}

void Magnetize::onPhysics() {
    // Every coin on the road passes here every step, and its scale is
    // nearly always right already: setting it again would only mark the
    // coin's world pose as changed.
    if (transform().localScale() != glm::vec3(kCoinScale)) transform().setLocalScale(glm::vec3(kCoinScale));
    if (!player_ || !powerUpsManager_ || !powerUpsManager_->magnetize) return;
    const glm::vec3 own = transform().position();
    const glm::vec3 target = player_->transform().position();
    if (own.z - target.z >= kReach) return;
    const glm::vec3 gap = target - own;
    const float step = kPullSpeed * time().physicsStep();
    const float length = glm::length(gap);
    // A straight move that stops on the jelly rather than passing it.
    transform().setPosition(length <= step || length <= 0.0f ? target : own + gap * (step / length));
}

void Magnetize::onTriggerBegin(SceneObject& other) {
    if (other.compareTag("DestroyCoin") || other.compareTag("Magnet") || other.compareTag("Shald"))
        scene().destroy(object());
}

void Pack::onTriggerBegin(SceneObject& other) {
    if (other.compareTag("Cutter") || other.compareTag("Coin")) scene().destroy(other);
}

}  // namespace wobble
