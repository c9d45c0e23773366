/*
 * Turns a JSON description of sounds into 16-bit sample clips. The read functions fill a ClipSpec
 * of parts and notes, reporting faults by JSON path through Reader; a clip that fails is left out
 * and the others go on. Rendering then synthesises a part on its own time line, filters it, mixes
 * it in at its start and scales the sum to the clip's gain. The same spec gives the same samples,
 * since noise is seeded. A lazy clip gets its name and sample count at once and a closure that
 * renders the samples later, which is how loadAudioClips registers them.
 */
#include "engine/present/synth_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/json_reader.h"
#include "engine/scene/registry.h"

namespace wobble {

namespace {

using nlohmann::json;

constexpr double kTwoPi = 6.283185307179586;
// Nothing the game plays is longer; a typo such as a length in milliseconds
// must not allocate minutes of audio.
constexpr float kMaxClipSeconds = 60.0f;

enum class Wave { Sine, Triangle, Square, Saw, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

// Times are in seconds and sustain is a level from 0 to 1. The release follows the note's hold, so
// it makes the sound longer than the hold.
struct Envelope {
    float attack = 0.005f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.02f;
};

struct Note {
    float start = 0.0f;  // seconds from the part's start
    float hold = 0.0f;   // seconds before the release begins
    // Hz at the start of the hold, gliding to f1 at its end; equal values give a steady tone.
    // Noise carries 1 in both, as its sound doesn't depend on them.
    float f0 = 0.0f;
    float f1 = 0.0f;
};

struct Part {
    Wave wave = Wave::Sine;
    float start = 0.0f;
    float volume = 1.0f;
    float duty = 0.5f;
    uint32_t seed = 1;
    Envelope env;
    FilterType filter = FilterType::None;
    float cutoff = 0.0f;
    float cutoffEnd = 0.0f;
    float vibratoRate = 0.0f;
    float vibratoDepth = 0.0f;
    std::vector<Note> notes;

    // The latest end of any note with its release tail, as a long early note may outlast a later
    // one. A note at 0.5 s held for 0.25 s with a 0.02 s release ends at 0.77 s.
    float span() const {
        float end = 0.0f;
        for (const Note& n : notes) end = std::max(end, n.start + n.hold + env.release);
        return end;
    }
};

struct ClipSpec {
    std::string name;
    float gain = 0.8f;
    bool loop = false;
    float length = 0.0f;  // 0: as long as its parts
    std::vector<Part> parts;
};

// Reads typed values out of the definition, reporting each fault once with
// its JSON path; the pitch of a note is the one value of its own kind.
class Reader {
public:
    Reader(CompileContext& ctx, int sampleRate) : ctx_(ctx), json_(ctx), sampleRate_(sampleRate) {}

    bool knownKeys(const json& obj, const std::string& path, std::initializer_list<std::string_view> keys) {
        return json_.knownKeys(obj, path, keys);
    }

    // An optional number in [lo, hi]; `out` keeps its default when absent.
    bool number(const json& obj, const char* key, const std::string& path, float& out, float lo, float hi) {
        return json_.optional(obj, key, path, out, JsonRange::between(lo, hi));
    }

    // Above 0 and at most `hi`, or absent.
    bool positive(const json& obj, const char* key, const std::string& path, float& out, float hi) {
        return json_.optional(obj, key, path, out, JsonRange::above(0.0, hi));
    }

    bool boolean(const json& obj, const char* key, const std::string& path, bool& out) {
        return json_.optional(obj, key, path, out);
    }

    // Takes a number in Hz or a note name. The limit is half the sample rate (22050 Hz at 44100),
    // above which a tone would fold back to a wrong pitch. An empty result means the error is
    // already reported, so callers just mark the failure.
    std::optional<float> pitch(const json& v, const std::string& path) {
        const float nyquist = static_cast<float>(sampleRate_) / 2.0f;
        if (v.is_number()) {
            const float f = v.get<float>();
            if (f > 0.0f && f < nyquist) return f;
            ctx_.error(path, "expected a frequency above 0 and below " + fmt(nyquist) + " Hz");
            return std::nullopt;
        }
        if (v.is_string()) {
            if (auto f = noteFrequency(v.get<std::string>()); f && *f < nyquist) return f;
            ctx_.error(path, "unknown note '" + v.get<std::string>() + "'");
            return std::nullopt;
        }
        ctx_.error(path, "expected a frequency in Hz or a note name");
        return std::nullopt;
    }

