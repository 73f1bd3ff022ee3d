// Note strings to MIDI events to the bytes of a format-1 file.
#include "engine/audio/MidiSong.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "engine/platform/JsonRead.hpp"

namespace engine {
namespace {

// Turns a JSON description of a piece into the bytes of a Standard MIDI File, with its length in
// seconds and its note count. BuildMidiSong works in two passes. The first checks each track and
// turns its note string into events at absolute ticks; the second sorts them and writes them as
// time differences. The passes are separate because the end tick is known only after all tracks
// are read, and the conductor track, written first, needs it. Input errors go to json::Fail, and
// the code after each call relies on it not returning.
constexpr int kDivision = 480;  // ticks per beat
// Counted over the whole piece, with repeats and each key of a chord included.
constexpr int kMaxNotes = 200000;
constexpr int kMaxRepeat = 64;

struct Ev {
    std::int64_t tick;
    int order;  // note-offs (0) before note-ons (1) at one tick
    std::uint8_t bytes[3];
};

// Writes a MIDI variable-length number: seven bits a byte, highest group first, with the top bit
// set on all but the last byte. The loop collects groups from the low end and the second one
// reverses them. 480 is 3 * 128 + 96, so it becomes 83 60 in hex. Five bytes are enough for 32
// bits.
void Vlq(std::string& out, std::uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7F);
    while (v >>= 7) buf[n++] = static_cast<char>((v & 0x7F) | 0x80);
    while (n) out.push_back(buf[--n]);
}

void Be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The id must have four characters. The length written counts the body alone, not the id or the
// length field.
void Chunk(std::string& out, const char* id, const std::string& body) {
    out.append(id, 4);
    Be32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
}

// Accepts a plain number or a fraction, so "1/2" gives 0.5. The text must be used up entirely,
// which makes "1/2/4" or a trailing letter fail. Negative values get through here and are refused
// by the caller.
std::optional<double> ParseBeats(std::string_view s) {
    auto num = [](std::string_view t) -> std::optional<double> {
        double v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    if (auto slash = s.find('/'); slash != std::string_view::npos) {
        auto a = num(s.substr(0, slash)), b = num(s.substr(slash + 1));
        if (!a || !b || *b <= 0) return std::nullopt;
        return *a / *b;
    }
    return num(s);
}

}  // namespace

// Takes a key number as it stands, or a capital letter with an optional # or b and an octave. C4
// is 0 + (4 + 1) * 12 = 60 and A4 is 69. The accidental may cross an octave, so Cb4 is 59. G9 is
// 127, the highest key, so G#9 gives -1.
int MidiKey(std::string_view name) {
    if (name.empty()) return -1;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        int v = 0;
        auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
        if (ec != std::errc() || p != name.data() + name.size() || v > 127) return -1;
        return v;
    }
    static constexpr int kClass[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') return -1;
    int key = kClass[letter - 'A'];
    std::size_t i = 1;
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) key += name[i++] == '#' ? 1 : -1;
    int octave = 0;
    const std::string_view rest = name.substr(i);
    if (rest.empty()) return -1;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
    if (ec != std::errc() || p != rest.data() + rest.size() || octave < -1 || octave > 9) return -1;
    key += (octave + 1) * 12;
    return key >= 0 && key <= 127 ? key : -1;
}

