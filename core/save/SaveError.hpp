// The error raised for a save file (or a dump of one) that cannot be used:
// malformed bytes, classes outside the save schema, or a world that breaks
// the invariants every saved world keeps. The message says what is wrong and,
// for byte-level faults, where.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace QVTPC::save {

class SaveError : public std::runtime_error {
  public:
    explicit SaveError(const std::string& what, std::optional<std::uint64_t> offset = std::nullopt)
        : std::runtime_error(what), offset_(offset) {}

    // Byte offset in the file for faults of the byte format.
    std::optional<std::uint64_t> offset() const { return offset_; }

  private:
    std::optional<std::uint64_t> offset_;
};

}  // namespace QVTPC::save
