/*
 * Builds sound clips from JSON definitions and judges the result by measuring samples: peak level,
 * length and how often the wave changes sign. One group of tests loads the game's clips.json
 * through loadAudioClips and finds the clips by name in the engine's assets. The other hands small
 * inline documents to synthesizeClips, with a CompileContext that collects the errors. A loaded
 * clip has no samples until pcm() is called, while synthesizeClips returns clips already filled,
 * so the order of pcm() and direct reads of samples matters.
 */
#include "tests/test_temp.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/present/synth_clips.h"
#include "engine/scene/registry.h"

namespace wobble {
namespace {

// A clip has to be listed here to get the level and length checks; "music" is singled out by name
// in the loops below because it is a long loop, not an effect.
const char* const kClipNames[] = {"coin",   "jelly",     "laneChange", "jump",   "drop",  "squash", "slice",
                                  "pieSplash", "powerUp", "wearOff",    "cannon", "claim", "click",  "music"};

int peakOf(const AudioClip& c) {
    int peak = 0;
    // The sample is widened to int before abs, so -32768 gives 32768, which an int16_t could not
    // hold.
    for (int16_t s : c.pcm()) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// Sign changes per second between two fractions of the clip, ignoring
// near-silence so a fading tail does not count as pitch.
float crossingRate(const AudioClip& c, float from, float to) {
    // The pcm() call here has to come before the reads of c.samples below: a freshly loaded clip
    // would still have an empty vector, and b would be 0.
    const size_t a = static_cast<size_t>(from * static_cast<float>(c.pcm().size()));
    const size_t b = static_cast<size_t>(to * static_cast<float>(c.samples.size()));
    int crossings = 0;
    int sign = 0;
    for (size_t i = a; i < b; ++i) {
        const int s = c.samples[i];
        // Samples within 200 of zero count as 0 and leave sign alone. So 300, 50, -300 is one
        // crossing and 300, 50, 300 is none.
        const int now = s > 200 ? 1 : (s < -200 ? -1 : 0);
        if (now != 0 && sign != 0 && now != sign) ++crossings;
        if (now != 0) sign = now;
    }
    // A pure tone crosses zero twice per cycle, so 440 Hz reads as about 880: 440 crossings in
    // 4000 samples at 8000 Hz. The tests compare only ratios, so the factor of two drops out. The
    // window must not be empty, since its length is the divisor.
    return static_cast<float>(crossings) * static_cast<float>(c.sampleRate) / static_cast<float>(b - a);
}

struct ShippedClips : ::testing::Test {
    Engine engine;
    std::vector<std::string> errors;
    // Runs before each test, so each one gets a new engine with unsynthesised clips. Load errors
    // are kept for the first test to report.
    void SetUp() override { errors = loadAudioClips(engine, std::string(WOBBLE_DATA_DIR) + "/audio/clips.json"); }
    std::shared_ptr<AudioClip> clip(const std::string& name) { return engine.assets().find<AudioClip>(name); }
};

TEST_F(ShippedClips, EveryClipTheGameNamesIsBuiltAudibleAndShort) {
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const char* name : kClipNames) {
        auto c = clip(name);
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->name, name);
        // A quarter of full scale, 8191 in whole numbers.
        EXPECT_GT(peakOf(*c), 32767 / 4) << name << " is near silent";
        // The loop is exempt from what follows: it lasts for seconds and has no end that must fade
        // out.
        if (std::string(name) == "music") continue;
        EXPECT_GT(c->length(), 0.005f) << name;
        EXPECT_LT(c->length(), 1.0f) << name << " is too long for an effect";
        // A sound that stops at full level clicks.
        EXPECT_LT(std::abs(static_cast<int>(c->pcm().back())), 32767 / 50) << name << " ends abruptly";
    }
}

TEST_F(ShippedClips, MusicIsALoopOfWholeBarsMixedWellBelowTheEffects) {
    auto music = clip("music");
    ASSERT_TRUE(music);
    EXPECT_GE(music->length(), 8.0f);
    EXPECT_LE(music->length(), 16.0f);
    // At 120 beats a minute a bar of four is 2 s: a loop of whole bars keeps
    // the beat across the seam.
    const float bars = music->length() / 2.0f;
    // A 12 s loop gives 6 bars and passes; 12.5 s gives 6.25 and fails. With the limits above, the
    // loop holds 4 to 8 bars.
    EXPECT_FLOAT_EQ(bars, std::round(bars));
    for (const char* name : kClipNames) {
        if (std::string(name) == "music") continue;
        // The quietest effect sets the limit. If it peaks at 20000, the music must stay below
        // 12000.
        EXPECT_LT(peakOf(*music), peakOf(*clip(name)) * 3 / 5) << "music is as loud as " << name;
    }
}

TEST_F(ShippedClips, ChimesAndBoingsMoveThePitchTheRightWay) {
    struct Case {
        const char* name;
        bool rising;
    };
    for (const Case& c : {Case{"coin", true}, Case{"jump", true}, Case{"jelly", true}, Case{"powerUp", true},
                          Case{"drop", false}, Case{"wearOff", false}}) {
        auto clipPtr = clip(c.name);
        ASSERT_TRUE(clipPtr) << c.name;
        // Pitch is sampled in two windows of equal width, one near the start and one past the
        // middle. The rate must differ by a factor above 1.2: a rising clip at 1000 early needs
        // more than 1200 late, and a falling one at 1000 passes with 800, since 960 is below 1000.
        const float early = crossingRate(*clipPtr, 0.02f, 0.15f);
        const float late = crossingRate(*clipPtr, 0.5f, 0.65f);
        if (c.rising)
            EXPECT_GT(late, early * 1.2f) << c.name << " early " << early << " late " << late;
        else
            EXPECT_LT(late * 1.2f, early) << c.name << " early " << early << " late " << late;
    }
}

// Noise is the wave where a generator carried over between calls would show. Both calls share the
// document and the engine, so equal samples mean the second run did not depend on the first.
TEST(SynthClips, SameDefinitionGivesTheSameSamples) {
    Engine engine;
    const auto doc = nlohmann::json::parse(R"({"clips": {"hiss": {"parts": [{"wave": "noise", "duration": 0.05}]}}})");
    CompileContext a(engine, "a.json"), b(engine, "b.json");
    auto first = synthesizeClips(doc, a);
    auto second = synthesizeClips(doc, b);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->samples, second[0]->samples);
}

