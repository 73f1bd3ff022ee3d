// The shared combat and landing sounds (one in the world scene): while enabled, a bow
// shot, a crossbow shot, a missed melee swing, a landing and a water splash each play a
// clip drawn uniformly from the matching base sound set of the game database, without
// position (at the listener). An empty or missing set, or a clip that does not load,
// plays nothing. Content form: { "type": "BaseAudioEffectsController" }.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Component.hpp"

namespace QVTPC {

class BaseAudioEffectsController : public engine::Component {
  public:
    void OnEnable() override;
    void OnDisable() override;

    // A clip name drawn from `set`, nullptr when it is empty.
    static const std::string* PickName(const std::vector<std::string>& set);

  private:
    std::vector<std::uint64_t> tokens_;
};

}  // namespace QVTPC
