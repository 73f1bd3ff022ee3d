// The two ways outside bytes reach the save code, as one function each, shared
// by the fuzz targets and by the regression test that replays what the fuzzers
// found. Either function answers how far the input got; a broken promise of the
// save code (a writer output the reader refuses, a round trip that changes the
// world, a world the loader should take that it rejects, a save of a loaded
// world that breaks an invariant, the direct reader giving another world than
// the generic one) throws PathFault, and anything other than
// SaveError escaping from the save code is a fault as well.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "core/save/WorldSaver.hpp"

namespace savefuzz {

struct PathFault : std::logic_error {
    using std::logic_error::logic_error;
};

enum class Outcome {
    Rejected,  // the first step refused the input with a SaveError
    Invalid,   // readable, but the world breaks an invariant the loader does not mend
    Loaded,    // a loadable world that went all the way through
};

// A loadable world's bytes loaded into an empty registry with the records'
// after-load hooks; the registry saved again must read back and keep every
// invariant.
inline void LoadAndSaveAgain(std::span<const std::uint8_t> bytes) {
    using namespace QVTPC::save;
    QVTPC::TPCObjectsManager::ResetForTests();
    try {
        LoadRegistry(bytes);
    } catch (const SaveError& e) {
        QVTPC::TPCObjectsManager::ResetForTests();
        throw PathFault(std::string("a loadable world does not load: ") + e.what());
    }
    std::vector<std::uint8_t> saved = SaveRegistry();
    QVTPC::TPCObjectsManager::ResetForTests();
    StoredWorld again;
    try {
        again = ReadSave(saved);
    } catch (const SaveError& e) {
        throw PathFault(std::string("the save of a loaded world does not read back: ") + e.what());
    }
    if (auto broken = FindInvariantViolation(again))
        throw PathFault("the save of a loaded world breaks an invariant: " + *broken);
}

// Whether the loader takes the world: what it mends aside, it keeps every invariant.
inline bool Loadable(const QVTPC::save::StoredWorld& world) {
    QVTPC::save::StoredWorld mended = world;
    QVTPC::save::MendWorld(mended);
    return !QVTPC::save::FindInvariantViolation(mended);
}

// Save file bytes as the game and the inspector take them: read, dump (the
// inspector dumps worlds that break invariants too, and its dump must build
// back into the same world), write again and read back, check, and for a
// loadable world load and save again as above.
inline Outcome RunSaveBytes(std::span<const std::uint8_t> bytes) {
    using namespace QVTPC::save;
    // Both readers: the direct one may step aside, but when it gives a world the
    // generic one must give the same.
    const std::optional<StoredWorld> direct = ReadSaveDirect(bytes);
    StoredWorld world;
    try {
        world = ReadSaveThroughGraph(bytes);
    } catch (const SaveError& e) {
        if (direct) throw PathFault(std::string("the direct reader reads a file the generic one refuses: ") + e.what());
        return Outcome::Rejected;
    }
    const std::string dump = DumpJson(world);
    if (direct && (DumpJson(*direct) != dump || WriteSave(*direct) != WriteSave(world)))
        throw PathFault("the direct reader and the generic one read a file as different worlds");
    StoredWorld parsed;
    try {
        parsed = ParseJson(dump);
    } catch (const SaveError& e) {
        throw PathFault(std::string("the dump of a readable file does not parse: ") + e.what());
    }
    if (DumpJson(parsed) != dump) throw PathFault("the dump of a readable file builds into another world");
    // The inspector rewrites what it read (and keeps the collections' bookkeeping).
    try {
        if (DumpJson(ReadSave(WriteSave(world))) != dump)
            throw PathFault("a readable file written again reads back as another world");
    } catch (const SaveError& e) {
        throw PathFault(std::string("a readable file written again does not read back: ") + e.what());
    }

    if (!Loadable(world)) return Outcome::Invalid;

    LoadAndSaveAgain(bytes);
    return Outcome::Loaded;
}

// The inspector's build path: a dump parsed, written as a save file and read
// back must dump to the same text; a loadable world built so is then loaded
// as above (a dump is the easy way to hand the loader any world at all).
inline Outcome RunSaveJson(std::string_view text) {
    using namespace QVTPC::save;
    StoredWorld world;
    try {
        world = ParseJson(text);
    } catch (const SaveError&) {
        return Outcome::Rejected;
    }
    std::vector<std::uint8_t> bytes = WriteSave(world);
    StoredWorld back;
    try {
        back = ReadSave(bytes);
    } catch (const SaveError& e) {
        throw PathFault(std::string("a file built from a dump does not read back: ") + e.what());
    }
    if (DumpJson(back) != DumpJson(world))
        throw PathFault("a file built from a dump reads back as another world");
    if (!Loadable(back)) return Outcome::Invalid;
    LoadAndSaveAgain(bytes);
    return Outcome::Loaded;
}

}  // namespace savefuzz
