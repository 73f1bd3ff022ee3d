// The commands of living beings and the objects they handle: taking and equipping items,
// using interactive objects and choosing their options, life parameters and blows.
#include "objects/ObjectCommands.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/RecordEnums.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "objects/ObjectsLinks.hpp"
#include "objects/UseRules.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;
using FailureTypes = enums::FailureTypes;

// A refusal by the game's rules: nothing changed, and the answer says why.
json Refused(const char* result, const std::string& reason, const std::string& message, json extra = {}) {
    json out = {{result, false}, {"reason", reason}, {"message", message}};
    if (extra.is_object()) out.update(extra);
    return out;
}

// The failure a record reports through OnInteractionFailure while the catcher lives.
class FailureCatch {
  public:
    explicit FailureCatch(HumanoidObject& who) : who_(who) {
        token_ = who_.OnInteractionFailure.Subscribe([this](int, FailureTypes type, int count) {
            if (!failure_) failure_ = std::make_pair(type, count);
        });
    }
    ~FailureCatch() { who_.OnInteractionFailure.Unsubscribe(token_); }
    FailureCatch(const FailureCatch&) = delete;
    FailureCatch& operator=(const FailureCatch&) = delete;

    // The refusal answer for the reported failure, or the fallback when none was reported.
    json Answer(const char* result, const std::string& fallbackReason, const std::string& fallback) const {
        if (!failure_) return Refused(result, fallbackReason, fallback);
        const std::string name(EnumName(failure_->first));
        json extra = json::object();
        std::string message = name;
        switch (failure_->first) {
            case FailureTypes::needKey:
                message = "it is locked and the key is not carried";
                break;
            case FailureTypes::busy:
                message = "somebody else is using it";
                break;
            case FailureTypes::needStrengthPoint:
            case FailureTypes::needDexterityPoint:
                extra["missing"] = failure_->second;
                message = std::to_string(failure_->second) +
                          (failure_->first == FailureTypes::needStrengthPoint ? " strength" : " dexterity") +
                          " points missing";
                break;
            default:
                break;
        }
        return Refused(result, name, message, extra);
    }

  private:
    HumanoidObject& who_;
    Event<int, FailureTypes, int>::Token token_ = 0;
    std::optional<std::pair<FailureTypes, int>> failure_;
};

std::string Id(int id) {
    return std::to_string(id);
}

std::string Metres(float m) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f m", static_cast<double>(m));
    return text;
}

// Where the being is now (its record follows its body).
float DistanceBetween(const BaseTPCGameObject& a, const BaseTPCGameObject& b) {
    return engine::Vector3::Distance(a.Position(), b.Position());
}

// The answer when the object is out of the reach the game allows for using things, or
// nothing when it is within it.
std::optional<json> OutOfReach(const char* result, const HumanoidObject& user, const BaseTPCGameObject& obj) {
    if (TPCObjectsManager::CanBeUsedByDist(user, obj)) return std::nullopt;
    const float d = DistanceBetween(user, obj);
    return Refused(result, "tooFar",
                   "record " + Id(obj.UniqID()) + " is " + Metres(d) + " away; reach is " +
                       Metres(TPCObjectsManager::UseDistance),
                   {{"distance", d}, {"reach", TPCObjectsManager::UseDistance}});
}

json Dead(const char* result, const LifeObject& who) {
    return Refused(result, "dead", "record " + Id(who.UniqID()) + " is dead and cannot act");
}

json Take(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto& item = RecordArg<TakebleObject>(a[2], "an item");
    if (user.IsDead()) return Dead("taken", user);
    if (item.TakedBy() == user.UniqID()) throw CommandError("item " + a[2] + " is already carried by " + a[1]);
    if (item.TakedBy() >= 0) {
        // Carried items come only out of a container that is not a living being (a chest)
        // or out of a dead body, and only as the game opens them: within reach, with the
        // chest's key, and not while somebody else uses it. A container the user has open
        // already passed those tests.
        auto* holder = TPCObjectsManager::GetAs<ContainerObject>(item.TakedBy());
        auto* life = dynamic_cast<LifeObject*>(holder);
        if (!holder || (life && !life->IsDead()))
            throw CommandError("item " + a[2] + " is carried by " + Id(item.TakedBy()));
        if (user.CurrentInterObject() != holder->UniqID()) {
            if (auto far = OutOfReach("taken", user, *holder)) return *far;
            FailureCatch failure(user);
            if (!holder->CanBeUsed(user.UniqID()))
                return failure.Answer("taken", "cannotOpen", "container " + Id(holder->UniqID()) + " cannot be opened");
        }
    } else if (auto far = OutOfReach("taken", user, item)) {
        return *far;
    }
    const int id = item.UniqID();
    item.StartUse(user.UniqID());
    // A goods pile becomes a count in the purse and leaves the world.
    return {{"taken", !TPCObjectsManager::Get(id) || item.TakedBy() == user.UniqID()}};
}

