// The proximity calculation behind the registry's background thread: from a snapshot
// of the world (plain values copied out of the records under the registry lock) it
// works out, for every living being, the records within visibility distance sorted
// nearest first (near list), the rest (far list) and, for every humanoid, the
// interactive objects within reach in front of it (reach list).
//
// `ComputeProximity` is the method the thread runs: records are bucketed in uniform
// grids (one per cell size class of their visibility limit) so a being only looks at
// the cells around it. Far lists are not built per being; `ProximityTables::Far`
// derives one on request from the cycle's identity order and the being's near list.
// `ProximityReference` is the plain all-pairs method; both give the same tables, order
// included, and tests hold them to that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

// What kind of record a snapshot entry was made from (class membership, derived included).
enum ProximityKind : std::uint8_t {
    kProximityLife = 1,         // LifeObject
    kProximityHumanoid = 2,     // HumanoidObject
    kProximityInteractive = 4,  // InteractiveObject
    kProximityTakeble = 8,      // TakebleObject
};

struct ProximityRecord {
    int id = -1;
    std::uint8_t kinds = 0;
    bool carried = false;      // an item held by a container (`_takedBy` >= 0)
    bool hasTemplate = false;  // the record's template was found
    float visibilityMultiplier = 1.0f;
    engine::Vector3 position;
    engine::Quaternion rotation;

    bool Is(ProximityKind k) const { return (kinds & k) != 0; }
};

struct ProximitySnapshot {
    float visibleDistance = 30.0f;  // the object handlers' visibility distance
    std::vector<ProximityRecord> records;
};

// An allocator whose growth leaves new elements uninitialised: the near table is grown
// being by being and every new element is written at once, so zeroing it first would
// only cost a second pass over a few megabytes.
template <typename T>
struct UninitializedGrowth : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedGrowth<U>;
    };
    UninitializedGrowth() = default;
    template <typename U>
    UninitializedGrowth(const UninitializedGrowth<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One cycle's results. Lists are stored flat; offsets index them per being/humanoid.
struct ProximityTables {
    std::vector<int> ids;                    // every snapshot identity, in snapshot order
    std::vector<int> beings;                 // living beings, in snapshot order
    std::vector<std::uint32_t> nearOffsets;  // beings.size() + 1 entries
    std::vector<int, UninitializedGrowth<int>> nearFlat;
    std::vector<int> humanoids;               // humanoids, in snapshot order
    std::vector<std::uint32_t> reachOffsets;  // humanoids.size() + 1 entries
    std::vector<int> reachFlat;
    std::vector<int> beingSlot;     // identity -> index into `beings`, -1 when not a being
    std::vector<int> humanoidSlot;  // identity -> index into `humanoids`, -1 when not one

    // Index of the identity in `beings`/`humanoids`, or -1.
    int BeingIndex(int id) const { return Slot(beingSlot, id); }
    int HumanoidIndex(int id) const { return Slot(humanoidSlot, id); }

    std::span<const int> Near(std::size_t beingIndex) const {
        return {nearFlat.data() + nearOffsets[beingIndex],
                nearOffsets[beingIndex + 1] - nearOffsets[beingIndex]};
    }
    std::span<const int> Reach(std::size_t humanoidIndex) const {
        return {reachFlat.data() + reachOffsets[humanoidIndex],
                reachOffsets[humanoidIndex + 1] - reachOffsets[humanoidIndex]};
    }
    // Every snapshot identity in snapshot order except the being and its near list.
    std::vector<int> Far(std::size_t beingIndex) const;

  private:
    static int Slot(const std::vector<int>& slots, int id) {
        return id >= 0 && static_cast<std::size_t>(id) < slots.size() ? slots[static_cast<std::size_t>(id)]
                                                                      : -1;
    }
};

// The same tables in the plain form of the all-pairs method (far lists included).
struct ProximityReferenceTables {
    std::vector<int> beings;
    std::vector<std::vector<int>> nearLists;
    std::vector<std::vector<int>> farLists;
    std::vector<int> humanoids;
    std::vector<std::vector<int>> reachLists;
};

// Reach distance for using an object, metres (strictly below counts).
inline constexpr float kProximityUseDistance = 3.0f;

// Whether a humanoid at `userPos` with heading `userRot` counts an object at `objPos`
// as in front of it: the unsigned angle between world forward and the direction to
// the object, minus the humanoid's yaw, below 90 degrees (the plain difference).
bool ProximityFacing(const engine::Vector3& userPos, const engine::Quaternion& userRot,
                     const engine::Vector3& objPos);

// Identities must be non-negative and unique within a snapshot; a negative one throws
// std::invalid_argument.
ProximityTables ComputeProximity(const ProximitySnapshot& snapshot);
// The vector forms the calculation runs on. `kWidest` picks, at run time, the widest
// the processor offers; the others pin one form, so that tests hold every form the
// machine can run to the reference and benchmarks compare them.
enum class ProximityVectors : std::uint8_t {
    kWidest,
    kFourLane,        // 128-bit (SSE2), every x86-64 processor
    kEightLaneAvx2,   // 256-bit (AVX2)
    kEightLaneAvx512  // 256-bit with the 512-bit extensions' masks and compress
};
bool ProximityVectorsAvailable(ProximityVectors vectors);
// Pins the form every later cycle of every thread uses. A form this processor cannot run
// is refused (false) and the setting stays as it was.
bool SetProximityVectors(ProximityVectors vectors);
// The form a cycle started now would run on (never `kWidest`).
ProximityVectors ActiveProximityVectors();
ProximityReferenceTables ProximityReference(const ProximitySnapshot& snapshot);

}  // namespace QVTPC
