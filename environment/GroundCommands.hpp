// `ground X Z` → what stands at a point of the land:
//   {"x": X, "z": Z, "terrain": H (the height field's surface),
//    "top": Y (the highest walkable surface there, a roof or a wall's top included),
//    "topNode": PATH (the node whose collider gives "top"), "onTerrain": B (top is the terrain),
//    "water": Y or null (the highest water surface above the top),
//    "navMesh": {"covered": B, "nearest": [x, y, z] or null, "distance": horizontal metres}}
// A point off every height field of the world is an error naming the land's extent.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterGroundCommands(CommandTable& table);
}  // namespace QVTPC