json Equip(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto& item = RecordArg<EquipebleObject>(a[2], "equipment");
    if (user.IsDead()) return Dead("equipped", user);
    if (item.TakedBy() != user.UniqID())
        return Refused("equipped", "notCarried", "item " + a[2] + " is not carried by " + a[1]);
    FailureCatch failure(user);
    if (!user.TryEquip(item)) return failure.Answer("equipped", "cannotEquip", "item " + a[2] + " has no slot");
    return {{"equipped", true}};
}

json Options(const HumanoidObject& user) {
    json options = json::array();
    for (const auto& o : user.AvalibleInterAction()) options.push_back(std::string(EnumName(o.Type())));
    return options;
}

json Use(CommandContext& ctx, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto& obj = RecordArg<InteractiveObject>(a[2], "an interactive object");
    if (user.IsDead()) return Dead("used", user);
    // Using an item takes it, under the same rules (a chest's lock guards what is in it).
    if (dynamic_cast<TakebleObject*>(&obj)) {
        json taken = Take(ctx, {"take", a[1], a[2]});
        taken["used"] = taken["taken"];
        return taken;
    }
    if (obj.UniqID() == user.UniqID()) throw CommandError("humanoid " + a[1] + " cannot use itself");
    // One use at a time: an object left behind would keep a user that has gone.
    if (user.CurrentInterObject() >= 0 && user.CurrentInterObject() != obj.UniqID())
        return Refused("used", "usingAnother",
                       "humanoid " + a[1] + " is using " + Id(user.CurrentInterObject()) +
                           "; end it with interact " + a[1] + " stopInteraction",
                       {{"object", user.CurrentInterObject()}});
    if (auto far = OutOfReach("used", user, obj)) return *far;
    FailureCatch failure(user);
    if (!obj.CanBeUsed(user.UniqID()))
        return failure.Answer("used", "cannotUse", "record " + a[2] + " cannot be used now");
    const bool silent = UseRules::Obstacle(user, obj) == "uiUseNothingToSay";
    obj.StartUse(user.UniqID());
    if (user.CurrentInterObject() != obj.UniqID() && obj.CurrentUserID() != user.UniqID()) {
        if (silent)
            return Refused("used", "nothingToSay", "humanoid " + a[2] + " has nothing to say to " + a[1]);
        return failure.Answer("used", "notStarted", "record " + a[2] + " did not start");
    }
    return {{"used", true},
            {"interaction", std::string(EnumName(user.CurrentInterInteractionHum()))},
            {"options", Options(user)}};
}

json Interact(CommandContext&, const Args& a) {
    auto& user = RecordArg<HumanoidObject>(a[1], "a humanoid");
    auto type = ParseEnum<enums::InteractionType>(a[2]);
    if (!type) throw CommandError("no interaction \"" + a[2] + "\"");
    if (user.IsDead()) return Dead("ok", user);
    const int objId = user.CurrentInterObject();
    if (objId < 0) throw CommandError("humanoid " + a[1] + " is using nothing");
    auto* obj = TPCObjectsManager::GetAs<InteractiveObject>(objId);
    if (*type == enums::InteractionType::stopInteraction) {
        // Ending the use goes through the object (a bed puts its sleeper beside it).
        if (obj)
            obj->StopUse(user.UniqID());
        else
            user.SetAvalibleInteractionOptions(-1, {});
        return {{"ok", true}, {"stopped", objId}, {"object", user.CurrentInterObject()},
                {"interaction", std::string(EnumName(user.CurrentInterInteractionHum()))}};
    }
    // Only what the object offers the user now can be started.
    if (!user.GetAvalibleAction(*type))
        return Refused("ok", "notOffered", "record " + Id(objId) + " does not offer " + a[2] + " now",
                       {{"options", Options(user)}});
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
    if (a.size() == 4) {
        auto& from = RecordArg<LifeObject>(a[3], "a living being");
        if (from.IsDead()) return Dead("dealt", from);
        source = from.UniqID();
    }
    // A corpse takes no more blows.
    if (life.IsDead()) return Refused("dealt", "targetDead", "record " + a[1] + " is already dead");
    // Blows pause while anyone talks, and god mode takes none: the answer says so rather
    // than report a blow that did nothing.
    if (ObjectsLinks::Conversation().DialogInProgress())
        return Refused("dealt", "dialog", "a dialog is in progress: nobody can be hurt now");
    if (life.GodMode) return Refused("dealt", "godMode", "record " + a[1] + " is in god mode");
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
