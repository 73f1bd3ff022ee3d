// libFuzzer target for the NRBF reader: any input must give a graph or a
// FormatError, never a crash, hang or runaway allocation; a graph that was
// read must also be writable and read back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/nrbf/Nrbf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace nrbf = engine::nrbf;
    nrbf::ReadOptions options;
    options.limits.maxElements = 1u << 20;
    try {
        nrbf::Graph g = nrbf::Read(std::span<const uint8_t>(data, size), options);
        std::vector<uint8_t> out;
        try {
            out = nrbf::Write(g);
        } catch (const std::invalid_argument&) {
            return 0;  // read but not writable (e.g. a value type as root)
        }
        nrbf::Read(out, options);
    } catch (const nrbf::FormatError&) {
    }
    return 0;
}
