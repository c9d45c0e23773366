#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace wobble {

template <class T>
class Fields;

// Which sound a clip is, for caches of its converted samples: every clip
// gets its own on creation, and so does a copy or a clip assigned over, as
// its samples may change apart from the original's. A later clip at a freed
// clip's address is never taken for it.
class ClipIdentity {
public:
    ClipIdentity() : value_(next()) {}
    ClipIdentity(const ClipIdentity&) : value_(next()) {}
    ClipIdentity& operator=(const ClipIdentity&) {
        value_ = next();
        return *this;
    }
    uint64_t value() const { return value_; }

private:
    static uint64_t next();
    uint64_t value_;
};

// Synthesised sound, shared by name (an asset).
struct AudioClip {
    ClipIdentity identity;
    std::string name;
    int sampleRate = 44100;
    // Mono. A clip built from a definition fills them on first use (pcm()),
    // so a run without an audio device never spends time synthesising.
    mutable std::vector<int16_t> samples;
    mutable std::function<void(const AudioClip&)> synthesize;
    size_t declaredSamples = 0;

    size_t sampleCount() const { return synthesize ? declaredSamples : samples.size(); }
    float length() const {
        return sampleRate > 0 ? static_cast<float>(sampleCount()) / static_cast<float>(sampleRate) : 0.0f;
    }
    const std::vector<int16_t>& pcm() const {
        if (synthesize) {
            auto fill = std::move(synthesize);
            synthesize = nullptr;
            fill(*this);
        }
        return samples;
    }
};

// What the mixer does for a source. The front end provides it as a service;
// headless runs have none and sources keep their state by clock alone.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Returns a voice handle (>= 0) or -1.
    virtual int play(const AudioClip& clip, float volume, bool loop) = 0;
    virtual void stop(int voice) = 0;
    virtual void setVolume(int voice, float volume) = 0;
    virtual bool isPlaying(int voice) const = 0;
    virtual void pauseAll(bool paused) = 0;
};

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool playOnStart = false;
    // The music source is mixed as music (one looping voice).
    bool music = false;

    float volume() const { return volume_; }
    // Values outside 0..1 are clamped.
    void setVolume(float v);

    void play();
    void stop();
    // Overlaps whatever this source is already playing.
    void playOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
    bool isPlaying() const;
    // Voices of this source still sounding (the main one and one-shots).
    int playingCount() const;

    void onStart() override;
    void onDisable() override;
    void onDestroy() override;
    static void describe(Fields<AudioSource>& f);

    struct Voice;

private:
    bool voiceSounding(const Voice& v) const;
    void prune();
    void startVoice(const AudioClip& c, float volumeScale, bool looping, bool main);
    void stopVoice(Voice& v);

    float volume_ = 1.0f;
    std::vector<std::shared_ptr<Voice>> voices_;
};

}  // namespace wobble
