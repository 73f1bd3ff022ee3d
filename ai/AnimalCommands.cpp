// animal ID answers the state of the brain of an animal or armoured monster near the
// player: its state, target, warning time left, blows left in the combo and the pause
// before the next, and whether it backs off. A record without such a brain (far from the
// player, a person, an item) is refused with the reason.
#include "ai/AnimalCommands.hpp"

#include "ai/AnimalAI.hpp"
#include "core/records/Animals.hpp"
#include "core/records/LifeObject.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

json Animal(CommandContext&, const std::vector<std::string>& a) {
    const int id = ParseId(a[1]);
    BaseTPCGameObject* record = TPCObjectsManager::Get(id);
    if (!record) throw CommandError("no record " + std::to_string(id));
    if (!dynamic_cast<Animals*>(record)) throw CommandError("record " + std::to_string(id) + " is not an animal");
    AnimalAI* ai = AnimalAI::Of(id);
    if (!ai) throw CommandError("animal " + std::to_string(id) + " has no body near the player, so no brain runs");
    json out{{"id", id},
             {"state", AnimalAI::StateName(ai->State())},
             {"target", ai->ObjectTargetAttack() ? ai->ObjectTargetAttackId() : -1},
             {"delayBeforeAttack", ai->DelayBeforeAttack()},
             {"attacksLeft", ai->AttckCount()},
             {"delayToNextCombo", ai->DelayToNextCombo()},
             {"comboInterval", json::array({ai->comboIntervalMin, ai->comboIntervalMax})},
             {"attacksInCombo", json::array({ai->attaksInComboCountMin, ai->attaksInComboCountMax})},
             {"backingOff", ai->BackingOff()}};
    return out;
}

}  // namespace

void RegisterAnimalCommands(CommandTable& table) {
    table.Add({"animal", "animal ID", 1, 1, true, Animal});
}

}  // namespace QVTPC
