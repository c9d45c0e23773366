#include "engine/present/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/common.hpp>
#include <limits>

#include "engine/core/engine.h"
#include "engine/scene/registry.h"

namespace wobble {

uint64_t ClipIdentity::next() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}


// One sound started by a source. With a mixer it is the mixer's voice;
// without one (headless) it lasts exactly the clip's length on the unscaled
// clock, so game logic and tests see the same playing state either way.
struct AudioSource::Voice {
    AudioOutput* output = nullptr;  // the mixer it was started on, if any
    int handle = -1;
    double endsAt = 0.0;            // unscaled seconds; infinity while looping
    float volumeScale = 1.0f;
    bool main = false;              // started by play(), not a one-shot
};

namespace {

float clamp01(float v) {
    // NaN would otherwise survive the clamp and reach the mixer.
    if (std::isnan(v)) return 0.0f;
    return glm::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void AudioSource::setVolume(float v) {
    volume_ = clamp01(v);
    AudioOutput* out = engine().services().get<AudioOutput>();
    if (!out) return;
    for (const auto& voice : voices_)
        if (voice->output == out && voice->handle >= 0)
            out->setVolume(voice->handle, clamp01(volume_ * voice->volumeScale));
}

bool AudioSource::voiceSounding(const Voice& v) const {
    AudioOutput* out = engine().services().get<AudioOutput>();
    if (v.output) {
        // A mixer that has gone away (or was replaced) can no longer be asked,
        // and whatever it played stopped with it.
        return v.output == out && v.handle >= 0 && out->isPlaying(v.handle);
    }
    return engine().time().unscaledTime() < v.endsAt;
}

void AudioSource::prune() {
    std::erase_if(voices_, [this](const std::shared_ptr<Voice>& v) { return !voiceSounding(*v); });
}

void AudioSource::startVoice(const AudioClip& c, float volumeScale, bool looping, bool main) {
    prune();
    auto voice = std::make_shared<Voice>();
    voice->volumeScale = clamp01(volumeScale);
    voice->main = main;
    if (AudioOutput* out = engine().services().get<AudioOutput>()) {
        voice->output = out;
        voice->handle = out->play(c, clamp01(volume_ * voice->volumeScale), looping);
        if (voice->handle < 0) return;
    } else {
        const double now = engine().time().unscaledTime();
        voice->endsAt = looping ? std::numeric_limits<double>::infinity() : now + static_cast<double>(c.length());
        if (voice->endsAt <= now) return;
    }
    voices_.push_back(std::move(voice));
}

void AudioSource::stopVoice(Voice& v) {
    AudioOutput* out = engine().services().get<AudioOutput>();
    if (v.output && v.output == out && v.handle >= 0) out->stop(v.handle);
    v.output = nullptr;
    v.endsAt = 0.0;
}

void AudioSource::play() {
    // Like a tape deck: play() restarts the source's own clip, while one-shots
    // already sounding are left to finish.
    for (const auto& v : voices_)
        if (v->main) stopVoice(*v);
    if (!clip || clip->sampleCount() == 0) {
        prune();
        return;
    }
    startVoice(*clip, 1.0f, loop || music, true);
}

void AudioSource::stop() {
    for (const auto& v : voices_) stopVoice(*v);
    voices_.clear();
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!c || c->sampleCount() == 0) return;
    startVoice(*c, volumeScale, false, false);
}

bool AudioSource::isPlaying() const { return playingCount() > 0; }

int AudioSource::playingCount() const {
    int n = 0;
    for (const auto& v : voices_)
        if (voiceSounding(*v)) ++n;
    return n;
}

void AudioSource::onStart() {
    if (playOnStart) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() { stop(); }

void AudioSource::describe(Fields<AudioSource>& f) {
    f.field("clip", &AudioSource::clip);
    f.field("loop", &AudioSource::loop);
    f.field("playOnStart", &AudioSource::playOnStart);
    f.field("music", &AudioSource::music);
    f.property("volume", &AudioSource::setVolume);
    f.operation("play", &AudioSource::play);
    f.operation("stop", &AudioSource::stop);
}

}  // namespace wobble
