/*
 * Checks which sounds an AudioSource counts as playing and what it sends to the mixer. Without an
 * AudioOutput service the source times its voices itself from the clip lengths, on the unscaled
 * clock. With one provided, the mixer decides when a voice ends, and FakeOutput takes that part so
 * a test can end voices by hand. Tests that provide it must remove it again before they finish.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "engine/core/engine.h"
#include "engine/present/audio.h"
#include "engine/present/present_module.h"

namespace wobble {
namespace {

// At 1000 samples a second, a clip of 0.2 s holds 200 samples, so its length follows from the
// sample count.
std::shared_ptr<AudioClip> clipOfSeconds(float seconds, const char* name = "tone") {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->sampleRate = 1000;
    c->samples.assign(static_cast<size_t>(std::lround(seconds * 1000.0f)), 1000);
    return c;
}

// Stands in for the mixer: voices live until the test ends them.
class FakeOutput : public AudioOutput {
public:
    struct Voice {
        float volume;
        bool loop;
        bool playing;
    };
    // Keyed by the number play() returned, counting from 0 in order of playing. Stopped voices
    // stay in the map, so a test can still inspect them.
    std::map<int, Voice> voices;
    int next = 0;
    bool paused = false;

    int play(const AudioClip&, float volume, bool loop) override {
        voices[next] = {volume, loop, true};
        return next++;
    }
    // at() throws for a number that was never handed out, so a stray call from the source fails
    // the test.
    void stop(int v) override { voices.at(v).playing = false; }
    void setVolume(int v, float volume) override { voices.at(v).volume = volume; }
    bool isPlaying(int v) const override { return voices.count(v) && voices.at(v).playing; }
    void pauseAll(bool p) override { paused = p; }
};

struct AudioSourceTest : ::testing::Test {
    Engine engine;
    AudioSource* source = nullptr;

    void SetUp() override {
        registerAudioAnimEffectsComponents();
        source = engine.scene().createObject("Speaker").addComponent<AudioSource>();
    }
    void step(float seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60.0f)); i < n; ++i) engine.frame(1.0f / 60.0f);
    }
};

TEST_F(AudioSourceTest, OneShotOverAPlayingOneShotKeepsBothUntilEachClipEnds) {
    auto longClip = clipOfSeconds(0.5f, "long");
    auto shortClip = clipOfSeconds(0.2f, "short");
    source->playOneShot(longClip);
    step(0.1f);
    source->playOneShot(shortClip);
    EXPECT_EQ(source->playingCount(), 2);
    step(0.25f);  // the short one ended at 0.3 s
    EXPECT_EQ(source->playingCount(), 1);
    EXPECT_TRUE(source->isPlaying());
    // 0.1 + 0.25 + 0.2 = 0.55 s have run by now.
    step(0.2f);  // the long one ended at 0.5 s
    EXPECT_EQ(source->playingCount(), 0);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, SoundsKeepTimeThroughThePause) {
    source->playOneShot(clipOfSeconds(0.3f));
    engine.time().setTimeScale(0.0f);
    // Frames still pass 1/60 s each, but scaled time stands still; on the scaled clock the 0.3 s
    // clip would never end.
    step(0.2f);
    EXPECT_TRUE(source->isPlaying());
    step(0.2f);
    EXPECT_FALSE(source->isPlaying()) << "audio runs on the unscaled clock";
}

TEST_F(AudioSourceTest, LoopingMusicPlaysUntilStoppedAndPlayRestartsIt) {
    source->clip = clipOfSeconds(0.5f, "music");
    // loop stays unset: music alone has to keep a 0.5 s clip going through the 2 s below.
    source->music = true;
    source->play();
    step(2.0f);
    EXPECT_TRUE(source->isPlaying());
    source->play();
    EXPECT_EQ(source->playingCount(), 1) << "play() restarts the source's clip, it does not stack it";
    source->stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PlayLeavesOneShotsSoundingAndDisablingSilencesAll) {
    source->clip = clipOfSeconds(1.0f);
    source->playOneShot(clipOfSeconds(1.0f, "shot"));
    source->play();
    source->play();
    // One for the shot and one for the clip, whose second play() replaced its first.
    EXPECT_EQ(source->playingCount(), 2);
    source->setEnabled(false);
    EXPECT_EQ(source->playingCount(), 0);
}

TEST_F(AudioSourceTest, PlayOnStartBeginsAtTheFirstFrame) {
    source->clip = clipOfSeconds(1.0f);
    source->playOnStart = true;
    EXPECT_FALSE(source->isPlaying());
    step(1.0f / 60.0f);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceTest, EmptyClipsNeverCountAsPlaying) {
    source->playOneShot(nullptr);
    source->playOneShot(std::make_shared<AudioClip>());
    // No clip has been set on the source, so this is the third way of having nothing to play.
    source->play();
    EXPECT_FALSE(source->isPlaying());
}

struct VolumeCase {
    float set;
    float expected;
};

class AudioVolumeClamp : public AudioSourceTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(AudioVolumeClamp, StoredAndSentToTheMixerWithinZeroToOne) {
    FakeOutput out;
    // Registered under the interface type, which is also the type it has to be removed by.
    engine.services().provide<AudioOutput>(&out);
    source->playOneShot(clipOfSeconds(1.0f));
    source->setVolume(GetParam().set);
    // Compared exactly, so an in-range value must come through unchanged, even one as small as
    // 1.49e-8. NaN has to become 0, which a clamp made of plain comparisons can miss, since each
    // comparison with NaN is false.
    EXPECT_EQ(source->volume(), GetParam().expected);
    EXPECT_EQ(out.voices.at(0).volume, GetParam().expected);
    // The engine belongs to the fixture and outlives this function, while out does not; left
    // registered, it would be a dangling pointer.
    engine.services().remove<AudioOutput>();
}

// 1.0000001 and -0.1 are what ten volume steps of 0.1 really store.
INSTANTIATE_TEST_SUITE_P(Values, AudioVolumeClamp,
                         ::testing::Values(VolumeCase{0.5f, 0.5f}, VolumeCase{1.0000001f, 1.0f},
                                           VolumeCase{-0.1f, 0.0f}, VolumeCase{1.49e-8f, 1.49e-8f},
                                           VolumeCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}), CaseNumber());

TEST_F(AudioSourceTest, WithAMixerVoicesFollowItAndOneShotsScaleTheSourceVolume) {
    FakeOutput out;
    engine.services().provide<AudioOutput>(&out);
    source->setVolume(0.5f);
    source->playOneShot(clipOfSeconds(0.1f), 0.5f);
    source->clip = clipOfSeconds(0.1f);
    source->loop = true;
    source->play();
    ASSERT_EQ(out.voices.size(), 2u);
    // The source's 0.5 times the shot's own 0.5. Voice 0 is the one-shot and voice 1 the clip, in
    // the order they were played.
    EXPECT_FLOAT_EQ(out.voices.at(0).volume, 0.25f);
    EXPECT_FALSE(out.voices.at(0).loop);
    EXPECT_TRUE(out.voices.at(1).loop);
    step(1.0f);
    // Both clips are 0.1 s long, so a source timing them itself would have dropped the one-shot
    // long ago.
    EXPECT_EQ(source->playingCount(), 2) << "with a mixer, the mixer says when a voice ends";
    out.voices.at(0).playing = false;
    EXPECT_EQ(source->playingCount(), 1);
    source->setVolume(0.8f);
    EXPECT_FLOAT_EQ(out.voices.at(1).volume, 0.8f);
    source->stop();
    EXPECT_FALSE(out.voices.at(1).playing);

    // A mixer that has gone away is never called again.
    source->play();
    engine.services().remove<AudioOutput>();
    // The voice belonged to the mixer, so once that is removed it no longer counts, although the
    // clip was set to loop.
    EXPECT_FALSE(source->isPlaying());
    source->setVolume(0.1f);
    source->stop();
}

}  // namespace
}  // namespace wobble