TEST(SynthClips, LoopTailsWrapToTheStartAndLengthIsExact) {
    Engine engine;
    // A note that starts 0.1 s before the end rings on past the loop point.
    const auto doc = nlohmann::json::parse(R"({"sampleRate": 8000, "clips": {"l": {"loop": true, "length": 0.5,
        "parts": [{"wave": "sine", "start": 0.4, "duration": 0.1, "freq": 440,
                   "envelope": {"attack": 0.001, "release": 0.2}}]}}})");
    CompileContext ctx(engine, "loop.json");
    auto clips = synthesizeClips(doc, ctx);
    ASSERT_TRUE(ctx.ok()) << ctx.errors().front();
    ASSERT_EQ(clips.size(), 1u);
    // 0.5 s at 8000 Hz is 4000 samples; the 0.2 s release must not lengthen the clip.
    EXPECT_EQ(clips[0]->samples.size(), 4000u);
    int headPeak = 0;
    // The first 800 samples are 0.1 s. The note itself sounds only from 0.4 s to 0.5 s, so
    // anything heard here is its release wrapped round.
    for (size_t i = 0; i < 800; ++i) headPeak = std::max(headPeak, std::abs(static_cast<int>(clips[0]->samples[i])));
    EXPECT_GT(headPeak, 1000) << "the release should sound at the start of the loop";
}

TEST(SynthClips, NoteNamesGiveEqualTemperedPitches) {
    struct Case {
        const char* name;
        float hz;
    };
    // The tolerance is relative, 0.044 Hz at A4 but under 0.001 Hz at C-1, so low notes are held
    // as tightly as high ones. value_or(0) makes a refused name fail the check instead of reading
    // an empty result.
    for (const Case& c : {Case{"A4", 440.0f}, Case{"C4", 261.626f}, Case{"C#5", 554.365f}, Case{"Bb3", 233.082f},
                          Case{"E6", 1318.51f}, Case{"C-1", 8.1758f}})
        EXPECT_NEAR(noteFrequency(c.name).value_or(0.0f), c.hz, c.hz * 1e-4f) << c.name;
    // Names are strict: an upper-case letter from A to G, at most one accidental, and an octave
    // that "A44" shows cannot be 44.
    for (const char* bad : {"H4", "A", "4", "C##4", "c4", "A44", ""}) EXPECT_FALSE(noteFrequency(bad)) << bad;
}

struct BadClip {
    const char* clip;   // the value of one clip definition
    const char* path;   // where the error must point
};

class SynthClipErrors : public ::testing::TestWithParam<BadClip> {};

