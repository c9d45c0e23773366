/*
 * Thins freshly placed coins against those already on the road. Tagged coins are first sorted by
 * whether they sit under the placed object, then each new one is measured against the older ones
 * only.
 */
#include "game/track/coin_spacing.h"

#include <glm/geometric.hpp>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace wobble {

namespace {

bool isWithin(const Transform& t, const Transform& root) {
    for (const Transform* p = &t; p; p = p->parent())
        if (p == &root) return true;
    return false;
}

}  // namespace

void leaveOutCrowdedCoins(Scene& scene, const Ref<SceneObject>& placed, float apart) {
    if (!placed) return;
    const Transform& root = placed->transform();
    std::vector<SceneObject*> mine, theirs;
    for (SceneObject* coin : scene.withTag("Coin")) {
        // A coin already on its way out holds no place on the road.
        if (coin->destroyRequested()) continue;
        (isWithin(coin->transform(), root) ? mine : theirs).push_back(coin);
    }
    // Squared distances are compared, which saves a root: 0.62 gives about 0.384. A coin exactly
    // `apart` away stays.
    const float apart2 = apart * apart;
    for (SceneObject* coin : mine) {
        const glm::vec3 at = coin->transform().position();
        for (const SceneObject* other : theirs) {
            const glm::vec3 d = other->transform().position() - at;
            if (glm::dot(d, d) < apart2) {
                scene.destroy(*coin);
                // One close neighbour is enough, and stopping here requests the destruction only
                // once.
                break;
            }
        }
    }
}

}  // namespace wobble
