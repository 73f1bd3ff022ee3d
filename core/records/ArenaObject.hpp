// The arena state of the world; at most one exists and it is reachable as `I` from
// its creation or loading on.
#pragma once

#include <vector>

#include "core/records/BaseTPCGameObject.hpp"

namespace QVTPC {

class ArenaObject : public BaseTPCGameObject {
  public:
    explicit ArenaObject(int uniqID);
    explicit ArenaObject(ForDeserialize);
    ~ArenaObject() override;

    void InitAfterDeserialize() override;

    ArenaStates State = ArenaStates::none;
    std::vector<int> Fighters;

    // The arena record of the current world, or nullptr.
    static ArenaObject* I() { return _i; }
    static void ResetInstance() { _i = nullptr; }

  private:
    static ArenaObject* _i;
};

}  // namespace QVTPC
