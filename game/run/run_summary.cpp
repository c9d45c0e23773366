#include "game/run/run_summary.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "game/economy/shop.h"
#include "game/player/player.h"
#include "game/powerups/power_ups_manager.h"
#include "game/run/game_manager.h"
#include "game/track/generator.h"

namespace wobble {

namespace {
const char* stateName(GameManager::Phase phase) {
    switch (phase) {
        case GameManager::Phase::CountingIn: return "counting in";
        case GameManager::Phase::Running:
        // A death on its way is not one yet.
        case GameManager::Phase::Dying: return "running";
        case GameManager::Phase::ReviveOffer: return "revive offer";
        case GameManager::Phase::GameOver: return "game over";
    }
    return "running";
}
}  // namespace

nlohmann::json runSummary(Engine& engine) {
    Scene& scene = engine.scene();
    GameManager* manager = engine.services().get<GameManager>();
    // A broken jelly is inactive and out of reach of the lookup; the run
    // controller still holds it.
    Player* player = manager && manager->player ? manager->player.get() : scene.findComponent<Player>();
    // Purchases are made in the menu, so they are counted for the whole
    // session, whichever scene is up.
    const int32_t purchases = sessionPurchases(scene);
    if (!manager && !player) return {{"purchases", purchases}};

    // On the jelly, so a broken jelly takes it out of reach of the lookup too.
    const PowerUpsManager* powerUps =
        player ? player->object().getComponent<PowerUpsManager>() : scene.findComponent<PowerUpsManager>();
    // A booster flight switches the road generation off, and the lookup
    // would miss it; the run controller holds it anyway.
    const Generator* generator = manager && manager->obstaclesGenerator ? manager->obstaclesGenerator.get()
                                                                       : scene.findComponent<Generator>();
    const char* state = "running";
    if (engine.time().timeScale() == 0.0f)
        state = "paused";
    else if (manager)
        state = stateName(manager->phase());

    return {
        {"distance", player ? player->object().transform().position().z : 0.0f},
        {"forwardSpeed", player ? player->forwardSpeed : 0.0f},
        {"laneChanges", player ? player->laneChangeCount() : 0},
        {"jumps", player ? player->jumpCount() : 0},
        {"obstaclesPlaced", generator ? generator->obstaclesPlaced() : 0},
        {"state", state},
        {"deaths", manager ? manager->deathCount() : 0},
        {"revives", manager ? manager->reviveCount() : 0},
        {"powerUps",
         {
             {"magnet", powerUps ? powerUps->magnetsTaken() : 0},
             {"shield", powerUps ? powerUps->shieldsRaised() : 0},
             {"booster", powerUps ? powerUps->flightsTaken() : 0},
         }},
        {"purchases", purchases},
    };
}

}  // namespace wobble
