// Effects made from a recipe instead of a recording: layers of tone or noise, each with
// a pitch sweep, an attack and an exponential decay, an optional one-pole low-pass and
// a start time, summed and normalised to a peak. Content form:
//   { "duration": 0.3, "peak": 0.8,
//     "layers": [ { "wave": "noise", "gain": 1, "attack": 0.005, "decay": 0.08,
//                   "lowpass": 2500 },
//                 { "wave": "sine", "freq": 220, "freqEnd": 80, "gain": 0.6,
//                   "start": 0.02, "decay": 0.15 } ] }
// "wave" is one of sine, square, saw, triangle, noise. Noise comes from a fixed seed,
// so a recipe always gives the same samples.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
namespace json {
class JsonPlace;
}

constexpr int kSynthSampleRate = 44100;

// Mono samples at kSynthSampleRate; a malformed recipe throws ContentError naming `place`.
std::vector<std::int16_t> SynthesizeSound(const nlohmann::json& recipe, const json::JsonPlace& place);

}  // namespace engine
