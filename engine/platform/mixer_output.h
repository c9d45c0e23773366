#pragma once

// The sound device: audio sources' voices on SDL2_mixer channels. Only the
// windowed program opens one; headless runs have no audio device at all.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/present/audio.h"

struct Mix_Chunk;

namespace wobble {

class MixerOutput : public AudioOutput {
public:
    // Opens the default device; null with `error` set when there is none.
    static std::unique_ptr<MixerOutput> open(std::string& error);
    ~MixerOutput() override;
    MixerOutput(const MixerOutput&) = delete;
    MixerOutput& operator=(const MixerOutput&) = delete;

    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    void setVolume(int voice, float volume) override;
    bool isPlaying(int voice) const override;
    // Focus loss: everything holds where it is and resumes together.
    void pauseAll(bool paused) override;

    int channelCount() const { return channels_; }
    size_t cachedClips() const { return cache_.size(); }

private:
    MixerOutput() = default;

    struct Cached {
        const int16_t* source = nullptr;  // the clip's samples when converted
        size_t sourceCount = 0;
        std::vector<uint8_t> pcm;         // in the device's format
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* chunkFor(const AudioClip& clip);
    void release(Cached& c);
    int channelOf(int voice) const;
    int freeChannel() const;

    std::unordered_map<uint64_t, Cached> cache_;  // by the clip's identity
    std::vector<int> owner_;  // per channel: the voice last started on it
    int channels_ = 0;
    int generation_ = 0;
    int deviceRate_ = 44100;
    uint16_t deviceFormat_ = 0;
    int deviceChannels_ = 2;
    bool paused_ = false;
};

}  // namespace wobble
