// World events that carry a point: sound, dust, sparks and water ripples listen to them.
// Process-wide; raised on the main thread only.
#pragma once

#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

struct GlobalTPCEvents {
    static inline Event<engine::Vector3> OnAttackBlocked;
    static inline Event<engine::Vector3> OnShootBow;
    static inline Event<engine::Vector3> OnShootCrossbow;
    static inline Event<engine::Vector3> OnAttackMellee;
    static inline Event<engine::Vector3> OnLanding;
    static inline Event<engine::Vector3> OnWaterSplash;
    // (point, water surface normal)
    static inline Event<engine::Vector3, engine::Vector3> OnWaterCircle;

    // Drops every listener (tests, scene teardown).
    static void Reset() {
        OnAttackBlocked.Clear();
        OnShootBow.Clear();
        OnShootCrossbow.Clear();
        OnAttackMellee.Clear();
        OnLanding.Clear();
        OnWaterSplash.Clear();
        OnWaterCircle.Clear();
    }
};

}  // namespace QVTPC
