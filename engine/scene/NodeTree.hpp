// Small walks over a node tree that equipment and clothing code share.
#pragma once

#include <functional>
#include <string_view>

#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {

// Calls `fn` for `n` and every node below it, a parent before its children.
inline void ForEachNode(Node& n, const std::function<void(Node&)>& fn) {
    fn(n);
    for (const auto& c : n.children()) ForEachNode(*c, fn);
}

// The first node below `root` (itself included) with the name, outside `skip`.
inline Node* FindDeep(Node& root, std::string_view name, const Node* skip = nullptr) {
    if (&root == skip) return nullptr;
    if (root.name() == name) return &root;
    for (const auto& c : root.children())
        if (Node* f = FindDeep(*c, name, skip)) return f;
    return nullptr;
}

// Destroys the node at the end of the frame unless it is gone or already going.
inline void DestroyNode(Node* n) {
    if (n && n->scene() && !n->isDestroying()) n->scene()->Destroy(n);
}

}  // namespace engine
