// The SDL2_mixer output, on SDL's dummy audio driver so no device is needed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/mixer_output.h"
#include "engine/platform/sdl_library.h"
#include "engine/present/audio.h"
#include "engine/present/present_module.h"

namespace wobble {
namespace {

struct MixerTest : ::testing::Test {
    std::unique_ptr<MixerOutput> mixer;
    AudioClip clip;

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        mixer = MixerOutput::open(error);
        if (!mixer) GTEST_SKIP() << "no dummy audio driver: " << error;
        // Long enough that nothing ends by itself during a test.
        clip.name = "hum";
        clip.sampleRate = 22050;
        clip.samples.assign(22050 * 20, 0);
        for (size_t i = 0; i < clip.samples.size(); ++i) clip.samples[i] = static_cast<int16_t>((i % 50) * 400 - 10000);
    }
};

TEST_F(MixerTest, OverlappingVoicesBeyondTheFirstChannelsAllSound) {
    EXPECT_GE(mixer->channelCount(), 32);
    std::vector<int> voices;
    for (int i = 0; i < 40; ++i) voices.push_back(mixer->play(clip, 0.5f, false));
    for (int v : voices) {
        ASSERT_GE(v, 0);
        EXPECT_TRUE(mixer->isPlaying(v));
    }
    EXPECT_GE(mixer->channelCount(), 40);
    EXPECT_EQ(mixer->cachedClips(), 1u) << "a clip is converted once";
}

TEST_F(MixerTest, AStoppedVoiceStaysStoppedWhenItsChannelIsReused) {
    const int a = mixer->play(clip, 1.0f, false);
    const int b = mixer->play(clip, 1.0f, true);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    mixer->stop(a);
    EXPECT_FALSE(mixer->isPlaying(a));
    EXPECT_TRUE(mixer->isPlaying(b));
    const int c = mixer->play(clip, 1.0f, false);
    ASSERT_GE(c, 0);
    EXPECT_NE(c, a);
    EXPECT_FALSE(mixer->isPlaying(a));
    EXPECT_TRUE(mixer->isPlaying(c));
    mixer->stop(a);  // stopping a stale handle leaves the new sound alone
    EXPECT_TRUE(mixer->isPlaying(c));
    EXPECT_FALSE(mixer->isPlaying(-1));
}

TEST_F(MixerTest, PausedVoicesStillCountAndResumeTogether) {
    const int a = mixer->play(clip, 1.0f, false);
    mixer->pauseAll(true);
    const int b = mixer->play(clip, 1.0f, false);
    EXPECT_TRUE(mixer->isPlaying(a));
    EXPECT_TRUE(mixer->isPlaying(b));
    mixer->pauseAll(false);
    EXPECT_TRUE(mixer->isPlaying(a));
    EXPECT_TRUE(mixer->isPlaying(b));
}

// The samples a playing voice was given, as the device holds them.
std::vector<uint8_t> playingSamples(const MixerOutput& mixer) {
    for (int ch = 0; ch < mixer.channelCount(); ++ch)
        if (wobble::mixer().Mix_Playing(ch))
            if (const Mix_Chunk* chunk = wobble::mixer().Mix_GetChunk(ch)) return {chunk->abuf, chunk->abuf + chunk->alen};
    return {};
}

// A clip made where a freed one lived, with as many samples, is another
// sound: the converted samples of the old one must not play for it.
TEST_F(MixerTest, ALaterClipAtAFreedClipsAddressIsNotTakenForIt) {
    // Small, so the allocator hands the freed samples' memory out again.
    clip.samples.resize(2000);
    // Freed and made again at once, the allocator hands the new clip the old
    // one's place as well.
    auto slot = std::make_unique<AudioClip>(clip);
    ASSERT_GE(mixer->play(*slot, 1.0f, true), 0);
    const std::vector<uint8_t> first = playingSamples(*mixer);
    ASSERT_FALSE(first.empty());
    wobble::mixer().Mix_HaltChannel(-1);
    slot.reset();
    slot = std::make_unique<AudioClip>(clip);
    for (int16_t& sample : slot->samples) sample = static_cast<int16_t>(-sample);
    ASSERT_GE(mixer->play(*slot, 1.0f, true), 0);
    EXPECT_NE(playingSamples(*mixer), first);
}

TEST_F(MixerTest, SourcesPlayThroughTheMixerService) {
    Engine engine;
    registerAudioAnimEffectsComponents();
    engine.services().provide<AudioOutput>(mixer.get());
    auto shared = std::make_shared<AudioClip>(clip);
    auto* source = engine.scene().createObject("Speaker").addComponent<AudioSource>();
    source->playOneShot(shared);
    source->playOneShot(shared);
    EXPECT_EQ(source->playingCount(), 2);
    source->stop();
    EXPECT_EQ(source->playingCount(), 0);
    engine.services().remove<AudioOutput>();
}

}  // namespace
}  // namespace wobble


