// Where the rules of living beings, items and interactive objects call into layers that
// sit further down the build order: the HUD's centre notifications and the text tables
// (messages to the player), and the dialog controller with the interaction option
// generator (conversations with living humanoids). Those layers install their
// implementation here when they start; until they do, the defaults apply: messages go
// nowhere, texts are the key itself (or its translation when a table has one), no
// dialog is ever in progress and a living humanoid offers no conversation, only the options
// its roles give (trading, learning). Installing
// a message line also gives saving's messages ("Game Saved", "Game Not Saved" and
// why) to it, unless another layer has already taken those.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/InteractiveObject.hpp"

namespace QVTPC {

class DialogData;
class HumanoidObject;

// The kinds of the centre notification line (values as the HUD stores them).
enum class CenterNotificationTypes : std::int32_t {
    basic = 0,
    levelUp = 1,
    tutorial = 2,
    damage = 3,
    attack = 4,
};

class IPlayerMessages {
  public:
    virtual ~IPlayerMessages() = default;
    // Queues a short, already localised text on the centre notification line.
    virtual void ShowCenterNotification(const std::string& text, CenterNotificationTypes type,
                                        bool useBackShadow) = 0;
    // The translation of a text key; the key itself when there is none.
    virtual std::string GetText(const std::string& key) = 0;
};

class IConversationRules {
  public:
    using ActionAndDescription = InteractiveObject::ActionAndDescription;
    virtual ~IConversationRules() = default;
    // A conversation is running (blows and needs pause around it).
    virtual bool DialogInProgress() = 0;
    // `user` addresses the living humanoid `target`: opens a conversation when `target`
    // has a dialog that `user` can start; otherwise nothing.
    virtual void StartConversation(HumanoidObject& target, HumanoidObject& user) = 0;
    // Whether addressing `target` would open anything for `user` (asks only, changes
    // nothing): the use button can then say "nothing to say" instead of doing nothing.
    virtual bool WouldConverse(HumanoidObject& /*target*/, HumanoidObject& /*user*/) { return true; }
    // The options a living humanoid offers to `userID` (talk, trade, learn ...).
    virtual std::vector<ActionAndDescription> GenerateOptions(HumanoidObject& target, int userID) = 0;
    // The conversation option `answerIndex` (0-9) chosen on `target`.
    virtual void ChooseAnswer(HumanoidObject& target, int answerIndex) = 0;
    // The dialogs of `target`'s character template that `hum` can start, in data order.
    virtual std::vector<const DialogData*> AvailableDialogs(HumanoidObject& /*target*/,
                                                            HumanoidObject& /*hum*/) {
        return {};
    }
};

class ObjectsLinks {
  public:
    static IPlayerMessages& Messages();
    static IConversationRules& Conversation();
    // Null puts the default back.
    static void SetMessages(IPlayerMessages* messages);
    static void SetConversation(IConversationRules* rules);
    // Both defaults back (tests, scene teardown).
    static void Reset();
};

}  // namespace QVTPC
