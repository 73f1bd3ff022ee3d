// Reading RIFF/WAVE files: 8/16-bit integer and 32-bit float PCM, plain or in the
// extensible layout (as OpenAL Soft's wave-file output writes). The bytes are outside
// input: every size is checked against the file, nothing is trusted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct WavData {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved, -1..1

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    // The frames mixed down to one channel.
    std::vector<float> Mono() const;
};

// Nothing (and `why` says what) when the bytes are not a WAVE file this reader knows.
std::optional<WavData> ParseWav(std::span<const std::uint8_t> bytes, std::string* why = nullptr);
std::optional<WavData> ReadWav(const std::filesystem::path& file, std::string* why = nullptr);

}  // namespace engine
