// Shared fixtures of the save tests: the committed reference files (written
// by the standard formatter through tools/mono) and a small sound world.
#pragma once

#include <filesystem>
#include <string>

#include "core/save/StoredWorld.hpp"

namespace savetest {

inline std::filesystem::path DataDir() {
    return std::filesystem::path(SKV_SOURCE_DIR) / "tests" / "data" / "saves";
}

// A world that keeps every invariant: player, a chest with a carried item,
// an item on the ground, a locked chest with its key, arena and clock.
QVTPC::save::StoredWorld SmallWorld();

}  // namespace savetest
