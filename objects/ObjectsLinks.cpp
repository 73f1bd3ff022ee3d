// Default (do-nothing) links from the records' rules to the HUD and the dialog layer.
#include "objects/ObjectsLinks.hpp"

#include "ai/HumanoidInterGenerator.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/root/SaveConditions.hpp"
#include "engine/platform/Localization.hpp"

namespace QVTPC {

namespace {

class NoMessages final : public IPlayerMessages {
  public:
    void ShowCenterNotification(const std::string&, CenterNotificationTypes, bool) override {}
    std::string GetText(const std::string& key) override {
        std::string text = engine::Localization::Translate(key);
        return text.empty() ? key : text;
    }
};

class NoConversations final : public IConversationRules {
  public:
    bool DialogInProgress() override { return false; }
    // Without dialogs a humanoid with a role (a trader, a teacher) is still addressed: its
    // user gets the options the roles give.
    void StartConversation(HumanoidObject& target, HumanoidObject& user) override {
        if (target.HumAiKnowelegeBase().ActiveAiTemplates().empty()) return;
        target.InteractiveObject::StartUse(user.UniqID());
    }
    bool WouldConverse(HumanoidObject& target, HumanoidObject&) override {
        return !target.HumAiKnowelegeBase().ActiveAiTemplates().empty();
    }
    // Without dialogs a humanoid still offers what its roles give (trading, learning).
    std::vector<ActionAndDescription> GenerateOptions(HumanoidObject& target, int userID) override {
        auto* user = lookup::FindAs<HumanoidObject>(userID);
        return user ? HumanoidInterGenerator::Generate(target, *user) : std::vector<ActionAndDescription>{};
    }
    void ChooseAnswer(HumanoidObject&, int) override {}
};

// Saving's messages on the same line as the records' ones: "Game Saved", or
// "Game Not Saved" with the reasons below it.
class SaveMessagesOnTheLine final : public ISaveMessages {
  public:
    void SaveWritten(int) override {
        auto& m = ObjectsLinks::Messages();
        m.ShowCenterNotification(m.GetText("Game Saved"), CenterNotificationTypes::basic, false);
    }
    void SaveRefused(int, const std::vector<std::string>& reasons) override {
        auto& m = ObjectsLinks::Messages();
        std::string text = m.GetText("Game Not Saved");
        for (const auto& r : reasons) text += "\n" + m.GetText(r);
        m.ShowCenterNotification(text, CenterNotificationTypes::basic, false);
    }
};

NoMessages defaultMessages;
SaveMessagesOnTheLine saveMessages;
NoConversations defaultConversation;
IPlayerMessages* messages = &defaultMessages;
IConversationRules* conversation = &defaultConversation;

}  // namespace

IPlayerMessages& ObjectsLinks::Messages() {
    return *messages;
}

IConversationRules& ObjectsLinks::Conversation() {
    return *conversation;
}

void ObjectsLinks::SetMessages(IPlayerMessages* m) {
    messages = m ? m : &defaultMessages;
    // A message line that shows something also takes saving's messages,
    // unless another layer already shows those.
    if (m && !SaveConditions::messages) SaveConditions::messages = &saveMessages;
    if (!m && SaveConditions::messages == &saveMessages) SaveConditions::messages = nullptr;
}

void ObjectsLinks::SetConversation(IConversationRules* rules) {
    conversation = rules ? rules : &defaultConversation;
}

void ObjectsLinks::Reset() {
    messages = &defaultMessages;
    if (SaveConditions::messages == &saveMessages) SaveConditions::messages = nullptr;
    conversation = &defaultConversation;
}

}  // namespace QVTPC
