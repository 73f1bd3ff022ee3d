// A bounded RIFF walker: chunks are skipped by their declared size only while it fits.
#include "engine/audio/WavFile.hpp"

#include <cmath>
#include <cstring>

#include "engine/platform/File.hpp"

namespace engine {
namespace {

// Decodes the bytes of a WAVE file into interleaved floats. ReadWav loads a file up to this size
// limit and hands the bytes to ParseWav, which walks the chunks, remembers the format and returns
// at the first data chunk. Failures travel back as an empty optional with a short reason, not as
// exceptions. Mono is a separate step for callers that want a single channel.
constexpr std::uintmax_t kMaxWavBytes = 64u * 1024u * 1024u;

// Builds the little-endian value byte by byte, so neither the machine's byte order nor the
// pointer's alignment matters.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Lets a caller store the reason and return empty in one statement; `why` may be null.
std::optional<WavData> Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return std::nullopt;
}

}  // namespace

std::vector<float> WavData::Mono() const {
    std::vector<float> out(frames());
    if (channels <= 0) return out;
    for (std::size_t f = 0; f < out.size(); ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        // Averaging keeps the mix within the range of its inputs: 0.5 and -0.25 give 0.125.
        out[f] = sum / static_cast<float>(channels);
    }
    return out;
}

std::optional<WavData> ParseWav(std::span<const std::uint8_t> b, std::string* why) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return Fail(why, "not a RIFF/WAVE file");
    int format = 0, channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    std::size_t pos = 12;
    // A full chunk header must remain, which also keeps the subtraction of `body` from the size
    // below from wrapping.
    while (pos + 8 <= b.size()) {
        const std::uint8_t* chunk = b.data() + pos;
        const std::size_t size = U32(chunk + 4);
        const std::size_t body = pos + 8;
        // A data chunk may claim more than was written (a stream cut off): read what is there.
        const std::size_t avail = std::min(size, b.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (avail < 16) return Fail(why, "format chunk too short");
            const std::uint8_t* f = b.data() + body;
            format = U16(f);
            channels = U16(f + 2);
            rate = static_cast<int>(U32(f + 4));
            bits = U16(f + 14);
            if (format == 0xFFFE) {
                // The sub-format sits at offset 24 of the chunk, so two more bytes than that are
                // needed.
                if (avail < 26) return Fail(why, "extensible format chunk too short");
                format = U16(f + 24);  // the sub-format's first two bytes name the encoding
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples cannot be decoded without the layout, so the format chunk has to come first.
            if (!haveFormat) return Fail(why, "data before the format chunk");
            if (channels < 1 || channels > 8 || rate < 1 || rate > 384000) return Fail(why, "unsupported layout");
            const int bytesPer = bits / 8;
            const bool ok = (format == 1 && (bits == 8 || bits == 16)) || (format == 3 && bits == 32);
            // Past this test bytesPer is 1, 2 or 4, so the division below cannot be by zero.
            if (!ok) return Fail(why, "unsupported sample encoding");
            WavData out;
            out.channels = channels;
            out.sampleRate = rate;
            const std::size_t count = avail / static_cast<std::size_t>(bytesPer);
            out.samples.reserve(count - count % static_cast<std::size_t>(channels));
            const std::uint8_t* d = b.data() + body;
            // Only whole frames are taken. For 16-bit stereo, 11 available bytes hold 5 samples,
            // of which 4 are read as 2 frames.
            for (std::size_t i = 0; i + static_cast<std::size_t>(channels) <= count; i += static_cast<std::size_t>(channels))
                for (int c = 0; c < channels; ++c) {
                    const std::uint8_t* s = d + (i + static_cast<std::size_t>(c)) * static_cast<std::size_t>(bytesPer);
                    float v = 0;
                    // 8-bit samples are unsigned around 128, so 0 becomes -1 and 255 about 0.99;
                    // 16-bit ones are signed.
                    if (bits == 8) v = (static_cast<float>(s[0]) - 128.0f) / 128.0f;
                    else if (bits == 16) v = static_cast<float>(static_cast<std::int16_t>(U16(s))) / 32768.0f;
                    else {
                        const std::uint32_t raw = U32(s);
                        std::memcpy(&v, &raw, sizeof v);
                        if (std::isnan(v)) v = 0;  // NaN in a file is silence, not poison
                    }
                    out.samples.push_back(v);
                }
            return out;
        }
        // A chunk other than data that claims more than remains leaves no known place for the next
        // header, so the walk stops.
        if (size > b.size() - body) break;
        // Chunks are padded to an even length: a size of 5 advances 6 bytes past the header.
        pos = body + size + (size & 1);
    }
    return Fail(why, "no data chunk");
}

std::optional<WavData> ReadWav(const std::filesystem::path& file, std::string* why) {
    auto bytes = File::ReadAllBytes(file, kMaxWavBytes);
    if (!bytes) return Fail(why, "cannot read the file");
    return ParseWav(*bytes, why);
}

}  // namespace engine