    void error(const std::string& path, const std::string& message) { ctx_.error(path, message); }
    int sampleRate() const { return sampleRate_; }

private:
    static std::string fmt(float f) {
        std::string s = std::to_string(f);
        // to_string writes six decimals, so 5512.500000 becomes 5512.5, and 22050.000000 loses its
        // zeros down to the point, which the next line drops.
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }

    CompileContext& ctx_;
    JsonReader json_;
    int sampleRate_;
};

std::optional<Wave> waveFromName(const std::string& s) {
    if (s == "sine") return Wave::Sine;
    if (s == "triangle") return Wave::Triangle;
    if (s == "square") return Wave::Square;
    if (s == "saw") return Wave::Saw;
    if (s == "noise") return Wave::Noise;
    return std::nullopt;
}

std::optional<FilterType> filterFromName(const std::string& s) {
    if (s == "lowpass") return FilterType::Lowpass;
    if (s == "highpass") return FilterType::Highpass;
    if (s == "bandpass") return FilterType::Bandpass;
    return std::nullopt;
}

bool readEnvelope(Reader& r, const json& v, const std::string& path, Envelope& env) {
    if (!v.is_object()) {
        r.error(path, "expected an object");
        return false;
    }
    // Joining with &= rather than && runs the later checks even after a failure, so one pass
    // reports all the faults found here.
    bool ok = r.knownKeys(v, path, {"attack", "decay", "sustain", "release"});
    ok &= r.number(v, "attack", path, env.attack, 0.0f, kMaxClipSeconds);
    ok &= r.number(v, "decay", path, env.decay, 0.0f, kMaxClipSeconds);
    ok &= r.number(v, "sustain", path, env.sustain, 0.0f, 1.0f);
    ok &= r.number(v, "release", path, env.release, 0.0f, kMaxClipSeconds);
    return ok;
}

bool readNotes(Reader& r, const json& p, const std::string& path, Part& part) {
    const json& list = p["notes"];
    const std::string at = path + "/notes";
    if (!list.is_array() || list.empty()) {
        r.error(at, "expected a non-empty array of [pitch, length]");
        return false;
    }
    float bpm = 0.0f;
    float gate = 1.0f;
    bool ok = r.positive(p, "bpm", path, bpm, 1000.0f);
    ok &= r.positive(p, "gate", path, gate, 1.0f);
    // The note times below depend on both values, so there is no use in going on without them.
    if (!ok) return false;
    // With a tempo, lengths count beats (at 120 bpm a beat is 0.5 s); without one they are plain
    // seconds.
    const float unit = bpm > 0.0f ? 60.0f / bpm : 1.0f;
    float t = 0.0f;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& n = list[i];
        const std::string np = at + "/" + std::to_string(i);
        if (!n.is_array() || n.size() != 2) {
            r.error(np, "expected [pitch, length]");
            ok = false;
            continue;
        }
        if (!n[1].is_number() || !(n[1].get<float>() > 0.0f)) {
            r.error(np + "/1", "expected a length above 0");
            ok = false;
            continue;
        }
        const float len = n[1].get<float>() * unit;
        // A rest adds no note but still moves the time on below.
        const bool rest = n[0].is_string() && n[0].get<std::string>() == "-";
        if (!rest) {
            // Noise has no pitch, so its first entry is not checked, and this filler lets the note
            // pass the test below.
            std::optional<float> f = 1.0f;
            if (part.wave != Wave::Noise) f = r.pitch(n[0], np + "/0");
            if (!f) {
                ok = false;
            } else {
                // The gate shortens the sound, not the slot: a length of 2 at 120 bpm with gate
                // 0.5 holds for 0.5 s, yet the next note starts 1 s later. The release tail may
                // ring into that gap or over the next note.
                part.notes.push_back(Note{t, len * gate, *f, *f});
            }
        }
        t += len;
    }
    return ok;
}

bool readPart(Reader& r, const json& p, const std::string& path, size_t index, Part& part) {
    if (!p.is_object()) {
        r.error(path, "expected an object");
        return false;
    }
    bool ok = r.knownKeys(p, path,
                          {"wave", "start", "volume", "duration", "freq", "freqEnd", "notes", "bpm", "gate",
                           "envelope", "filter", "vibrato", "duty", "seed"});
    if (!p.contains("wave") || !p["wave"].is_string()) {
        r.error(path + "/wave", "expected one of sine, triangle, square, saw, noise");
        return false;
    }
    const auto wave = waveFromName(p["wave"].get<std::string>());
    if (!wave) {
        r.error(path + "/wave", "unknown wave '" + p["wave"].get<std::string>() + "'");
        return false;
    }
    part.wave = *wave;
    // Derived from the part's index, so noise parts in one clip differ from each other yet sound
    // the same on every run. The unsigned product wraps, which is well defined.
    part.seed = static_cast<uint32_t>(index) * 2654435761u + 1u;
    ok &= r.number(p, "start", path, part.start, 0.0f, kMaxClipSeconds);
    ok &= r.number(p, "volume", path, part.volume, 0.0f, 1.0f);
    ok &= r.number(p, "duty", path, part.duty, 0.01f, 0.99f);
    if (p.contains("seed")) {
        if (!p["seed"].is_number_unsigned()) {
            r.error(path + "/seed", "expected a non-negative integer");
            ok = false;
        } else {
            // Setting the lowest bit keeps the seed from being 0, at the price that neighbours
            // such as 6 and 7 give the same noise.
            part.seed = static_cast<uint32_t>(p["seed"].get<uint64_t>()) | 1u;
        }
    }
    if (p.contains("envelope")) ok &= readEnvelope(r, p["envelope"], path + "/envelope", part.env);

    if (p.contains("notes")) {
        for (const char* single : {"duration", "freq", "freqEnd"})
            if (p.contains(single)) {
                r.error(path + "/" + single, "a part has either \"notes\" or a single tone, not both");
                ok = false;
            }
        ok &= readNotes(r, p, path, part);
    } else {
        float duration = 0.0f;
        if (!p.contains("duration")) {
            r.error(path + "/duration", "expected a duration (or \"notes\")");
            ok = false;
        } else {
            ok &= r.positive(p, "duration", path, duration, kMaxClipSeconds);
        }
        // A single tone is stored as one note at time 0, so the renderer has just one form to
        // handle.
        Note n{0.0f, duration, 1.0f, 1.0f};
        if (part.wave != Wave::Noise) {
            if (!p.contains("freq")) {
                r.error(path + "/freq", "expected a frequency");
                ok = false;
            } else if (auto f = r.pitch(p["freq"], path + "/freq")) {
                // Setting both ends here makes a tone without freqEnd stay steady.
                n.f0 = n.f1 = *f;
            } else {
                ok = false;
            }
            if (p.contains("freqEnd")) {
                if (auto f = r.pitch(p["freqEnd"], path + "/freqEnd"))
                    n.f1 = *f;
                else
                    ok = false;
            }
        }
        if (ok) part.notes.push_back(n);
    }

    if (p.contains("filter")) {
        const json& f = p["filter"];
        const std::string fp = path + "/filter";
        if (!f.is_object()) {
            r.error(fp, "expected an object");
            return false;
        }
        ok &= r.knownKeys(f, fp, {"type", "cutoff", "cutoffEnd"});
        // contains has to come first, because [] on a const JSON object must not be given a
        // missing key.
        const auto type = f.contains("type") && f["type"].is_string() ? filterFromName(f["type"].get<std::string>())
                                                                      : std::nullopt;
        if (!type) {
            r.error(fp + "/type", "expected lowpass, highpass or bandpass");
            ok = false;
        } else {
            part.filter = *type;
        }
        const float nyquist = static_cast<float>(r.sampleRate()) / 2.0f;
        if (!f.contains("cutoff")) {
            r.error(fp + "/cutoff", "expected a cutoff frequency");
            ok = false;
        }
        ok &= r.positive(f, "cutoff", fp, part.cutoff, nyquist);
        // The end takes the start's value before the optional read, so a filter without cutoffEnd
        // doesn't sweep. Swapping these lines would overwrite a given cutoffEnd.
        part.cutoffEnd = part.cutoff;
        ok &= r.positive(f, "cutoffEnd", fp, part.cutoffEnd, nyquist);
    }
    if (p.contains("vibrato")) {
        const json& v = p["vibrato"];
        const std::string vp = path + "/vibrato";
        if (!v.is_object()) {
            r.error(vp, "expected an object");
            return false;
        }
        ok &= r.knownKeys(v, vp, {"rate", "depth"});
        ok &= r.number(v, "rate", vp, part.vibratoRate, 0.0f, 100.0f);
        // A depth below 1 keeps the frequency factor above 0: at 0.99 the lowest is 0.01.
        ok &= r.number(v, "depth", vp, part.vibratoDepth, 0.0f, 0.99f);
    }
    return ok;
}

bool readClip(Reader& r, const std::string& name, const json& c, const std::string& path, ClipSpec& clip) {
    clip.name = name;
    if (!c.is_object()) {
        r.error(path, "expected an object");
        return false;
    }
    bool ok = r.knownKeys(c, path, {"gain", "loop", "length", "parts"});
    ok &= r.positive(c, "gain", path, clip.gain, 1.0f);
    ok &= r.positive(c, "length", path, clip.length, kMaxClipSeconds);
    ok &= r.boolean(c, "loop", path, clip.loop);
    // A loop can't take its length from its parts, since tails past the end are folded back to the
    // start.
    if (clip.loop && clip.length <= 0.0f) {
        r.error(path + "/length", "a looping clip needs its length in seconds");
        ok = false;
    }
    if (!c.contains("parts") || !c["parts"].is_array() || c["parts"].empty()) {
        r.error(path + "/parts", "expected a non-empty array of parts");
        return false;
    }
    const json& parts = c["parts"];
    for (size_t i = 0; i < parts.size(); ++i) {
        Part part;
        if (readPart(r, parts[i], path + "/parts/" + std::to_string(i), i, part))
            clip.parts.push_back(std::move(part));
        else
            ok = false;
    }
    // Without a given length the clip ends with its last part: one that starts at 0.5 s and spans
    // 1 s gives 1.5 s. The limit is tested again because a run of notes can add up to more than
    // any single value allows.
    if (ok && clip.length <= 0.0f) {
        for (const Part& p : clip.parts) clip.length = std::max(clip.length, p.start + p.span());
        if (clip.length > kMaxClipSeconds) {
            r.error(path, "longer than " + std::to_string(static_cast<int>(kMaxClipSeconds)) + " s");
            ok = false;
        }
    }
    return ok;
}

// Level from 0 to 1 at t seconds into a note: up during the attack, down to sustain during the
// decay, then level until the hold ends. With attack 0.1, hold 0.05 and release 0.2, the note is
// let go at 0.5, and at t = 0.15, halfway through the release, it gives 0.5 * 0.25 = 0.125.
float envelopeLevel(const Envelope& e, float t, float hold) {
    auto held = [&e](float x) {
        // The strict comparison also guards the division: an attack of 0 never gets here. The
        // decay below works the same way.
        if (x < e.attack) return x / e.attack;
        x -= e.attack;
        if (x < e.decay) return 1.0f - (1.0f - e.sustain) * (x / e.decay);
        return e.sustain;
    };
    if (t < hold) return held(t);
    if (e.release <= 0.0f) return 0.0f;
    const float x = (t - hold) / e.release;
    if (x >= 1.0f) return 0.0f;
    // A curved release sounds like a natural decay rather than a fade.
    const float k = 1.0f - x;
    // The release starts from the level reached when the hold ended, not from sustain, so a note
    // let go in mid-attack doesn't jump.
    return held(hold) * k * k;
}

// Repeatable noise from a xorshift generator. A state of 0 would stay 0 for good, so the
// constructor replaces it with 1. Values run from -1 to 1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// One sample of a wave, with phase counted in cycles from 0 up to 1, not in radians. Noise ignores
// the phase and moves its generator on by one step per call.
float oscillator(Wave w, double phase, float duty, Noise& noise) {
    switch (w) {
        case Wave::Sine: return static_cast<float>(std::sin(kTwoPi * phase));
        // Starts at the peak: phase 0 gives 1, 0.5 gives -1, and it climbs back from there.
        case Wave::Triangle: return static_cast<float>(4.0 * std::abs(phase - 0.5) - 1.0);
        case Wave::Square: return phase < duty ? 1.0f : -1.0f;
        case Wave::Saw: return static_cast<float>(2.0 * phase - 1.0);
        case Wave::Noise: return noise.next();
    }
    return 0.0f;
}

// Remembers its last output, so a filter stage needs its own instance and must be fed its samples
// in order.
class OnePole {
public:
    float lowpass(float x, float cutoff, float sampleRate) {
        // The share of the distance to the input covered in one sample, about 0.13 for 1000 Hz at
        // 44100. It lies between 0 and 1 for a positive cutoff, so the output doesn't overshoot
        // its input.
        const float a = 1.0f - std::exp(static_cast<float>(-kTwoPi) * cutoff / sampleRate);
        y_ += a * (x - y_);
        return y_;
    }

private:
    float y_ = 0.0f;
};

// One part in its own time line, from its start to the end of its last tail.
std::vector<float> renderPart(const Part& part, int sampleRate) {
    const float sr = static_cast<float>(sampleRate);
    const size_t count = static_cast<size_t>(std::ceil(part.span() * sr));
    std::vector<float> buf(count, 0.0f);
    // Shared by the part's notes, so a second noise note carries on the sequence instead of
    // repeating the first burst.
    Noise noise(part.seed);
    for (const Note& n : part.notes) {
        const size_t first = static_cast<size_t>(std::lround(n.start * sr));
        const size_t length = static_cast<size_t>(std::ceil((n.hold + part.env.release) * sr));
        double phase = 0.0;
        // Start and length are rounded separately and their sum can pass the buffer's end, hence
        // the second test.
        for (size_t i = 0; i < length && first + i < count; ++i) {
            const float t = static_cast<float>(i) / sr;
            float f = n.f0;
            // The glide is even in pitch rather than in Hz: from 220 to 880 it passes 440 halfway
            // through the hold. The release stays at f1, and a hold of 0 never reaches the
            // division.
            if (n.f1 != n.f0) f = t < n.hold ? n.f0 * std::pow(n.f1 / n.f0, t / n.hold) : n.f1;
            if (part.vibratoDepth > 0.0f)
                f *= 1.0f + part.vibratoDepth * static_cast<float>(std::sin(kTwoPi * part.vibratoRate * t));
            // Adding up the phase sample by sample keeps the wave continuous while glide and
            // vibrato change the frequency; computing it from f * t would make it jump.
            phase += static_cast<double>(f) / sampleRate;
            phase -= std::floor(phase);
            buf[first + i] += oscillator(part.wave, phase, part.duty, noise) * envelopeLevel(part.env, t, n.hold);
        }
    }
    // The filter runs over the part's summed notes, so a sweep stretches over the whole part
    // instead of starting again with each note.
    if (part.filter != FilterType::None && count > 0) {
        OnePole a, b;
        const float ratio = part.cutoffEnd / part.cutoff;
        for (size_t i = 0; i < count; ++i) {
            const float progress = static_cast<float>(i) / static_cast<float>(count);
            // Sweeps evenly in pitch, like the glide: from 800 to 200 Hz the halfway point is 400.
            // Equal ends give a ratio of 1 and a fixed cutoff.
            const float fc = part.cutoff * std::pow(ratio, progress);
            const float x = buf[i];
            switch (part.filter) {
                case FilterType::Lowpass: buf[i] = a.lowpass(x, fc, sr); break;
                // What the lowpass leaves out is the high part, so subtracting its output gives
                // the highpass.
                case FilterType::Highpass: buf[i] = x - a.lowpass(x, fc, sr); break;
                case FilterType::Bandpass: {
                    // Two gentle poles either side of the centre keep a band
                    // about an octave wide: enough for a whoosh.
                    const float high = x - a.lowpass(x, fc * 0.7f, sr);
                    // The cap holds the upper pole below half the sample rate: at 44100 a centre
                    // of 20000 Hz would ask for 28000 and gets 19845.
                    buf[i] = b.lowpass(high, std::min(fc * 1.4f, sr * 0.45f), sr);
                    break;
                }
                case FilterType::None: break;
            }
        }
    }
    return buf;
}

// Mixes in float and scales once at the end, so parts may add up beyond 1 without clipping.
// Because the sum is scaled to its own peak, part volumes matter only relative to each other, and
// gain alone sets how loud the clip's peak is.
std::shared_ptr<AudioClip> render(const ClipSpec& spec, int sampleRate) {
    const size_t total = static_cast<size_t>(std::lround(spec.length * static_cast<float>(sampleRate)));
    std::vector<float> mix(total, 0.0f);
    for (const Part& part : spec.parts) {
        const std::vector<float> buf = renderPart(part, sampleRate);
        const size_t offset = static_cast<size_t>(std::lround(part.start * static_cast<float>(sampleRate)));
        for (size_t i = 0; i < buf.size(); ++i) {
            size_t at = offset + i;
            if (spec.loop) {
                // Tails that run past the end sound at the start, so the loop
                // point is seamless.
                at %= total;
            } else if (at >= total) {
                // A clip that doesn't loop is cut at its length, tails included.
                break;
            }
            mix[at] += buf[i] * part.volume;
        }
    }
    float peak = 0.0f;
    for (float s : mix) peak = std::max(peak, std::abs(s));
    auto clip = std::make_shared<AudioClip>();
    clip->name = spec.name;
    clip->sampleRate = sampleRate;
    clip->samples.resize(total, 0);
    // A silent mix keeps its zero samples and full length; going on would divide by 0.
    if (peak <= 0.0f) return clip;
    // Brings the loudest sample to gain times full scale: a peak of 2 with gain 0.8 ends at 26214.
    // As gain is at most 1, the result fits 16 bits.
    const float scale = spec.gain * 32767.0f / peak;
    for (size_t i = 0; i < total; ++i) clip->samples[i] = static_cast<int16_t>(std::lround(mix[i] * scale));
    return clip;
}

}  // namespace

// Reads a capital letter, an optional # or b, and a one-digit octave that may be negative. Octaves
// start at C and A4 is 440 Hz: "C4" is 12 * 5 + 0 = 60, nine semitones below 69, about 261.6 Hz.
// Anything else, such as "C10" or "A#", gives an empty result.
std::optional<float> noteFrequency(const std::string& name) {
    if (name.size() < 2) return std::nullopt;
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = kSemitone[letter - 'A'];
    size_t i = 1;
    if (name[i] == '#') {
        ++semitone;
        ++i;
    } else if (name[i] == 'b') {
        // This may reach -1, which still works out: "Cb4" becomes 59, the same as "B3".
        --semitone;
        ++i;
    }
    if (i >= name.size()) return std::nullopt;
    bool negative = false;
    if (name[i] == '-') {
        negative = true;
        ++i;
    }
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return std::nullopt;
    const int octave = (negative ? -1 : 1) * (name[i] - '0');
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
}

std::vector<std::shared_ptr<AudioClip>> synthesizeClips(const nlohmann::json& doc, CompileContext& ctx, bool lazy) {
    std::vector<std::shared_ptr<AudioClip>> out;
    if (!doc.is_object()) {
        ctx.error("", "expected an object with \"clips\"");
        return out;
    }
    int32_t sampleRate = 44100;
    // Pitch limits and sample counts rest on the rate, so a bad one ends the load with no clips.
    if (!JsonReader(ctx).optional(doc, "sampleRate", "", sampleRate, JsonRange::between(8000, 96000))) return out;
    Reader r(ctx, sampleRate);
    // The result is not used: an unknown key is reported, but the clips still load.
    r.knownKeys(doc, "", {"sampleRate", "clips"});
    const json* clips = JsonReader(ctx).objectAt(doc, "clips", "", true, "an object of clips by name");
    if (!clips) return out;
    for (const auto& [name, def] : clips->items()) {
        ClipSpec spec;
        if (!readClip(r, name, def, jsonPath("/clips", name), spec)) continue;
        if (!lazy) {
            out.push_back(render(spec, sampleRate));
            continue;
        }
        auto clip = std::make_shared<AudioClip>();
        clip->name = spec.name;
        clip->sampleRate = sampleRate;
        // Uses the same rounding as render, so the count given now matches the samples made later.
        clip->declaredSamples = static_cast<size_t>(std::lround(spec.length * static_cast<float>(sampleRate)));
        // The closure holds its own copy of the spec, as the loop's is gone by the time it runs.
        clip->synthesize = [spec, sampleRate](const AudioClip& c) { c.samples = std::move(render(spec, sampleRate)->samples); };
        out.push_back(std::move(clip));
    }
    return out;
}

// A file that can't be read returns just that error. Otherwise the good clips are registered even
// when others failed, and the errors come back together; lazy clips spare the load the cost of
// synthesis.
std::vector<std::string> loadAudioClips(Engine& engine, const std::filesystem::path& file) {
    json doc;
    std::string error;
    if (!readJsonFile(file, doc, error)) return {error};
    CompileContext ctx(engine, file.string());
    for (auto& clip : synthesizeClips(doc, ctx, true)) engine.assets().add<AudioClip>(clip->name, clip);
    return ctx.errors();
}

}  // namespace wobble
