// A character's voice: while started, every action its queue accepts is spoken with the
// phrase of the being's voice set for that action (attack shouts, dodges, the cry of a
// blow taken, the death cry), at the record's position through the effect pool. A set
// with no phrase for an action says nothing. The character controller makes one for its
// body and starts it; it stops when the controller is disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/Vector3.hpp"

namespace QVTPC {

enum class CCSingleActions : std::int32_t;
class CharacterController;

class BaseVoiceController {
  public:
    explicit BaseVoiceController(CharacterController& controller);
    ~BaseVoiceController();
    BaseVoiceController(const BaseVoiceController&) = delete;
    BaseVoiceController& operator=(const BaseVoiceController&) = delete;

    void Start();
    void Stop();
    bool Started() const { return token_ != 0; }
    void OnAction(CCSingleActions action);

    // Told of every phrase spoken (clip name, where), for whoever watches the voices.
    static inline std::function<void(const std::string&, const engine::Vector3&)> OnSpoken;

  private:
    CharacterController& controller_;
    std::uint64_t token_ = 0;
};

}  // namespace QVTPC
