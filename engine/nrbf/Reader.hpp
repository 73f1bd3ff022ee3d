// Reads an MS-NRBF stream into a Graph. The stream is outside input: only the
// record types of the format are accepted, every length and count is checked
// against the bytes left before anything is allocated, nesting depth, object
// count and element count are bounded, and duplicate ids, dangling references,
// references to inline values and classes the caller does not accept are
// reported as a FormatError with the byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/nrbf/Graph.hpp"

namespace engine::nrbf {

struct ReadLimits {
    size_t maxDepth = 64;           // nesting of inline records (value types)
    size_t maxObjects = 1u << 20;   // objects of any kind in the graph
    size_t maxElements = 1u << 24;  // member values and array elements in total
};

struct ReadOptions {
    ReadLimits limits;
    // Called for every class record (full record, before its values are read).
    // Returning false rejects the stream. Library is "" for system classes.
    std::function<bool(std::string_view className, std::string_view library)> acceptClass;
    // Class records written without member types (ClassWithMembers,
    // SystemClassWithMembers) can only be read when the caller knows the types
    // of their members; without an answer such a record is an error.
    std::function<std::optional<std::vector<TypeInfo>>(std::string_view className, std::string_view library,
                                                       const std::vector<std::string>& members)>
        memberTypes;
};

// Parses the whole stream (header to MessageEnd). Throws FormatError.
Graph Read(std::span<const uint8_t> bytes, const ReadOptions& options = {});

}  // namespace engine::nrbf
