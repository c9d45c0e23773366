#include "game/ui/sound_settings.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/present/audio.h"
#include "engine/scene/registry.h"
#include "game/economy/stored_keys.h"

namespace wobble {

namespace {
// The bounds are tested on the value read before the step, so a stored
// volume may end a hair outside 0..1; the audio source clamps what it plays.
void stepUp(Prefs& prefs, const StoredKey<float>& key) {
    const float v = readStored(prefs, key, keys::kVolumeStepAbsent);
    if (v < 1.0f) writeStored(prefs, key, v + SoundSettings::kStep);
}

void stepDown(Prefs& prefs, const StoredKey<float>& key) {
    const float v = readStored(prefs, key, keys::kVolumeStepAbsent);
    if (v > 0.0f) writeStored(prefs, key, v - SoundSettings::kStep);
}

// Re-applying the volume a source already has changes nothing it plays, so
// the step (which every source takes at every physics tick) is skipped.
void applyVolume(AudioSource& source, float volume) {
    if (source.volume() != volume) source.setVolume(volume);
}

// Indicator i is lit from the single-precision tenth (i + 1) / 10 upward.
void light(const std::vector<Ref<SceneObject>>& indicators, float volume) {
    const int n = std::min<int>(SoundSettings::kIndicators, static_cast<int>(indicators.size()));
    for (int i = 0; i < n; ++i) {
        const float threshold = static_cast<float>(i + 1) / 10.0f;
        if (const auto& o = indicators[static_cast<size_t>(i)]) o->setActive(volume >= threshold);
    }
}
}  // namespace

void SoundSettings::describe(Fields<SoundSettings>& f) {
    f.field("sources", &SoundSettings::sources);
    f.field("music", &SoundSettings::music);
    f.field("thingies", &SoundSettings::thingies);
    f.field("sfxThingies", &SoundSettings::sfxThingies);
    f.field("devOptions", &SoundSettings::devOptions);
    f.operation("increaseSFXVolume", &SoundSettings::increaseSFXVolume);
    f.operation("decreaseSFXVolume", &SoundSettings::decreaseSFXVolume);
    f.operation("increaseMusicVolume", &SoundSettings::increaseMusicVolume);
    f.operation("decreaseMusicVolume", &SoundSettings::decreaseMusicVolume);
}

void SoundSettings::playSoundEffect(const std::shared_ptr<AudioClip>& clip) {
    if (sources.size() <= kEffectSource || !sources[kEffectSource]) return;
    sources[kEffectSource]->playOneShot(clip);
}

// The volumes are also applied right after a step: the sound panel can be
// opened from the pause panel, where no physics step runs, and its bars
// must answer the press.
void SoundSettings::increaseSFXVolume() {
    stepUp(prefs(), keys::SFXVolume);
    applyStoredVolumes();
}
void SoundSettings::decreaseSFXVolume() {
    stepDown(prefs(), keys::SFXVolume);
    applyStoredVolumes();
}
void SoundSettings::increaseMusicVolume() {
    stepUp(prefs(), keys::MusicVolume);
    applyStoredVolumes();
}
void SoundSettings::decreaseMusicVolume() {
    stepDown(prefs(), keys::MusicVolume);
    applyStoredVolumes();
}

void SoundSettings::applyStoredVolumes() {
    // Each volume is read once a step: nothing in between can write it.
    const float sfx = storedSfx_.read(prefs());
    const float musicVolume = storedMusic_.read(prefs());
    for (const auto& s : sources)
        if (s) applyVolume(*s, sfx);
    if (music) applyVolume(*music, musicVolume);
    light(thingies, musicVolume);
    light(sfxThingies, sfx);
}

void SoundSettings::onPhysics() {
    applyStoredVolumes();
    if (devOptions && input().key("h")) {
        eraseStored(prefs(), keys::MusicVolume);
        eraseStored(prefs(), keys::SFXVolume);
    }
}

void Volume::describe(Fields<Volume>& f) { f.field("audio", &Volume::audio); }

void Volume::onStart() { fixedTimer = kRefreshSeconds; }

void Volume::onPhysics() {
    fixedTimer -= time().physicsStep();
    if (fixedTimer > 0.0f) return;
    sfx = readStored(prefs(), keys::SFXVolume);
    fixedTimer = kRefreshSeconds;
    if (audio) audio->setVolume(sfx);
}

}  // namespace wobble
