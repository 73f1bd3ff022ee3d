// Factions: whom a character attacks on sight and whom it helps when somebody is hurt.
// A living record's faction is named by its template ("factions/Guards"); each faction
// is a content file of that name listing its one-way attitudes to other factions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace QVTPC {

class LifeObject;
class DamageParameters;

class FractionConfig {
  public:
    enum class Attitudes : std::int32_t {
        none = 0,
        defendAlways = 1,
        defendIfAttacked = 2,
        aggressive = 3,
        avoid = 4,  // defined, no behaviour
    };

    struct AttitudeContainer {
        const FractionConfig* fractionConfig = nullptr;
        Attitudes attitude = Attitudes::none;
    };

    std::string name;  // the resource name, as templates write it
    std::vector<AttitudeContainer> AttitudesToFraction;
    bool alwaysFightingState = false;
    bool disableLifeSimulation = false;

    static const char* AttitudeName(Attitudes a);
};

// The factions of the loaded catalogue. Loading reads every faction that a life
// template names and every faction those name in turn; a missing file, an unknown
// attitude or a malformed field is an engine::ContentError naming the file.
class Fractions {
  public:
    // The faction called `name`, or nullptr. Loads the table on first use (and again
    // when the catalogue was replaced).
    static const FractionConfig* Get(std::string_view name);
    // The faction of a living record's template, or nullptr when it names none.
    static const FractionConfig* Of(const LifeObject& life);
    // Loads (or reloads) the table from content now; throws engine::ContentError.
    static void Load();
    // Builds the table from faction documents by name (tests, tools); the same checks
    // as loading, except that every referenced faction must be among `docs`.
    static void SetTable(const std::map<std::string, nlohmann::json>& docs);
    static std::vector<const FractionConfig*> All();
    static void Reset();

  private:
    static void Build(const std::map<std::string, nlohmann::json>& docs);
    static inline std::map<std::string, std::unique_ptr<FractionConfig>, std::less<>> _table;
    static inline const void* _loadedFor = nullptr;
    static inline bool _fixed = false;
};

// The two faction rules.
struct FExt {
    static constexpr float kHelpDistance = 15.0f;
    // The attitude of `myFraction` to `fraction`; none when either is missing or no
    // entry names it. One-way.
    static FractionConfig::Attitudes GetAttitudeTo(const FractionConfig* myFraction, const FractionConfig* fraction);
    // The record `myLObj` should attack because of a blow dealt to somebody else, or
    // nullptr.
    static LifeObject* CheckAttackTarget(LifeObject& myLObj, const DamageParameters& damage);
};

}  // namespace QVTPC
