#include "game/economy_module.h"

#include "engine/scene/registry.h"
#include "game/economy/counters.h"
#include "game/economy/show_score.h"
#include "game/ui/overlays.h"
#include "game/ui/sound_settings.h"

namespace wobble {

void registerEconomyAndUiComponents() {
    registerComponent<ScoreSystem>("ScoreSystem");
    registerComponent<CoinsSystem>("CoinsSystem");
    registerComponent<TotalJellies>("TotalJellies");
    registerComponent<TotalShields>("TotalShields");
    registerComponent<ShowScore>("ShowScore");
    registerComponent<lerpScore>("lerpScore");
    registerComponent<PlayTime>("PlayTime");
    registerComponent<SoundSettings>("SoundSettings");
    registerComponent<Volume>("Volume");
    registerComponent<PPOpener>("PPOpener");
    registerComponent<RandomHints>("RandomHints");
    registerComponent<Blur>("Blur");
    registerComponent<Curver>("Curver");
    registerComponent<HealthBar>("HealthBar");
    registerComponent<CountDown>("CountDown");
}

}  // namespace wobble
