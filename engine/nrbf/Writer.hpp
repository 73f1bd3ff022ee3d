// Writes a Graph as the .NET binary formatter writes the same object graph:
// header (root id 1), objects in the formatter's queue order with ids from its
// single counter (referenced objects get the next id when first met, inline
// value types a negative id, libraries an id when first needed, so ids have
// gaps), a library record just before the first record that needs it, the
// full class record for a layout's first instance and ClassWithId after,
// strings written inline the first time and by reference after, runs of null
// array elements folded into ObjectNullMultiple256/ObjectNullMultiple, and
// MessageEnd. Identity decides sharing: two values naming the same Handle are
// one object in the stream.
//
// Not reproduced yet: Mono's formatter skips object ids in two observed
// cases, so our ids can then be lower than Mono's for the same graph (the
// content is the same and Mono reads our stream and writes its own bytes back):
//  * a List/Dictionary that refers to a shared object which already has an
//    id (the shared empty _items array, the shared comparer) skips one id
//    at that reference: in a 10,000-record world every dictionary after the
//    first skips one id just after its Comparer. Yet three dictionaries in a
//    row of which the first two never held anything skip none; the exact
//    rule is still open;
//  * a rectangular array of strings skips an id in some patterns
//    ({{a,b,c},{null,a,e}} gives "e" id 6 instead of 5).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/nrbf/Graph.hpp"

namespace engine::nrbf {

// Appends the stream for graph rooted at `root` to `out`. Throws
// std::invalid_argument when the graph is not writable (a member value that
// does not fit its type information, a dangling handle, an inline value type
// used as the root).
void Write(const Graph& graph, Handle root, std::vector<uint8_t>& out);
std::vector<uint8_t> Write(const Graph& graph, Handle root);
inline std::vector<uint8_t> Write(const Graph& graph) {
    return Write(graph, graph.root);
}

}  // namespace engine::nrbf
