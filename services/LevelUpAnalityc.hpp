// The once-per-user event "levelUpTo{N}" when the player reaches a new level.
#pragma once

#include <cstdint>

namespace QVTPC {
class LifeObject;
}

namespace baseLogic {

class LevelUpAnalityc {
  public:
    ~LevelUpAnalityc();
    // Each frame until bound: binds once the player's record exists.
    void Update();
    // The world goes away (or another one comes): the binding is dropped.
    void Unbind();
    bool bound() const { return _initedLifeObject != nullptr; }

  private:
    void OnParamChanged();
    float _prevLevel = 0;
    QVTPC::LifeObject* _initedLifeObject = nullptr;
    std::uint64_t token_ = 0;
};

}  // namespace baseLogic
