/*
 * Carries out the loot and sleep jobs one step at a time, reading the current job from the
 * humanoid's knowledge base and completing it there. Nothing is kept between calls: each one looks
 * at the records afresh, so a target that vanished or was occupied in the meantime is noticed on
 * the next step. An answer of false means the job still stands and the step has to be called
 * again.
 */
#include "ai/BaseAIFunctions.hpp"

#include <vector>

#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/ContainerObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "objects/TradeElement.hpp"

namespace QVTPC {

using IT = enums::InteractionType;
using SP = LifeObject::SpecifedParams;
using DP = LifeObject::DependetParams;

// An identity that is gone or belongs to another kind of record gives null and so false; a
// negative TakedBy means nobody holds the item.
bool BaseAIFunctions::ObjectExistAndNoTaked(int id) {
    auto* item = TPCObjectsManager::GetAs<TakebleObject>(id);
    return item && item->TakedBy() < 0;
}

bool BaseAIFunctions::LootJobTryComlete(HumanoidObject& human) {
    auto& kb = human.HumAiKnowelegeBase();
    const int target = kb.CurrentAiJob().TargetId();
    for (int id : TPCObjectsManager::GetObjectsForUse(human.UniqID())) {
        if (id != target) continue;
        auto* container = TPCObjectsManager::GetAs<ContainerObject>(id);
        if (container && container->CanBeUsed(human.UniqID())) {
            // Use has to begin before the trade offer is looked up on the next line.
            container->StartUse(human.UniqID());
            if (const auto* offer = human.GetAvalibleAction(IT::tradeConfirm)) {
                // Only food is taken: gold, ammunition and other things go back.
                auto& selected = container->SelectedTradeElements();
                auto& possible = container->PosibleTradeElements();
                // Each selected element ends up in exactly one list: with bread and a pistol
                // selected, the bread goes to `keep` and the pistol is appended to `possible`.
                std::vector<std::shared_ptr<TradeElement>> keep;
                for (auto& e : selected) {
                    const bool food = e->TradeElType() == TradeElement::TradeElemTypes::takebleItem &&
                                      TPCObjectsManager::GetAs<FoodObject>(e->Id()) != nullptr;
                    (food ? keep : possible).push_back(e);
                }
                selected = std::move(keep);
                const auto confirm = *offer;  // executing rebuilds the option list
                confirm.Execute();
            }
            // A use that has already ended or moved to another object is left alone.
            if (human.CurrentInterObject() == id) container->StopUse(human.UniqID());
        }
        // A target that refuses use ends the job too; otherwise the same refusal would come back
        // on every step.
        kb.CompleteCurrentAIJob();
        return true;
    }
    return false;
}

bool BaseAIFunctions::SleepJobTryComplete(HumanoidObject& hum, const StartUseFn& startUse) {
    auto& kb = hum.HumAiKnowelegeBase();
    // With a maximum of 100, an energy of 91 ends the sleep and 80 does not.
    if (hum.GetParametr(SP::energy) > kRestedShare * hum.GetParametr(DP::maxEnergy)) {
        kb.CompleteCurrentAIJob();
        if (auto* used = TPCObjectsManager::GetAs<InteractiveObject>(hum.CurrentInterObject()))
            used->StopUse(hum.UniqID());
        return true;
    }
    if (const auto* offer = hum.GetAvalibleAction(IT::sleepToRepair)) {
        // Copied for the same reason as the trade offer above: the pointer may not survive the
        // execution.
        const auto sleep = *offer;
        sleep.Execute();
    }
    BedRepairIntrObj* bed = nullptr;
    for (int id : kb.OwnObjects()) {
        auto* b = TPCObjectsManager::GetAs<BedRepairIntrObj>(id);
        if (b && (b->CurrentUserID() < 0 || b->CurrentUserID() == hum.UniqID())) {
            bed = b;
            break;
        }
    }
    // The bed is searched for again on each step, so a target bed that somebody else has occupied
    // since ends the job here.
    if (!bed || bed->UniqID() != kb.CurrentAiJob().TargetId()) {
        kb.CompleteCurrentAIJob();
        return true;
    }
    // Lying in it already: nothing to start again.
    if (hum.CurrentInterObject() == bed->UniqID() && bed->CurrentInteractionIo() != IT::none) return false;
    if (startUse)
        startUse(hum, *bed);
    else
        bed->StartUse(hum.UniqID());
    // The job stays current, so a later step can choose the sleep offer and check the energy
    // again.
    return false;
}

}  // namespace QVTPC
