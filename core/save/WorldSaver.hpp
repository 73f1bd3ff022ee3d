// Between the live world and its stored form: every registered record
// captured with its persisted fields (after the records' saving hook), and a
// stored world turned back into records that replace the registry (whose
// replace-all then runs the loading hooks). Loading validates everything
// first: a file that cannot be read or breaks the invariants leaves the
// registry untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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

// The registry as save file bytes.
std::vector<std::uint8_t> SaveRegistry();
// Reads, checks and then replaces the registry. Throws SaveError.
void LoadRegistry(std::span<const std::uint8_t> bytes);

}  // namespace QVTPC::save
