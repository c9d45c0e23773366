#pragma once

// Sound clips built from small text definitions at start-up, so the
// repository carries no recorded audio.
//
// A definition file: {"sampleRate": 44100, "clips": {"name": clip, ...}}.
// A clip mixes "parts" and is normalised so its loudest sample is "gain"
// (0..1); "loop": true with "length" (seconds) makes a seamless loop whose
// note tails wrap round to the start. A part is one oscillator:
//   "wave": "sine" | "triangle" | "square" | "saw" | "noise"
//   "start": seconds into the clip, "volume": 0..1
//   a single tone or sweep: "duration", "freq" [, "freqEnd"] (Hz or a note
//   name such as "C#5"), or a tune: "notes": [[pitch, length], ...] with
//   "-" for a rest and lengths in beats when "bpm" is given, else seconds
//   "gate": the held part of each note (fraction of its length, default 1)
//   "envelope": {"attack", "decay", "sustain" (level), "release"}
//   "filter": {"type": "lowpass" | "highpass" | "bandpass", "cutoff"[, "cutoffEnd"]}
//   "vibrato": {"rate": Hz, "depth": fraction of the pitch}
//   "duty": pulse width of "square", "seed": noise seed

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/present/audio.h"

namespace wobble {

class CompileContext;
class Engine;

// Builds every clip of a parsed definition file. Errors go to ctx with the
// JSON path of the faulty value; clips with errors are left out. Lazy clips
// are synthesised on their first pcm().
std::vector<std::shared_ptr<AudioClip>> synthesizeClips(const nlohmann::json& doc, CompileContext& ctx,
                                                        bool lazy = false);

// Reads a definition file and registers its clips as AudioClip assets,
// synthesised when first played.
std::vector<std::string> loadAudioClips(Engine& engine, const std::filesystem::path& file);

// A note name ("A4", "C#5", "Eb3") as a frequency in Hz.
std::optional<float> noteFrequency(const std::string& name);

}  // namespace wobble
