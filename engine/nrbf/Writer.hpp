// Writes a Graph as the .NET binary formatter writes the same object graph:
// header (root id 1), objects in the formatter's queue order, a library record
// just before the first record that needs it, strings written inline the first
// time and by reference after, runs of null array elements folded into
// ObjectNullMultiple256/ObjectNullMultiple, and MessageEnd. Identity decides
// sharing: two values naming the same Handle are one object in the stream.
//
// Ids come from one counter starting at 1, as in the formatter:
//  * each lookup of a referenced object (the root, a class instance, array or
//    boxed value in a member or element, a string) takes the next number,
//    also when the object already has its id, so repeated references leave
//    gaps; a new object gets the number it took;
//  * a lookup of the very object looked up last is answered from a one-entry
//    cache and takes nothing (two references in a row to the shared comparer
//    or the shared empty array leave no gap). Nulls, primitives and inline
//    values in between keep the cache; another object or string, or a new
//    library, replaces it;
//  * an inline value type takes the next number, negated;
//  * a library takes the next number when first needed.
// Class records: the first full record of a class name is remembered; a later
// instance of that name whose members match it is a ClassWithId naming it, any
// other one (a dictionary that never held anything has a member fewer) gets a
// full record of its own every time.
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
