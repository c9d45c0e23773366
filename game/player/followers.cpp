#include "game/player/followers.h"

#include <glm/geometric.hpp>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/present/effects.h"
#include "engine/present/render.h"
#include "engine/scene/registry.h"

namespace wobble {

void FollowCube::describe(Fields<FollowCube>& f) {
    f.field("player", &FollowCube::player);
    f.field("offset", &FollowCube::offset);
}

void FollowCube::onFrame() {
    if (player) transform().setPosition(player->transform().position() + offset);
}

void Child::describe(Fields<Child>& f) { f.field("offset", &Child::offset); }

void Child::onStart() { player = scene().findWithTag("Player"); }

void Child::onFrame() {
    if (player) transform().setLocalPosition(player->transform().position() + offset);
}

void GroundFollow::describe(Fields<GroundFollow>& f) { f.field("player", &GroundFollow::player); }

void GroundFollow::onFrame() {
    if (!player) return;
    const glm::vec3 p = player->transform().position();
    transform().setPosition(glm::vec3(p.x, kGroundY, p.z));
}

namespace {
// Takes an object that has fallen more than `behind` units behind the camera
// along the road out of play, and hands it to the scene for release: a root
// object that nothing refers to any more is freed at the end of the frame,
// one still referred to (a generator's tracked entry, say) is kept until
// nothing does.
void leaveWhenBehind(SceneObject& self, const Ref<SceneObject>& camera, float behind) {
    if (!camera) return;
    if (self.transform().position().z < camera->transform().position().z - behind) {
        self.setActive(false);
        self.scene().release(self);
    }
}
}  // namespace

void selfAware::onStart() { player = scene().findWithTag("MainCamera"); }
void selfAware::onFrame() { leaveWhenBehind(object(), player, kBehind); }

void coinsDespawn::onStart() { player = scene().findWithTag("MainCamera"); }
void coinsDespawn::onFrame() { leaveWhenBehind(object(), player, kBehind); }

void playerConnrector::describe(Fields<playerConnrector>& f) {
    f.field("rb", &playerConnrector::rb);
    f.field("pS", &playerConnrector::pS);
}

void playerConnrector::onFrame() {
    if (!rb || !pS) return;
    const float vz = rb->velocity().z;
    // Two separate tests: a slow forward crawl (0 < vz < 2) ends the frame
    // with the emitter off.
    if (vz > 0.0f && !pS->isEmitting()) pS->setEmission(true);
    if (vz < 2.0f && pS->isEmitting()) pS->setEmission(false);
}

void GG::describe(Fields<GG>& f) { f.field("distance", &GG::distance); }

void GG::onStart() {
    player = scene().findWithTag("Player");
    mesh = getComponent<MeshRenderer>();
    if (mesh) mesh->setEnabled(false);
}

void GG::onFrame() {
    if (!player || !mesh || mesh->enabled()) return;
    if (glm::distance(transform().position(), player->transform().position()) < distance) mesh->setEnabled(true);
}

void ImNowhere::onStart() {
    const glm::vec3 p = transform().position();
    transform().setPosition(glm::vec3(0.0f, 8.0f, p.z));
}

}  // namespace wobble
