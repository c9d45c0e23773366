#include "engine/platform/mixer_output.h"

#include "engine/platform/sdl_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wobble {

namespace {

// Bursts of pickups overlap many short sounds; channels are added when all
// are busy, up to a ceiling that a voice handle can still name.
constexpr int kStartChannels = 32;
constexpr int kMaxChannels = 256;
// A voice handle is (generation << 8) | channel, so a channel reused by a
// later sound never makes an old handle look alive.
constexpr int kChannelBits = 8;

int mixVolume(float v) {
    if (std::isnan(v)) v = 0.0f;
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

}  // namespace

std::unique_ptr<MixerOutput> MixerOutput::open(std::string& error) {
    if (!loadMixer(error)) return nullptr;
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = sdl().SDL_GetError();
        return nullptr;
    }
    // A short device buffer keeps a tap's sound close to the tap.
    if (mixer().Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = sdl().SDL_GetError();
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<MixerOutput> out(new MixerOutput());
    out->channels_ = mixer().Mix_AllocateChannels(kStartChannels);
    out->owner_.assign(static_cast<size_t>(out->channels_), -1);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (mixer().Mix_QuerySpec(&rate, &format, &channels) == 0) {
        error = sdl().SDL_GetError();
        return nullptr;
    }
    out->deviceRate_ = rate;
    out->deviceFormat_ = format;
    out->deviceChannels_ = channels;
    return out;
}

MixerOutput::~MixerOutput() {
    mixer().Mix_HaltChannel(-1);
    for (auto& [clip, cached] : cache_) release(cached);
    cache_.clear();
    mixer().Mix_CloseAudio();
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerOutput::release(Cached& c) {
    if (!c.chunk) return;
    for (int ch = 0; ch < channels_; ++ch)
        if (mixer().Mix_GetChunk(ch) == c.chunk) mixer().Mix_HaltChannel(ch);
    // The chunk only points into `pcm`, which stays ours to free.
    mixer().Mix_FreeChunk(c.chunk);
    c.chunk = nullptr;
}

Mix_Chunk* MixerOutput::chunkFor(const AudioClip& clip) {
    auto it = cache_.find(clip.identity.value());
    if (it != cache_.end()) {
        if (it->second.source == clip.pcm().data() && it->second.sourceCount == clip.samples.size())
            return it->second.chunk;
        // The same clip with its samples changed in place.
        release(it->second);
        cache_.erase(it);
    }
    if (clip.pcm().empty() || clip.sampleRate <= 0) return nullptr;

    SDL_AudioCVT cvt;
    if (sdl().SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, clip.sampleRate, deviceFormat_,
                          static_cast<Uint8>(deviceChannels_), deviceRate_) < 0)
        return nullptr;
    Cached c;
    c.source = clip.samples.data();
    c.sourceCount = clip.samples.size();
    const size_t bytes = clip.samples.size() * sizeof(int16_t);
    c.pcm.resize(bytes * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(c.pcm.data(), clip.samples.data(), bytes);
    cvt.len = static_cast<int>(bytes);
    cvt.buf = c.pcm.data();
    if (cvt.needed) {
        if (sdl().SDL_ConvertAudio(&cvt) != 0) return nullptr;
        c.pcm.resize(static_cast<size_t>(cvt.len_cvt));
    }
    c.chunk = mixer().Mix_QuickLoad_RAW(c.pcm.data(), static_cast<Uint32>(c.pcm.size()));
    if (!c.chunk) return nullptr;
    Mix_Chunk* chunk = c.chunk;
    cache_.emplace(clip.identity.value(), std::move(c));
    return chunk;
}

int MixerOutput::play(const AudioClip& clip, float volume, bool loop) {
    Mix_Chunk* chunk = chunkFor(clip);
    if (!chunk) return -1;
    // The channel is chosen here rather than by the mixer so its level can be
    // set before the first sample is heard.
    int ch = freeChannel();
    if (ch < 0 && channels_ < kMaxChannels) {
        channels_ = mixer().Mix_AllocateChannels(std::min(channels_ * 2, kMaxChannels));
        owner_.resize(static_cast<size_t>(channels_), -1);
        ch = freeChannel();
    }
    if (ch < 0) return -1;
    mixer().Mix_Volume(ch, mixVolume(volume));
    if (mixer().Mix_PlayChannelTimed(ch, chunk, loop ? -1 : 0, -1) < 0) return -1;
    if (paused_) mixer().Mix_Pause(ch);
    generation_ = (generation_ + 1) & 0x3FFFFF;
    const int voice = (generation_ << kChannelBits) | ch;
    owner_[static_cast<size_t>(ch)] = voice;
    return voice;
}

int MixerOutput::freeChannel() const {
    for (int ch = 0; ch < channels_; ++ch)
        if (!mixer().Mix_Playing(ch)) return ch;
    return -1;
}

int MixerOutput::channelOf(int voice) const {
    if (voice < 0) return -1;
    const int ch = voice & ((1 << kChannelBits) - 1);
    if (ch >= channels_ || owner_[static_cast<size_t>(ch)] != voice) return -1;
    return ch;
}

void MixerOutput::stop(int voice) {
    const int ch = channelOf(voice);
    if (ch < 0) return;
    mixer().Mix_HaltChannel(ch);
    owner_[static_cast<size_t>(ch)] = -1;
}

void MixerOutput::setVolume(int voice, float volume) {
    const int ch = channelOf(voice);
    if (ch >= 0) mixer().Mix_Volume(ch, mixVolume(volume));
}

bool MixerOutput::isPlaying(int voice) const {
    const int ch = channelOf(voice);
    // A paused channel still counts: it resumes where it was.
    return ch >= 0 && mixer().Mix_Playing(ch) != 0;
}

void MixerOutput::pauseAll(bool paused) {
    paused_ = paused;
    if (paused)
        mixer().Mix_Pause(-1);
    else
        mixer().Mix_Resume(-1);
}

}  // namespace wobble
