// The arena's scene pieces: the initialisation point that registers the arena record of
// a new world (its second pass does nothing) and the marker component of the arena's
// scene object, which has no behaviour of its own.
#pragma once

#include "core/records/IInitPoint.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class ArenaCreator : public engine::Component, public IInitPoint {
  public:
    void Init() override;
    void InitSecond() override {}
};

class ArenaController : public engine::Component {};

// "ArenaCreator", "ArenaController" and "DeathMatchController" for scene files.
void RegisterArenaComponents();

}  // namespace QVTPC
