// Record, type and primitive codes of the MS-NRBF stream, the member type
// information that class records carry, and the error every reader failure
// raises. Shared by the reader, the writer and the object graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine::nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    None = 0,
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class BinaryArrayType : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

// True for the primitive codes that may appear in a stream as a value.
bool IsValuePrimitive(PrimitiveType t);
// Fixed size in bytes of a primitive value; 0 for Decimal (length-prefixed
// text) and Char (1-4 UTF-8 bytes).
size_t PrimitiveSize(PrimitiveType t);
// "System.Int32" and so on: the runtime's full name of a primitive type.
const char* PrimitiveSystemName(PrimitiveType t);

// Member type information: the binary type of a member (or of array
// elements) and its additional information.
struct TypeInfo {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None;  // Primitive, PrimitiveArray
    std::string className;                          // SystemClass, Class
    int32_t library = -1;                           // Class: index into Graph::libraries

    static TypeInfo Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, -1}; }
    static TypeInfo String() { return {BinaryType::String, PrimitiveType::None, {}, -1}; }
    static TypeInfo Object() { return {BinaryType::Object, PrimitiveType::None, {}, -1}; }
    static TypeInfo SystemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), -1};
    }
    static TypeInfo Class(std::string name, int32_t library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), library};
    }
    static TypeInfo PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, -1}; }
    static TypeInfo StringArray() { return {BinaryType::StringArray, PrimitiveType::None, {}, -1}; }
    static TypeInfo ObjectArray() { return {BinaryType::ObjectArray, PrimitiveType::None, {}, -1}; }

    bool operator==(const TypeInfo&) const = default;
};

// Any failure to read a stream: bad record, bad length, a limit reached, a
// dangling or duplicate id, a class the caller does not accept. offset() is
// the byte position in the stream where the fault was found.
class FormatError : public std::runtime_error {
  public:
    FormatError(size_t offset, const std::string& what);
    size_t offset() const { return offset_; }

  private:
    size_t offset_;
};

}  // namespace engine::nrbf
