// Finding a node by name in a hierarchy (equipment pivots, bones).
#pragma once

#include <string_view>

#include "engine/scene/Node.hpp"

namespace QVTPC {

struct TransformHelper {
    // The first node named `name` in depth-first order, the root itself first; nullptr
    // when there is none (or no root).
    static engine::Node* FindTransform(engine::Node* root, std::string_view name) {
        if (!root) return nullptr;
        if (root->name() == name) return root;
        for (const auto& child : root->children())
            if (engine::Node* found = FindTransform(child.get(), name)) return found;
        return nullptr;
    }
};

}  // namespace QVTPC
