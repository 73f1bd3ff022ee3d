/*
 * Starting a use and telling the player why it did not take. StartAndTell looks the object up,
 * asks Obstacle for a reason while the state is still untouched, then runs StartUse whatever the
 * answer was, so the object's own rules decide. Took then reads the outcome back from the records,
 * because StartUse's own result is not consulted. The reason is used only when the use did not
 * take.
 */
#include "objects/UseRules.hpp"

#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/ObjectsLinks.hpp"

namespace QVTPC {

namespace UseRules {

std::string Obstacle(HumanoidObject& user, InteractiveObject& obj) {
    if (user.IsDead() || &obj == static_cast<InteractiveObject*>(&user)) return "uiNothingToUse";
    if (auto* item = dynamic_cast<TakebleObject*>(&obj); item && item->TakedBy() >= 0)
        return "uiNothingToUse";
    if (!lookup::WithinUseDistance(user, obj)) return "uiUseTooFar";
    // A bed found busy is taken over (its sleeper wakes), so only other things are busy.
    if (obj.CurrentUserID() >= 0 && obj.CurrentUserID() != user.UniqID() &&
        !dynamic_cast<BedRepairIntrObj*>(&obj))
        return "busy";
    if (auto* person = dynamic_cast<HumanoidObject*>(&obj);
        person && !person->IsDead() && !ObjectsLinks::Conversation().WouldConverse(*person, user))
        return "uiUseNothingToSay";
    return {};
}

// The record is looked up afresh, since the use may have removed it. With no record left, wasThere
// is the answer: StartAndTell passes true because it found the object just before.
bool Took(const HumanoidObject& user, int objId, bool wasThere) {
    BaseTPCGameObject* rec = lookup::Find(objId);
    if (!rec) return wasThere;  // a goods pile leaves the world once gathered
    if (auto* item = dynamic_cast<TakebleObject*>(rec)) return item->TakedBy() == user.UniqID();
    return user.CurrentInterObject() == objId;
}

std::string StartAndTell(HumanoidObject& user, int objId) {
    auto* obj = lookup::FindAs<InteractiveObject>(objId);
    std::string why;
    bool raised = false;
    if (!obj) {
        why = "uiUseGone";
    } else {
        // Asked before the use: what the object's rules do not report themselves.
        why = Obstacle(user, *obj);
        // The handler writes to a local by reference, so it must be unsubscribed before any return
        // below.
        const auto token =
            user.OnInteractionFailure.Subscribe([&](int, enums::FailureTypes, int) { raised = true; });
        obj->StartUse(user.UniqID());
        user.OnInteractionFailure.Unsubscribe(token);
        if (Took(user, objId, true)) return {};
        if (why.empty()) why = "uiUseFailed";
    }
    // Other characters fail without a message; their caller still gets the text key.
    if (!raised && user.UniqID() == GlobalSettings::PlayerUniqID) {
        auto& m = ObjectsLinks::Messages();
        m.ShowCenterNotification(m.GetText(why), CenterNotificationTypes::basic, false);
    }
    return why;
}

}  // namespace UseRules

}  // namespace QVTPC
