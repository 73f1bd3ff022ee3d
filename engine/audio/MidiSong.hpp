// Music authored as note data and turned into a Standard MIDI File at load, for the
// synthesiser to play with a General MIDI sound font. Content form:
//   { "tempo": 92,
//     "tracks": [ { "program": 48, "channel": 0, "velocity": 70, "volume": 100,
//                   "pan": 64, "reverb": 40, "repeat": 2,
//                   "notes": "C4+E4+G4:4 | A3+C4+E4:2 R:1 G4:0.5 A4:0.5@90" } ] }
// A note token is PITCHES:BEATS[@VELOCITY]: pitches are joined by '+', each a letter
// A-G with an optional # or b and an octave (C4 is middle C, MIDI 60), or a MIDI key
// number (drums on channel 9); "R" is a rest; beats may be decimal or a fraction
// ("1/3"); '|' bar lines are ignored. Every track ends where the longest one does, so
// the piece loops cleanly.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace engine {
namespace json {
class JsonPlace;
}

struct MidiSong {
    std::string smf;  // the file's bytes
    double seconds = 0;
    int notes = 0;
};

// A malformed document throws ContentError naming `place`.
MidiSong BuildMidiSong(const nlohmann::json& doc, const json::JsonPlace& place);

// The MIDI key of a pitch name ("C4" is 60, "F#3" 54, "Bb2" 46) or of a key number
// ("36"); -1 when it is neither or lies outside 0..127.
int MidiKey(std::string_view name);

}  // namespace engine
