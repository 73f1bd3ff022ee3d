// Default (do-nothing) links from the records' rules to the HUD and the dialog layer.
#include "objects/ObjectsLinks.hpp"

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

NoMessages defaultMessages;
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
}

void ObjectsLinks::SetConversation(IConversationRules* rules) {
    conversation = rules ? rules : &defaultConversation;
}

void ObjectsLinks::Reset() {
    messages = &defaultMessages;
    conversation = &defaultConversation;
}

}  // namespace QVTPC
