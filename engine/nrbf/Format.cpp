// Sizes and names of the primitive codes; the reader error type.
#include "engine/nrbf/Format.hpp"

namespace engine::nrbf {

// Answers questions about primitive type codes with plain switches that keep no state, and builds
// the message of the reader's error. The three lookups cover different sets: String has a system
// name but is neither a value primitive nor of fixed size, while Char and Decimal are value
// primitives whose size is reported as 0. Codes outside the enum, such as 4, fall to the defaults
// and yield false, 0 or an empty name instead of an error.
bool IsValuePrimitive(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::Char:
        case PrimitiveType::Decimal:
        case PrimitiveType::Double:
        case PrimitiveType::Int16:
        case PrimitiveType::Int32:
        case PrimitiveType::Int64:
        case PrimitiveType::SByte:
        case PrimitiveType::Single:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
        case PrimitiveType::UInt16:
        case PrimitiveType::UInt32:
        case PrimitiveType::UInt64:
            return true;
        default:
            return false;
    }
}

// A result of 0 means "no fixed size", not "no bytes", so a caller must handle it before
// multiplying by an element count or dividing by the size.
size_t PrimitiveSize(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
            return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
        // Char and Decimal land here together with None, Null and String, so 0 alone does not tell
        // a variable-length value from a code that is no value.
        default:
            return 0;
    }
}

// Returns string literals, which live as long as the program, so callers may keep the pointer and
// need not free it.
const char* PrimitiveSystemName(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Boolean:
            return "System.Boolean";
        case PrimitiveType::Byte:
            return "System.Byte";
        case PrimitiveType::Char:
            return "System.Char";
        case PrimitiveType::Decimal:
            return "System.Decimal";
        case PrimitiveType::Double:
            return "System.Double";
        case PrimitiveType::Int16:
            return "System.Int16";
        case PrimitiveType::Int32:
            return "System.Int32";
        case PrimitiveType::Int64:
            return "System.Int64";
        case PrimitiveType::SByte:
            return "System.SByte";
        case PrimitiveType::Single:
            return "System.Single";
        case PrimitiveType::TimeSpan:
            return "System.TimeSpan";
        case PrimitiveType::DateTime:
            return "System.DateTime";
        case PrimitiveType::UInt16:
            return "System.UInt16";
        case PrimitiveType::UInt32:
            return "System.UInt32";
        case PrimitiveType::UInt64:
            return "System.UInt64";
        case PrimitiveType::String:
            return "System.String";
        default:
            return "";
    }
}

// The offset goes into the text and is also kept as a number: offset 42 with "bad record" reads
// "NRBF: bad record at byte 42", and offset() returns 42 without parsing.
FormatError::FormatError(size_t offset, const std::string& what)
    : std::runtime_error("NRBF: " + what + " at byte " + std::to_string(offset)), offset_(offset) {}

}  // namespace engine::nrbf
