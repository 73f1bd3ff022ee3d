// The commands of living beings and the objects they handle: taking and equipping items,
// using interactive objects and choosing their options, life parameters and blows.
#include "objects/ObjectCommands.hpp"

#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

json Take(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto& item = RecordArg<TakebleObject>(a[2], "an item");
    // Lying items are picked up; carried ones only from a container that is not a living
    // being (a chest) or from a dead body (looting).
    if (item.TakedBy() >= 0) {
        auto* holder = TPCObjectsManager::GetAs<ContainerObject>(item.TakedBy());
        auto* life = dynamic_cast<LifeObject*>(holder);
        if (holder == &user || (life && !life->IsDead()))
            throw CommandError("item " + a[2] + " is carried by " + std::to_string(item.TakedBy()));
    }
    item.StartUse(user.UniqID());
    return {{"taken", item.TakedBy() == user.UniqID() || !TPCObjectsManager::Get(item.UniqID())}};
}

json Equip(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto& item = RecordArg<EquipebleObject>(a[2], "equipment");
    return {{"equipped", user.TryEquip(item)}};
}

json Use(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto& obj = RecordArg<InteractiveObject>(a[2], "an interactive object");
    if (!obj.CanBeUsed(user.UniqID())) return {{"used", false}};
    obj.StartUse(user.UniqID());
    json options = json::array();
    for (const auto& o : user.AvalibleInterAction()) options.push_back(std::string(EnumName(o.Type())));
    return {{"used", true}, {"options", options}};
}

json Interact(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto type = ParseEnum<enums::InteractionType>(a[2]);
    if (!type) throw CommandError("no interaction \"" + a[2] + "\"");
    if (user.CurrentInterObject() < 0) throw CommandError("humanoid " + a[1] + " is using nothing");
    user.StartActionOnActiveObject(*type);
    return {{"ok", true},
            {"object", user.CurrentInterObject()},
            {"interaction", std::string(EnumName(user.CurrentInterInteractionHum()))}};
}

json GetOrSet(const Args& a, bool set) {
    auto& life = RecordArg<LifeObject>(a[2], "a living being");
    if (auto sp = ParseEnum<enums::SpecifedParams>(a[1])) {
        if (set) life.SetParametr(*sp, ParseFloat(a[3], "value"));
        return {{"param", a[1]}, {"id", life.UniqID()}, {"value", life.GetParametr(*sp)}};
    }
    if (auto dp = ParseEnum<enums::DependetParams>(a[1])) {
        if (set) throw CommandError("parameter " + a[1] + " is computed and cannot be set");
        return {{"param", a[1]}, {"id", life.UniqID()}, {"value", life.GetParametr(*dp)}};
    }
    throw CommandError("no parameter \"" + a[1] + "\"");
}

json Damage(CommandContext&, const Args& a) {
    auto& life = RecordArg<LifeObject>(a[1], "a living being");
    float amount = ParseFloat(a[2], "amount");
    // A blow never heals.
    if (amount < 0) throw CommandError("bad amount \"" + a[2] + "\"");
    int source = -1;
    if (a.size() == 4) source = RecordArg<LifeObject>(a[3], "a living being").UniqID();
    DamageParameters d(source, life.UniqID(), amount);
    life.SetDamage(d);
    return {{"id", life.UniqID()},
            {"dealt", d.CutDamage},
            {"health", life.GetParametr(enums::SpecifedParams::currentHealth)},
            {"dead", life.IsDead()}};
}

}  // namespace

void RegisterObjectCommands(CommandTable& t) {
    t.Add({"take", "take USER ITEM", 2, 2, true, Take});
    t.Add({"equip", "equip USER ITEM", 2, 2, true, Equip});
    t.Add({"use", "use USER OBJECT", 2, 2, true, Use});
    t.Add({"interact", "interact USER INTERACTION", 2, 2, true, Interact});
    t.Add({"get", "get PARAM ID", 2, 2, true, [](CommandContext&, const Args& a) { return GetOrSet(a, false); }});
    t.Add({"set", "set PARAM ID VALUE", 3, 3, true,
           [](CommandContext&, const Args& a) { return GetOrSet(a, true); }});
    t.Add({"damage", "damage ID AMOUNT [SOURCE]", 2, 3, true, Damage});
}

}  // namespace QVTPC
