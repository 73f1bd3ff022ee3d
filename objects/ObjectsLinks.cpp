// Default (do-nothing) links from the records' rules to the HUD and the dialog layer.
#include "objects/ObjectsLinks.hpp"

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
    void StartConversation(HumanoidObject&, HumanoidObject&) override {}
    std::vector<ActionAndDescription> GenerateOptions(HumanoidObject&, int) override { return {}; }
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
