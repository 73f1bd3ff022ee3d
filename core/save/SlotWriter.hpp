// Writing a captured world into a slot file, split so that a save can leave the main
// thread: the capture (links to records that are gone dropped, every record copied
// into its stored form) needs the live registry and runs on the main thread; checking,
// encoding and the atomic write need only the captured world and may run on any
// thread. The writer logs nothing itself: its answer carries what went wrong, for the
// main thread to report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/save/StoredWorld.hpp"

namespace QVTPC::save {

struct SlotCapture {
    StoredWorld world;
    std::vector<std::string> repairs;  // links dropped before the capture, one line each
};

// Main thread: drops dangling links from the live world, then captures every record.
SlotCapture CaptureSlot();

struct SlotWrite {
    bool written = false;
    // Why not, for the player ("the world is inconsistent (...)", "the file could not
    // be written (...)"), and the system's own error for the log.
    std::string reason;
    std::string error;
};

// Any thread: refuses a world the loader would refuse (the previous file stays as it
// was), otherwise encodes it and replaces the file atomically.
SlotWrite WriteSlotFile(const StoredWorld& world, const std::filesystem::path& file);

}  // namespace QVTPC::save
