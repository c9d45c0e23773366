#include "game/hazards/hammer.h"

#include <algorithm>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/audio.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/scene/registry.h"
#include "game/player/player.h"
#include "game/run/clock.h"
#include "game/ui/sound_settings.h"

namespace wobble {

void HammerMovement::describe(Fields<HammerMovement>& f) {
    f.field("handle", &HammerMovement::handle);
    f.field("cube", &HammerMovement::cube);
    f.field("hasSquished", &HammerMovement::hasSquished);
    f.field("fall", &HammerMovement::fall);
    f.field("minValue", &HammerMovement::minValue);
    f.operation("destroySelf", &HammerMovement::destroySelf);
}

void HammerMovement::updateFlying() {
    if (!player) return;
    // Exactly at the limit the last reading stands.
    const float y = player->transform().position().y;
    if (y > kFlyingHeight) playerisFlying = true;
    if (y < kFlyingHeight) playerisFlying = false;
}

void HammerMovement::onStart() {
    player = scene().findWithTag("Player");
    updateFlying();
    showHead(false);
    if (handle) handle->setEnabled(false);
    hasLerped = false;
    hasShaked = false;
    hasSquished = false;
    clock = Ref<Clock>(scene().findComponent<Clock>());
}

void HammerMovement::onPhysics() {
    if (hasSquished) {
        // Lifts itself off the flattened jelly; the drop never comes back.
        const glm::vec3 p = transform().localPosition();
        const glm::vec3 top(p.x, kRiseHeight, p.z);
        transform().setLocalPosition(glm::mix(p, top, std::min(1.0f, time().physicsStep())));
        return;
    }
    updateFlying();
    if (!player) return;
    const glm::vec3 jelly = player->transform().position();
    const glm::vec3 here = transform().position();
    if (glm::distance(here, jelly) < kRevealDistance) {
        if (handle) handle->setEnabled(true);
        showHead(true);
    }
    glm::vec3 local = transform().localPosition();
    // Also once the jelly is past it: a hammer left hanging behind a jelly
    // that jumped under it still comes down.
    if (here.z - jelly.z <= kDropReach && !playerisFlying) {
        local.y -= kDropPerTick;
        if (!dropReported_) {
            dropReported_ = true;
            engine().events().emit("hammerDrop", {{"x", here.x}, {"z", here.z}, {"playerX", jelly.x}});
        }
    }
    local.y = std::max(local.y, minValue);
    // A hammer hangs still until it drops and lies still once down; writing
    // the same place again would only mark its pose as moved.
    if (local != transform().localPosition()) transform().setLocalPosition(local);

    if (cube && !hasShaked && glm::distance(transform().position(), cube->transform().position()) < kImpactDistance)
        impact();
}

void HammerMovement::impact() {
    if (auto* shake = engine().services().get<CameraShake>()) shake->shakeOnce(2.0f, 2.0f, 0.1f, 0.1f);
    hasShaked = true;
    scene().destroy(*cube);
    // A head that came down on the jelly stays: the jelly's own handling
    // flags it a second later and it rises off the flattened jelly. Removed
    // at once, as a head that only hit the block is, it could never rise.
    invoke(
        [this] {
            if (!caughtTheJelly()) destroySelf();
        },
        kRemoveAfterImpact);
    if (SoundSettings* sound = scene().findComponent<SoundSettings>()) sound->playSoundEffect(fall);
}

void HammerMovement::showHead(bool shown) {
    if (MeshRenderer* head = getComponent<MeshRenderer>()) head->setEnabled(shown);
}

bool HammerMovement::caughtTheJelly() const {
    const Player* p = player ? player->getComponent<Player>() : nullptr;
    return p && p->hammer && p->hammer.get() == &object();
}

void HammerMovement::destroySelf() { scene().destroy(object()); }

void HammerShadow::describe(Fields<HammerShadow>& f) {
    f.field("hammer", &HammerShadow::hammer);
    f.field("smallest", &HammerShadow::smallest);
}

void HammerShadow::onStart() {
    fullScale_ = transform().localScale();
    if (hammer) restHeight_ = hammer->transform().localPosition().y;
    onFrame();
}

void HammerShadow::onFrame() {
    float share = smallest;
    if (hammer) {
        const HammerMovement& h = *hammer;
        if (h.player) {
            // Spreads over the last stretch before the drop point.
            const float ahead = h.transform().position().z - h.player->transform().position().z;
            const float span = HammerMovement::kRevealDistance - HammerMovement::kDropReach;
            const float closeness = 1.0f - glm::clamp((ahead - HammerMovement::kDropReach) / span, 0.0f, 1.0f);
            share = glm::mix(smallest, 1.0f, closeness);
        }
        const float fallen = restHeight_ - h.transform().localPosition().y;
        const float drop = restHeight_ - h.minValue;
        if (drop > 0.0f) share = std::max(share, glm::clamp(fallen / drop, 0.0f, 1.0f));
    }
    transform().setLocalScale(glm::vec3(fullScale_.x * share, fullScale_.y, fullScale_.z * share));
}

}  // namespace wobble
