// Between the live world and its stored form: every registered record
// captured with its persisted fields (after the records' saving hook), and a
// stored world turned back into records that replace the registry (whose
// replace-all then runs the loading hooks). Saving first drops the links to
// records that no longer exist, so every file written keeps the invariants;
// loading mends the same faults in the file (and non-finite floats) with a
// warning, then validates everything: a file that cannot be read or still
// breaks the invariants leaves the registry untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/save/SaveCheck.hpp"
#include "core/save/StoredWorld.hpp"

namespace QVTPC {
class BaseTPCGameObject;
}

namespace QVTPC::save {

StoredRecord CaptureRecord(const BaseTPCGameObject& record);
// The registry's list (its read runs InitBeforeSerialize on every record).
StoredWorld CaptureWorld();

// New records with the stored fields; members the file left null get what a
// new record would have (empty lists and dictionaries, a fresh knowledge base
// and idle job).
std::unique_ptr<BaseTPCGameObject> RestoreRecord(const StoredRecord& stored);
std::vector<std::unique_ptr<BaseTPCGameObject>> RestoreWorld(const StoredWorld& world);

// Drops every link of a registered record to an identity the registry no
// longer holds, with the meaning MendWorld gives each kind of link; logs a
// warning and answers one line per link dropped. A dropped link is gone from
// the live record, so each is reported once.
std::vector<std::string> PruneDanglingReferences();
// The registry as save file bytes, after PruneDanglingReferences (its lines
// go to `pruned` when given).
std::vector<std::uint8_t> SaveRegistry(std::vector<std::string>* pruned = nullptr);
// Reads, mends, checks and then replaces the registry; answers the mends
// (for the caller to report). Throws SaveError.
std::vector<WorldMend> LoadRegistry(std::span<const std::uint8_t> bytes);

}  // namespace QVTPC::save
