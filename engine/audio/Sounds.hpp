// Sounds and pieces by content name ("sounds/swing01", "music/valley_day1"), loaded
// once and shared. A name is looked up as, in order: a recording "<name>.wav"; a MIDI
// file "<name>.mid"; a document "<name>.json" holding either note data (MidiSong, with
// "tracks") or an effect recipe (SoundSynth); an entry of the recipe table
// "sounds/SynthesizedSounds.json" (an object of name → recipe). A name that finds
// nothing, or a file that does not read, plays nothing: it is logged once and answered
// with nullptr from then on.
#pragma once

#include <memory>
#include <string_view>

#include "engine/audio/AudioClip.hpp"

namespace engine {

class Sounds {
  public:
    static constexpr std::string_view kRecipeTable = "sounds/SynthesizedSounds";

    static std::shared_ptr<AudioClip> Get(std::string_view name);
    // Builds every entry of the recipe table; a malformed recipe throws ContentError
    // naming the table and the entry (start-up checks, tests).
    static void CheckRecipeTable();
    // Forgets what was loaded and what was reported (tests, a changed content folder).
    static void Clear();
};

}  // namespace engine
