// The record-rules character view and the hooks into the record layer.
#include "ui/PlayerLinks.hpp"

#include <algorithm>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "objects/UseRules.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/UIScreens.hpp"

namespace {

using QVTPC::TPCObjectsManager;

// The player's character controller when the player has a body, else the records alone.
class RecordRulesCharacter : public IPlayerCharacterView {
  public:
    static QVTPC::CharacterController* Controller() {
        return QVTPC::CharacterController::GetController(TPCObjectsManager::GetAs<QVTPC::LifeObject>(0));
    }

    int SelectedObjID() override {
        auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
        if (!player || player->IsDead()) return -1;
        const std::vector<int> reach = TPCObjectsManager::GetObjectsForUse(0);
        auto usable = [&](int id) {
            if (id <= 0) return false;
            auto* obj = TPCObjectsManager::GetAs<QVTPC::InteractiveObject>(id);
            if (!obj) return false;
            auto* item = dynamic_cast<QVTPC::TakebleObject*>(obj);
            return !item || item->TakedBy() < 0;  // carried items are not in the world
        };
        // The controller's own choice (the input controller's aim) goes first.
        if (auto* c = Controller(); c && usable(c->SelectedObjID())) return c->SelectedObjID();
        if (chosen_ >= 0 && std::find(reach.begin(), reach.end(), chosen_) != reach.end() && usable(chosen_))
            return chosen_;
        chosen_ = -1;
        for (int id : reach)
            if (usable(id)) return id;
        return -1;
    }
    void SetSelectedObjID(int id) override {
        chosen_ = id;
        if (auto* c = Controller()) c->SetSelectedObjID(id);
    }
    bool Eat(int foodId) override {
        auto* food = TPCObjectsManager::GetAs<QVTPC::FoodObject>(foodId);
        auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
        if (!food || !player || player->IsDead() || food->TakedBy() != 0) return false;
        // With a body the meal is an action of the character (it takes its half second).
        if (auto* c = Controller()) {
            c->SetSelectedObjID(foodId);
            return c->AvalibleActions().DoActions(QVTPC::CCSingleActions::Eating);
        }
        food->Eat();
        return true;
    }
    bool StopUseObject() override {
        auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
        if (!player || player->CurrentInterObject() < 0) return false;
        if (auto* c = Controller()) return c->AvalibleActions().DoActions(QVTPC::CCSingleActions::StopUseObject);
        auto* obj = TPCObjectsManager::GetAs<QVTPC::InteractiveObject>(player->CurrentInterObject());
        if (!obj) return false;
        obj->StopUse(0);
        return true;
    }
    std::string UseSelected() override {
        auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
        const int id = SelectedObjID();
        auto* obj = TPCObjectsManager::GetAs<QVTPC::InteractiveObject>(id);
        if (!player || player->IsDead() || !obj) return Tell("uiNothingToUse");
        auto* c = Controller();
        if (!c) return QVTPC::UseRules::StartAndTell(*player, id);
        // What is known to fail is refused now, so the button's press answers the truth;
        // what fails only when the action runs is told by the action.
        if (std::string why = QVTPC::UseRules::Obstacle(*player, *obj); !why.empty()) return Tell(why);
        std::string failure;
        const auto token =
            player->OnInteractionFailure.Subscribe([&](int, QVTPC::enums::FailureTypes f, int) {
                if (failure.empty()) failure = std::string(QVTPC::EnumName(f));
            });
        const bool usable = obj->CanBeUsed(0);
        player->OnInteractionFailure.Unsubscribe(token);
        // The object's own refusal (a lock, a user) was shown by the HUD when it was raised.
        if (!usable) return failure.empty() ? Tell("uiUseFailed") : failure;
        c->SetSelectedObjID(id);
        if (!c->AvalibleActions().DoActions(QVTPC::CCSingleActions::StartUseObject))
            return Tell("uiUseNotNow");
        return {};
    }

  private:
    static std::string Tell(const std::string& key) {
        auto& m = QVTPC::ObjectsLinks::Messages();
        m.ShowCenterNotification(m.GetText(key), QVTPC::CenterNotificationTypes::basic, false);
        return key;
    }

    int chosen_ = -1;
};

RecordRulesCharacter defaultCharacter;
IPlayerCharacterView* installed = nullptr;

}  // namespace

IPlayerCharacterView& PlayerLinks::Character() {
    return installed ? *installed : defaultCharacter;
}

void PlayerLinks::SetCharacter(IPlayerCharacterView* view) {
    installed = view;
}

void UiPlayerMessages::ShowCenterNotification(const std::string& text, QVTPC::CenterNotificationTypes type,
                                              bool useBackShadow) {
    CenterNotificationController::Show(text, static_cast<CenterNotificationController::Types>(type), useBackShadow);
}

std::string UiPlayerMessages::GetText(const std::string& key) {
    return baseLogic::Localize(key);
}

int UiSaveScreens::CurrentScreenType() const {
    return static_cast<int>(baseLogic::uiScreens::UIScreensManager::CurrentType());
}