MidiSong BuildMidiSong(const nlohmann::json& doc, const json::JsonPlace& place) {
    json::ExpectObject(doc, place);
    for (const auto& [key, _] : doc.items())
        if (key != "tempo" && key != "tracks" && key != "comment") json::Fail(place / key, "unknown field");
    const double tempo = json::Optional<double>(doc, "tempo", 120.0, place);
    if (!std::isfinite(tempo) || tempo < 20 || tempo > 300) json::Fail(place / "tempo", "must be 20 to 300 beats a minute");
    const auto& tracks = json::RequireArray(doc, "tracks", place);
    // Fifteen is what the default channels can cover: sixteen less the one they skip.
    if (tracks.empty() || tracks.size() > 15) json::Fail(place / "tracks", "needs 1 to 15 tracks");

    std::vector<std::vector<Ev>> events(tracks.size());
    std::int64_t endTick = 0;
    MidiSong song;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const json::JsonPlace tp = place / "tracks" / t;
        const auto& tr = tracks[t];
        json::ExpectObject(tr, tp);
        static const char* kFields[] = {"program", "channel", "velocity", "volume", "pan", "reverb", "repeat", "notes", "name"};
        for (const auto& [key, _] : tr.items())
            if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields)) json::Fail(tp / key, "unknown field");
        auto ranged = [&](const char* f, int def, int lo, int hi) {
            const int v = json::Optional<int>(tr, f, def, tp);
            if (v < lo || v > hi) json::Fail(tp / f, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
            return v;
        };
        const int program = ranged("program", 0, 0, 127);
        // Tracks 0 to 8 use their own number and later ones move up by one, so track 9 gets
        // channel 10. This leaves out channel 9, the General MIDI drum channel, which a track has
        // to ask for by name.
        const int channel = ranged("channel", static_cast<int>(t < 9 ? t : t + 1), 0, 15);
        const int velocity = ranged("velocity", 80, 1, 127);
        const int volume = ranged("volume", 100, 0, 127);
        const int pan = ranged("pan", 64, 0, 127);
        const int reverb = ranged("reverb", 40, 0, 127);
        const int repeat = ranged("repeat", 1, 1, kMaxRepeat);
        const std::string notes = json::Require<std::string>(tr, "notes", tp);
        const auto ch = static_cast<std::uint8_t>(channel);
        auto& ev = events[t];
        // Order -1 puts these setup events ahead of any note at tick 0, so the first note already
        // sounds with the right instrument and levels.
        ev.push_back({0, -1, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(program), 0}});
        ev.push_back({0, -1, {static_cast<std::uint8_t>(0xB0 | ch), 7, static_cast<std::uint8_t>(volume)}});
        ev.push_back({0, -1, {static_cast<std::uint8_t>(0xB0 | ch), 10, static_cast<std::uint8_t>(pan)}});
        ev.push_back({0, -1, {static_cast<std::uint8_t>(0xB0 | ch), 91, static_cast<std::uint8_t>(reverb)}});

        // Parse once, then lay the bar out `repeat` times.
        struct Step {
            std::vector<int> keys;
            std::int64_t ticks;
            int velocity;
        };
        std::vector<Step> steps;
        std::istringstream in(notes);
        // A token such as C4+E4+G4:1/2@100 yields the keys 60, 64 and 67, 240 ticks and velocity
        // 100.
        for (std::string tok; in >> tok;) {
            if (tok == "|") continue;
            const auto colon = tok.find(':');
            if (colon == std::string::npos) json::Fail(tp / "notes", "note \"" + tok + "\" needs :BEATS");
            // These views point into tok and last only for this round, so a step stores numbers
            // and no text.
            std::string_view pitches(tok.data(), colon), rest(tok.data() + colon + 1, tok.size() - colon - 1);
            int vel = velocity;
            if (auto at = rest.find('@'); at != std::string_view::npos) {
                const std::string_view v = rest.substr(at + 1);
                auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), vel);
                if (ec != std::errc() || p != v.data() + v.size() || vel < 1 || vel > 127)
                    json::Fail(tp / "notes", "note \"" + tok + "\": velocity must be 1 to 127");
                rest = rest.substr(0, at);
            }
            const auto beats = ParseBeats(rest);
            if (!beats || *beats <= 0 || *beats > 64) json::Fail(tp / "notes", "note \"" + tok + "\": beats must be above 0 and at most 64");
            // Rounded to whole ticks: a third of a beat is exactly 160, a seventh becomes 69.
            Step s{{}, std::llround(*beats * kDivision), vel};
            // A rest keeps its ticks but has no keys, so it moves time on without adding events.
            if (pitches != "R") {
                std::size_t start = 0;
                // The comparison includes the end, so "C4+" or a missing pitch yields an empty
                // name, which MidiKey rejects instead of it being passed over.
                while (start <= pitches.size()) {
                    const auto plus = pitches.find('+', start);
                    const auto name = pitches.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
                    const int key = MidiKey(name);
                    if (key < 0) json::Fail(tp / "notes", "note \"" + tok + "\": \"" + std::string(name) + "\" is not a pitch");
                    s.keys.push_back(key);
                    if (plus == std::string_view::npos) break;
                    start = plus + 1;
                }
            }
            steps.push_back(std::move(s));
        }
        std::int64_t tick = 0;
        for (int r = 0; r < repeat; ++r)
            for (const Step& s : steps) {
                // The keys of a chord share one start tick; time moves on only after the last of
                // them.
                for (int key : s.keys) {
                    if (++song.notes > kMaxNotes) json::Fail(tp / "notes", "too many notes");
                    const auto k = static_cast<std::uint8_t>(key);
                    ev.push_back({tick, 1, {static_cast<std::uint8_t>(0x90 | ch), k, static_cast<std::uint8_t>(s.velocity)}});
                    // Released a little early so repeated keys strike again.
                    const std::int64_t off = tick + std::max<std::int64_t>(s.ticks - kDivision / 32, 1);
                    // A step of 240 ticks is released after 225. Steps of 16 ticks or fewer are
                    // released after 1, so the note-off still comes later than its note-on.
                    ev.push_back({off, 0, {static_cast<std::uint8_t>(0x80 | ch), k, 0}});
                }
                tick += s.ticks;
            }
        endTick = std::max(endTick, tick);
    }
    // Catches tracks whose notes are empty or hold only bar marks; a piece made of rests has a
    // length and passes.
    if (endTick <= 0) json::Fail(place / "tracks", "the piece has no length");

    std::string file;
    std::string header;
    // The length is given explicitly because the text begins with a zero byte, which would
    // otherwise end it at once.
    header += std::string("\x00\x01", 2);  // format 1
    header.push_back(0);
    // One more than the tracks given, for the conductor track that carries the tempo.
    header.push_back(static_cast<char>(tracks.size() + 1));
    // The division is stored high byte first: 480 is written as 01 E0 in hex.
    header.push_back(static_cast<char>(kDivision >> 8));
    header.push_back(static_cast<char>(kDivision & 0xFF));
    Chunk(file, "MThd", header);

    std::string conductor;
    // 120 beats a minute gives 500000 microseconds. The slowest tempo allowed, 20, gives 3000000,
    // which still fits the three bytes written below.
    const auto usPerBeat = static_cast<std::uint32_t>(std::lround(60'000'000.0 / tempo));
    Vlq(conductor, 0);
    conductor += "\xFF\x51\x03";
    for (int s = 16; s >= 0; s -= 8) conductor.push_back(static_cast<char>((usPerBeat >> s) & 0xFF));
    Vlq(conductor, static_cast<std::uint32_t>(endTick));
    conductor += std::string("\xFF\x2F\x00", 3);
    Chunk(file, "MTrk", conductor);

    for (auto& ev : events) {
        // Events were added as on and off pairs, so a chord's are out of time order. Unsorted, a
        // difference below could be negative and wrap to a huge delay. The stable sort keeps the
        // setup events in the order they were added.
        std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::string body;
        std::int64_t last = 0;
        for (const Ev& e : ev) {
            Vlq(body, static_cast<std::uint32_t>(e.tick - last));
            last = e.tick;
            // A program change has a single data byte, so the third byte stored with it must not
            // reach the file.
            const bool twoBytes = (e.bytes[0] & 0xF0) == 0xC0;
            body.append(reinterpret_cast<const char*>(e.bytes), twoBytes ? 2 : 3);
        }
        // Pads a track that finishes early up to the end of the piece, which also preserves a
        // closing rest.
        Vlq(body, static_cast<std::uint32_t>(endTick - last));
        body += std::string("\xFF\x2F\x00", 3);
        Chunk(file, "MTrk", body);
    }
    song.smf = std::move(file);
    // 3840 ticks are 8 beats, which at 120 beats a minute last 4 seconds.
    song.seconds = static_cast<double>(endTick) / kDivision * 60.0 / tempo;
    return song;
}

}  // namespace engine
