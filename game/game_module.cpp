#include "game/game_module.h"

#include "engine/scene/registry.h"
#include "game/economy_module.h"
#include "game/hazards/hazards_module.h"
#include "game/player/follow_player.h"
#include "game/player/followers.h"
#include "game/player/obstacles.h"
#include "game/player/player.h"
#include "game/player/player_helpers.h"
#include "game/player/swipe.h"
#include "game/run/clock.h"
#include "game/run/game_manager.h"
#include "game/track/generator.h"
#include "game/ui/navigation.h"
#include "game/ui/pause.h"

namespace wobble {

void registerGameComponents() {
    registerEconomyAndUiComponents();
    registerHazardComponents();
    registerComponent<Swipe>("Swipe");
    registerComponent<Player>("Player");
    registerComponent<LowJump>("LowJump");
    registerComponent<Obstacles>("Obstacles");
    registerComponent<PlayerTest>("PlayerTest");
    registerComponent<FollowPlayer>("FollowPlayer");
    registerComponent<FollowCube>("FollowCube");
    registerComponent<Child>("Child");
    registerComponent<GroundFollow>("GroundFollow");
    registerComponent<selfAware>("selfAware");
    registerComponent<coinsDespawn>("coinsDespawn");
    registerComponent<playerConnrector>("playerConnrector");
    registerComponent<GG>("GG");
    registerComponent<ImNowhere>("ImNowhere");
    registerComponent<Generator>("Generator");
    registerComponent<Restert>("Restert");
    registerComponent<RestartGAME>("RestartGAME");
    registerComponent<ButtonS>("ButtonS");
    registerComponent<GameManager>("GameManager");
    registerComponent<Clock>("Clock");
    registerComponent<StartCount>("StartCount");
    registerComponent<PauseGame>("PauseGame");
    registerComponent<ResumeGame>("ResumeGame");
}

}  // namespace wobble
