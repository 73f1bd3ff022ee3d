// Interaction options of a living humanoid.
#include "ai/HumanoidInterGenerator.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/TradeElement.hpp"

namespace QVTPC {

namespace {

using enums::InteractionType;

// Not owned here. While it is null, a human in dialogInteraction offers no options at all.
IDialogOptionSource* g_source = nullptr;
using Role = HumAIKnowelegeBase::HumAITemplates;

}  // namespace

// Only the raw pointer is kept, so the source must outlive its use here or be replaced first; null
// turns dialog options off again.
void HumanoidInterGenerator::SetDialogSource(IDialogOptionSource* source) {
    g_source = source;
}

// The human's current interaction selects what is offered, so choosing an option that changes it
// leads to a different list on the next call.
std::vector<InteractiveObject::ActionAndDescription> HumanoidInterGenerator::Generate(HumanoidObject& human,
                                                                                     HumanoidObject& humanUser) {
    std::vector<ActionAndDescription> out;
    const int user = humanUser.UniqID();
    const int self = human.UniqID();
    auto add = [&](InteractionType type, std::string key) { out.emplace_back(type, std::move(key), user, self); };
    const InteractionType current = human.CurrentInteractionIo();

    if (current == InteractionType::dialogInteraction) {
        if (!g_source) return out;
        const auto keys = g_source->HasDialog(human) ? g_source->VisibleAnswers(human, humanUser)
                                                     : g_source->StartableDialogs(human, humanUser);
        // Answer options are numbered in order; only the first ten have a type.
        for (const auto& key : keys) {
            // The list starts empty in this branch, so its size is the next option's number: the
            // third key is added with size 2 and gets type value 2.
            if (out.size() >= 10) break;
            add(static_cast<InteractionType>(static_cast<int>(out.size())), key);
        }
        return out;
    }

    // Both specific learning states count as idle, so the top-level options are offered again
    // there.
    const bool idleOrLearning = current == InteractionType::none ||
                                current == InteractionType::askToLearningStrength ||
                                current == InteractionType::askToLearningDexterity;
    // Options follow the order of the roles and are not merged: a human with both teacher roles
    // gets askToLearning twice.
    for (Role role : human.HumAiKnowelegeBase().ActiveAiTemplates()) {
        if (idleOrLearning) {
            if (role == Role::strengthTeacher || role == Role::dexterityTeacher)
                add(InteractionType::askToLearning, "askToLearning");
            else if (role == Role::trading)
                add(InteractionType::tradeContainer, "tradeSeller");
        } else if (current == InteractionType::askToLearning) {
            if (role == Role::strengthTeacher) add(InteractionType::askToLearningStrength, "askToLearningStrength");
            if (role == Role::dexterityTeacher)
                add(InteractionType::askToLearningDexterity, "askToLearningDexterity");
        }
    }
    // Outside the role loop, so the confirmation appears at most once and needs no trading role.
    if (current == InteractionType::tradeContainer) {
        const float buy = GlobalSettings::Inst().GPSettings.BaseTraderBuyMultiplier;
        // The difference must be exactly zero: offers of 50 and 50 allow confirming, 50 and 49.5
        // do not.
        if (TradeElement::OfferPrice(humanUser.SelectedTradeElements(), buy) -
                TradeElement::OfferPrice(human.SelectedTradeElements(), 1.0f) ==
            0)
            add(InteractionType::tradeConfirm, "tradeConfirm");
    }
    return out;
}

}  // namespace QVTPC
