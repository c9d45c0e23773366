/*
 * Ties the economy and interface component classes to the names by which scene data asks for them.
 * It is one flat list, run by registerGameComponents, which loadGameData in turn reaches once per
 * process before it reads templates and scenes. No call here takes a result from another.
 */
#include "game/economy_module.h"

#include "engine/scene/registry.h"
#include "game/economy/counters.h"
#include "game/economy/rewards.h"
#include "game/economy/shop.h"
#include "game/economy/show_score.h"
#include "game/ui/display.h"
#include "game/ui/menus.h"
#include "game/ui/overlays.h"
#include "game/ui/sound_settings.h"
#include "game/ui/store_notice.h"

namespace wobble {

void registerEconomyAndUiComponents() {
    // Each string repeats its class name letter for letter, capitals included. If a string
    // changes, scene data that still uses the old one no longer matches it.
    registerComponent<ScoreSystem>("ScoreSystem");
    registerComponent<CoinsSystem>("CoinsSystem");
    registerComponent<TotalJellies>("TotalJellies");
    registerComponent<TotalShields>("TotalShields");
    registerComponent<ShowScore>("ShowScore");
    registerComponent<lerpScore>("lerpScore");
    // This is the component class; the stored key spelled the same way lives in namespace keys, so
    // the two do not clash.
    registerComponent<PlayTime>("PlayTime");
    // Shooter and HammerMovement look this up in their scene to play effects; without one they
    // still work, but silently.
    registerComponent<SoundSettings>("SoundSettings");
    registerComponent<Volume>("Volume");
    registerComponent<PPOpener>("PPOpener");
    registerComponent<RandomHints>("RandomHints");
    registerComponent<Blur>("Blur");
    registerComponent<Curver>("Curver");
    registerComponent<HealthBar>("HealthBar");
    registerComponent<CountDown>("CountDown");
    registerComponent<UpgradesManager>("UpgradesManager");
    registerComponent<MagnetUpgrades>("MagnetUpgrades");
    registerComponent<Counts>("Counts");
    registerComponent<PreferencesManager>("PreferencesManager");
    registerComponent<DontDestroy>("DontDestroy");
    registerComponent<FreeReward>("FreeReward");
    registerComponent<Rewards>("Rewards");
    registerComponent<FreeWards>("FreeWards");
    registerComponent<HourlyReward>("HourlyReward");
    registerComponent<TimeManager>("TimeManager");
    registerComponent<ButtonManager>("ButtonManager");
    registerComponent<ShopOpener>("ShopOpener");
    registerComponent<SwitchPanels>("SwitchPanels");
    registerComponent<SpriteSwitch>("SpriteSwitch");
    registerComponent<QuitButton>("QuitButton");
    registerComponent<shopButton>("shopButton");
    registerComponent<PanelEvents>("PanelEvents");
    registerComponent<ShownInScenes>("ShownInScenes");
    registerComponent<SetResolution>("SetResolution");
    registerComponent<StoreNotice>("StoreNotice");
    // A separate class from SetResolution above, with its own entry.
    registerComponent<SETRESO>("SETRESO");
    registerComponent<ShrinkTexture>("ShrinkTexture");
    registerComponent<Resize>("Resize");
    registerComponent<FindSize>("FindSize");
}

}  // namespace wobble
