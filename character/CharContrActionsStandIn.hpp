// Used only while the action queue is not part of the build: a queue that lets the body
// move and turn, with full dodge energy, and accepts nothing.
#pragma once

#include <cstdint>

namespace QVTPC {

class CharacterController;

enum class CCSingleActions : std::int32_t { none = 0, Revive = 6, Damage = 9, Death = 10, DodgeBack = 22 };

class ActionsEnergy {
  public:
    float Current = 1.0f;
};

class CharContrActions {
  public:
    explicit CharContrActions(CharacterController* = nullptr) {}
    void ReInit(CharacterController*) {}
    bool DoActions(CCSingleActions) { return false; }
    ActionsEnergy& GetEnergyData(CCSingleActions) { return _dodge; }
    bool CanMove() { return true; }
    bool CanRotate() { return true; }
    void Update() {}

  private:
    ActionsEnergy _dodge;
};

}  // namespace QVTPC