TEST_P(SynthClipErrors, NameTheFileAndTheJsonPathAndSkipTheClip) {
    Engine engine;
    // The case's text is spliced in as raw JSON, so it may be something other than an object. The
    // good clip beside it shows that one bad definition does not cost the rest.
    const std::string text = std::string(R"({"clips": {
        "good": {"parts": [{"wave": "sine", "duration": 0.1, "freq": 440}]},
        "bad": )") + GetParam().clip + "}}";
    CompileContext ctx(engine, "sounds.json");
    auto clips = synthesizeClips(nlohmann::json::parse(text), ctx);
    ASSERT_FALSE(ctx.ok());
    const std::string expected = std::string("sounds.json: ") + GetParam().path + ":";
    // rfind from position 0 can match only at the start, so this is a prefix test. The closing
    // colon stops "/clips/bad/parts" from matching an error reported deeper, at
    // "/clips/bad/parts/0".
    EXPECT_EQ(ctx.errors().front().rfind(expected, 0), 0u) << ctx.errors().front();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->name, "good");
}

// Paths count from zero, so the bad name in the second note is notes/1/0. A missing key is
// reported at the place where it belongs, as with the loop that lacks a length, and an unknown key
// at its own name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SynthClipErrors,
    ::testing::Values(
        BadClip{R"({"parts": [{"wave": "sawtooth", "duration": 0.1, "freq": 440}]})", "/clips/bad/parts/0/wave"},
        BadClip{R"({"parts": [{"wave": "sine", "notes": [["C5", 0.1], ["Q5", 0.1]]}]})",
                "/clips/bad/parts/0/notes/1/0"},
        BadClip{R"({"parts": [{"wave": "sine", "notes": [["C5", 0]]}]})", "/clips/bad/parts/0/notes/0/1"},
        BadClip{R"({"loop": true, "parts": [{"wave": "sine", "duration": 0.1, "freq": 440}]})", "/clips/bad/length"},
        BadClip{R"({"parts": [{"wave": "sine", "freq": 440}]})", "/clips/bad/parts/0/duration"},
        BadClip{R"({"parts": [{"wave": "sine", "duration": 0.1}]})", "/clips/bad/parts/0/freq"},
        BadClip{R"({"parts": [{"wave": "sine", "duration": 0.1, "freq": 30000}]})", "/clips/bad/parts/0/freq"},
        BadClip{R"({"parts": [{"wave": "sine", "duration": 0.1, "freq": 440, "volumne": 1}]})",
                "/clips/bad/parts/0/volumne"},
        BadClip{R"({"parts": [{"wave": "noise", "duration": 0.1, "filter": {"type": "notch", "cutoff": 300}}]})",
                "/clips/bad/parts/0/filter/type"},
        BadClip{R"({"parts": [{"wave": "sine", "duration": 0.1, "freq": 440, "envelope": {"sustain": 2}}]})",
                "/clips/bad/parts/0/envelope/sustain"},
        BadClip{R"({"parts": [{"wave": "sine", "duration": 600, "freq": 440}]})", "/clips/bad/parts/0/duration"},
        BadClip{R"({"parts": []})", "/clips/bad/parts"},
        BadClip{R"("coin")", "/clips/bad"}), CaseNumber());

// Two kinds of bad input: a path that cannot be opened, and JSON that parses but has an array
// where an object is needed. Both come back as recorded errors.
TEST(SynthClips, AMissingOrMalformedFileIsAnErrorNotACrash) {
    Engine engine;
    auto missing = loadAudioClips(engine, std::string(WOBBLE_TEST_DIR) + "/no/such/clips.json");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("clips.json"), std::string::npos);
    CompileContext ctx(engine, "x.json");
    EXPECT_TRUE(synthesizeClips(nlohmann::json::parse("[1, 2]"), ctx).empty());
    EXPECT_FALSE(ctx.ok());
}

}  // namespace
}  // namespace wobble

namespace wobble {
namespace {

TEST(LazyClips, LengthIsKnownBeforeSynthesisAndMatchesIt) {
    Engine engine;
    ASSERT_TRUE(loadAudioClips(engine, std::string(WOBBLE_DATA_DIR) + "/audio/clips.json").empty());
    auto coin = engine.assets().find<AudioClip>("coin");
    ASSERT_TRUE(coin);
    EXPECT_TRUE(coin->samples.empty());  // nothing synthesised at load
    // Read before pcm() on purpose, so the count cannot come from the samples. It must then agree
    // both with what synthesis produces and with itself afterwards.
    const size_t declared = coin->sampleCount();
    EXPECT_GT(declared, 0u);
    EXPECT_EQ(coin->pcm().size(), declared);
    EXPECT_EQ(coin->sampleCount(), declared);
}

}  // namespace
}  // namespace wobble
