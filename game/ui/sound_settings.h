#pragma once

// Music and effect volumes. They live only in the store and are re-applied
// every physics step, so a change made in one scene is heard in every scene
// on the next step.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/economy/stored_keys.h"

namespace wobble {

template <class T>
class Fields;
class AudioSource;
struct AudioClip;

class SoundSettings : public Component {
public:
    // Entry 1 plays the one-shot effects.
    static constexpr size_t kEffectSource = 1;
    static constexpr int kIndicators = 10;
    // The step the volume buttons add or take, in single precision.
    static constexpr float kStep = 0.1f;

    std::vector<Ref<AudioSource>> sources;
    Ref<AudioSource> music;
    std::vector<Ref<SceneObject>> thingies;
    std::vector<Ref<SceneObject>> sfxThingies;
    bool devOptions = false;

    // Plays the clip once over whatever the effect source is playing.
    void playSoundEffect(const std::shared_ptr<AudioClip>& clip);
    void increaseSFXVolume();
    void decreaseSFXVolume();
    void increaseMusicVolume();
    void decreaseMusicVolume();

    void onPhysics() override;
    static void describe(Fields<SoundSettings>& f);

private:
    void applyStoredVolumes();

    KeptStored<float> storedSfx_{keys::SFXVolume};
    KeptStored<float> storedMusic_{keys::MusicVolume};
};

// One more effect source outside SoundSettings::sources; it catches up with
// the effect volume every half second of game time.
class Volume : public Component {
public:
    static constexpr float kRefreshSeconds = 0.5f;

    Ref<AudioSource> audio;
    float sfx = 1.0f;
    float fixedTimer = kRefreshSeconds;

    void onStart() override;
    void onPhysics() override;
    static void describe(Fields<Volume>& f);
};

}  // namespace wobble
