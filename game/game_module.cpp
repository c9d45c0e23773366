/*
 * Builds the full set of game component names that scene data can use. The economy, hazard and ads
 * groups are handed to their own functions, and the remaining classes are listed here directly.
 * The function keeps no guard against a second run; the static in loadGameData provides that.
 */
#include "game/game_module.h"

#include "engine/scene/registry.h"
#include "game/ads/ads_module.h"
#include "game/economy_module.h"
#include "game/hazards/cannon.h"
#include "game/hazards/hammer.h"
#include "game/hazards/hazards_module.h"
#include "game/player/follow_player.h"
#include "game/player/followers.h"
#include "game/player/jelly_wobble.h"
#include "game/player/obstacles.h"
#include "game/player/player.h"
#include "game/player/player_helpers.h"
#include "game/player/swipe.h"
#include "game/powerups/booster.h"
#include "game/powerups/magnetize.h"
#include "game/powerups/power_ups_manager.h"
#include "game/run/clock.h"
#include "game/run/daily_road.h"
#include "game/run/game_manager.h"
#include "game/run/revive.h"
#include "game/track/generator.h"
#include "game/track/lanes_maneger.h"
#include "game/track/obstacle_generator.h"
#include "game/track/two_lanes_generator.h"
#include "game/track/tile_manager.h"
#include "game/track/timed_spawners.h"
#include "game/ui/navigation.h"
#include "game/ui/options.h"
#include "game/ui/pause.h"

namespace wobble {

void registerGameComponents() {
    registerEconomyAndUiComponents();
    registerHazardComponents();
    registerAdsComponents();
    registerComponent<DailyRoad>("DailyRoad");
    registerComponent<DailyRoadEntry>("DailyRoadEntry");
    registerComponent<DailyRun>("DailyRun");
    registerComponent<OptionsApplier>("OptionsApplier");
    registerComponent<OptionsPanel>("OptionsPanel");
    registerComponent<Swipe>("Swipe");
    // This name is separate from the object tag "Player", which Shooter and HammerMovement search
    // for; changing one leaves the other as it was.
    registerComponent<Player>("Player");
    registerComponent<LowJump>("LowJump");
    registerComponent<Obstacles>("Obstacles");
    registerComponent<PlayerTest>("PlayerTest");
    registerComponent<FollowPlayer>("FollowPlayer");
    registerComponent<FollowCube>("FollowCube");
    registerComponent<Child>("Child");
    registerComponent<GroundFollow>("GroundFollow");
    registerComponent<JellyWobble>("JellyWobble");
    registerComponent<selfAware>("selfAware");
    registerComponent<coinsDespawn>("coinsDespawn");
    registerComponent<playerConnrector>("playerConnrector");
    registerComponent<GG>("GG");
    registerComponent<ImNowhere>("ImNowhere");
    registerComponent<Generator>("Generator");
    registerComponent<TwoLanesGenerator>("TwoLanesGenerator");
    registerComponent<LanesManeger>("LanesManeger");
    registerComponent<ObstacleGenerator>("ObstacleGenerator");
    registerComponent<TileManager>("TileManager");
    registerComponent<EnableGround>("EnableGround");
    registerComponent<Restert>("Restert");
    registerComponent<RestartGAME>("RestartGAME");
    registerComponent<ButtonS>("ButtonS");
    registerComponent<GameManager>("GameManager");
    // Shooter reads this once, when it starts, to choose its firing interval: at 90 seconds it
    // gets 0.75. With no Clock in the scene the run time counts as 0 and the interval is 1 second.
    registerComponent<Clock>("Clock");
    registerComponent<StartCount>("StartCount");
    registerComponent<PauseGame>("PauseGame");
    registerComponent<PowerUpsManager>("PowerUpsManager");
    registerComponent<ShieldEffect>("ShieldEffect");
    registerComponent<PowerUp>("PowerUp");
    registerComponent<Magnetize>("Magnetize");
    registerComponent<Pack>("Pack");
    registerComponent<Booster>("Booster");
    registerComponent<CoinsGenerator>("CoinsGenerator");
    registerComponent<RevivePrice>("RevivePrice");
    registerComponent<Revive>("Revive");
    registerComponent<ResumeGame>("ResumeGame");
    // Depends on Player after an impact: if the hammer held by Player is this object, the head
    // stays to rise later, otherwise it is destroyed 0.3 seconds after the hit.
    registerComponent<HammerMovement>("HammerMovement");
    // Sizes itself from the HammerMovement it refers to. With the head halfway down its drop, the
    // disc is at least half its full width, however far away the jelly is.
    registerComponent<HammerShadow>("HammerShadow");
    registerComponent<Shooter>("Shooter");
    registerComponent<Crosshair>("Crosshair");
    // Has no behaviour, but still needs an entry so that scene data can name it and set its
    // crossHair field.
    registerComponent<Rotation>("Rotation");
    registerComponent<CannonSpawner>("CannonSpawner");
    registerComponent<RollerSpawner>("RollerSpawner");
    registerComponent<PieGenerator>("PieGenerator");
}

}  // namespace wobble
