// Additive synthesis of effect recipes.
#include "engine/audio/SoundSynth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/platform/JsonRead.hpp"

namespace engine {
namespace {

// Turns a JSON recipe into 16-bit mono samples in three passes: every layer is read and
// range-checked, all layers are added into one buffer of doubles, and that buffer is scaled to the
// requested peak and rounded. Nothing is rendered until the whole recipe has passed its checks, so
// bad input ends in json::Fail and not in a half-made sound. Layers run one after another over the
// same buffer, sharing only the mix and the noise generator's state.
enum class Wave { Sine, Square, Saw, Triangle, Noise };

struct Layer {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = 440, gain = 1, attack = 0.005, decay = 0.2, lowpass = 0, start = 0;
};

constexpr double kMaxDuration = 10.0;

Wave ParseWave(const std::string& name, const json::JsonPlace& place) {
    if (name == "sine") return Wave::Sine;
    if (name == "square") return Wave::Square;
    if (name == "saw") return Wave::Saw;
    if (name == "triangle") return Wave::Triangle;
    if (name == "noise") return Wave::Noise;
    // No return follows, so this function depends on json::Fail not coming back.
    json::Fail(place, "unknown wave \"" + name + "\" (sine, square, saw, triangle, noise)");
}

// The default passes the same test as a written value. NaN needs the isfinite test because it
// compares false against both bounds.
double NonNegative(const nlohmann::json& j, const char* field, double def, const json::JsonPlace& place,
                   double max = 1e6) {
    const double v = json::Optional<double>(j, field, def, place);
    if (!std::isfinite(v) || v < 0 || v > max)
        json::Fail(place / field, "must be between 0 and " + std::to_string(max));
    return v;
}

}  // namespace

std::vector<std::int16_t> SynthesizeSound(const nlohmann::json& recipe, const json::JsonPlace& place) {
    json::ExpectObject(recipe, place);
    // Unknown names are refused so that a misspelt field is reported and does not quietly fall
    // back to its default.
    for (const auto& [key, _] : recipe.items())
        if (key != "duration" && key != "peak" && key != "layers") json::Fail(place / key, "unknown field");
    const double duration = json::Require<double>(recipe, "duration", place);
    if (!std::isfinite(duration) || duration <= 0 || duration > kMaxDuration)
        json::Fail(place / "duration", "must be above 0 and at most 10 seconds");
    const double peak = NonNegative(recipe, "peak", 0.8, place, 1.0);
    std::vector<Layer> layers;
    const auto& arr = json::RequireArray(recipe, "layers", place);
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const json::JsonPlace lp = place / "layers" / i;
        const auto& l = arr[i];
        json::ExpectObject(l, lp);
        static const char* kFields[] = {"wave", "freq", "freqEnd", "gain", "attack", "decay", "lowpass", "start"};
        for (const auto& [key, _] : l.items())
            if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields))
                json::Fail(lp / key, "unknown field");
        Layer layer;
        layer.wave = ParseWave(json::Optional<std::string>(l, "wave", "sine", lp), lp / "wave");
        layer.freq = NonNegative(l, "freq", 440, lp, 20000);
        // Must be read after freq, which is its default: a layer without freqEnd holds a steady
        // pitch.
        layer.freqEnd = NonNegative(l, "freqEnd", layer.freq, lp, 20000);
        layer.gain = NonNegative(l, "gain", 1, lp, 10);
        layer.attack = NonNegative(l, "attack", 0.005, lp, kMaxDuration);
        layer.decay = NonNegative(l, "decay", 0.2, lp, 100);
        layer.lowpass = NonNegative(l, "lowpass", 0, lp, 20000);
        layer.start = NonNegative(l, "start", 0, lp, kMaxDuration);
        layers.push_back(layer);
    }
    if (layers.empty()) json::Fail(place / "layers", "needs at least one layer");

    const auto n = static_cast<std::size_t>(duration * kSynthSampleRate);
    std::vector<double> mix(n, 0.0);
    // Seeded once for all layers and advanced only by sounding noise samples, so two noise layers
    // differ, and reordering them changes the result.
    std::uint32_t seed = 0x9E3779B9u;
    for (const Layer& layer : layers) {
        double phase = 0, filtered = 0;
        // Smoothing factor of the one-pole filter: a lowpass of 2500 gives about 0.30 of the way
        // to the new value per sample. With 0 the factor is 1 and the filter passes its input
        // unchanged.
        const double alpha =
            layer.lowpass > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * layer.lowpass / kSynthSampleRate) : 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kSynthSampleRate - layer.start;
            if (t < 0) continue;
            const double k = std::min(t / duration, 1.0);
            // The sweep is geometric: from 220 to 80 the halfway pitch is about 133, not 150.
            // Progress is measured against the whole duration from the layer's own start, so a
            // late layer ends before reaching freqEnd. The 1e-3 floors keep the ratio finite when
            // either pitch is 0.
            const double f = layer.freq * std::pow(std::max(layer.freqEnd, 1e-3) / std::max(layer.freq, 1e-3), k);
            // Phase is accumulated step by step, so a changing pitch bends the wave without jumps;
            // only the fraction of a cycle is kept.
            phase += f / kSynthSampleRate;
            phase -= std::floor(phase);
            double v = 0;
            switch (layer.wave) {
                case Wave::Sine: v = std::sin(2 * std::numbers::pi * phase); break;
                case Wave::Square: v = phase < 0.5 ? 1 : -1; break;
                case Wave::Saw: v = 2 * phase - 1; break;
                case Wave::Triangle: v = 1 - 4 * std::abs(phase - 0.5); break;
                case Wave::Noise:
                    seed = seed * 1664525u + 1013904223u;
                    // The upper 24 bits of the state map to -1 up to just below 1.
                    v = static_cast<double>(seed >> 8) / static_cast<double>(1u << 23) - 1.0;
                    break;
            }
            filtered += alpha * (v - filtered);
            double env = layer.attack > 0 ? std::min(t / layer.attack, 1.0) : 1.0;
            // Decay begins once the attack is over and falls to about 37% after `decay` seconds; 0
            // leaves the level constant.
            if (layer.decay > 0) env *= std::exp(-std::max(t - layer.attack, 0.0) / layer.decay);
            mix[i] += filtered * env * layer.gain;
        }
    }
    double top = 0;
    for (double v : mix) top = std::max(top, std::abs(v));
    std::vector<std::int16_t> out(n);
    // Only relative gains matter, since the loudest sample is brought to peak: 0.8 lands near
    // 26214 before the fade. A silent mix gets scale 0, avoiding a division by zero.
    const double scale = top > 0 ? peak / top * 32767.0 : 0.0;
    // A short fade at the end so a cut-off tail does not click.
    const std::size_t fade = std::min<std::size_t>(n, kSynthSampleRate / 200);
    for (std::size_t i = 0; i < n; ++i) {
        double v = mix[i] * scale;
        // At 44100 Hz the fade covers 220 samples, from factor 1 down to 1/220. A shorter sound
        // fades over its whole length.
        if (i + fade >= n && fade > 0) v *= static_cast<double>(n - i) / static_cast<double>(fade);
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
    }
    return out;
}

}  // namespace engine
