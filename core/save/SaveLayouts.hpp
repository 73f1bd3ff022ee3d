// Every class layout a save file can hold, made once in a graph of its own
// (its libraries and layouts; its objects are not used), with the order of
// each record class's stream members and the element types of the arrays.
// The direct writer encodes its class records from it, and the direct reader
// knows a file's class records by it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/save/StoredWorld.hpp"
#include "engine/nrbf/Graph.hpp"
#include "engine/nrbf/Reader.hpp"

namespace QVTPC::save {

struct StreamLayouts {
    engine::nrbf::Graph g;
    std::array<std::uint32_t, kRecordClassCount> records{};
    std::array<std::vector<std::uint8_t>, kRecordClassCount> fieldOf;  // stream member -> field
    std::uint32_t pose = 0, job = 0, journal = 0, kb = 0;
    std::uint32_t rootList = 0, intList = 0, jobList = 0, journalList = 0;
    std::array<std::uint32_t, 9> enums{}, comparers{};
    // By enumeration and value type (0 int, 1 float).
    std::array<std::array<std::uint32_t, 2>, 9> dictEmpty{}, dictFull{}, pairs{};
    std::array<std::array<engine::nrbf::TypeInfo, 2>, 9> pairArray;
    std::array<engine::nrbf::TypeInfo, 9> enumArray;
    engine::nrbf::TypeInfo recordArray, jobArray, journalArray;
};

// The save schema's layouts, made on first use.
const StreamLayouts& SaveStreamLayouts();

// The stream limits both readers keep for a save file of this size. Values in
// all are held to a few per byte of the file (a run of nulls is five bytes
// however long, and a file holds no more empty slots than its lists' spare
// room), so a small file cannot make the reader hold millions of them.
engine::nrbf::ReadLimits SaveReadLimits(std::size_t fileBytes);

}  // namespace QVTPC::save
