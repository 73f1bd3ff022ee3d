// Capture on the main thread, check, encode and write anywhere.
#include "core/save/SlotWriter.hpp"

#include <span>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/WorldSaver.hpp"
#include "engine/platform/File.hpp"

namespace QVTPC::save {

// Turns the live world into a slot file in two steps joined only by the captured copy, which
// passes the consistency check before it is encoded.
SlotCapture CaptureSlot() {
    SlotCapture c;
    // Pruning comes before the capture so the copy no longer holds the dropped links.
    c.repairs = PruneDanglingReferences();
    c.world = CaptureWorld();
    return c;
}

SlotWrite WriteSlotFile(const StoredWorld& world, const std::filesystem::path& file) {
    SlotWrite out;
    // Runs before the file is touched; a refusal sets reason and leaves error empty.
    if (auto broken = FindInvariantViolation(world)) {
        out.reason = "the world is inconsistent (" + *broken + ")";
        return out;
    }
    const auto bytes = WriteSave(world);
    if (!engine::File::WriteAtomic(file, std::span<const std::uint8_t>(bytes), out.error)) {
        out.reason = "the file could not be written (" + file.string() + ")";
        return out;
    }
    out.written = true;
    return out;
}

}  // namespace QVTPC::save
