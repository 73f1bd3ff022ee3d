// What the root initializer needs to know from subsystems that sit further
// down the build (screens, dialogs, the player's character and controller,
// no-save areas, notifications). Each of them sets its
// hook when it starts and clears it when it goes; an unset hook answers as
// the game does when that part is absent: no screen and no character
// controller forbid saving, no dialog controller and no no-save area allow
// it, nobody attacks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace QVTPC {

// Screen types the root initializer cares about (values of `ScreenTypes`).
inline constexpr int kScreenGameController = 4;
inline constexpr int kScreenPauseGame = 8;

class ISaveScreens {
  public:
    virtual ~ISaveScreens() = default;
    virtual int CurrentScreenType() const = 0;
};

class ISaveDialogs {
  public:
    virtual ~ISaveDialogs() = default;
    virtual bool DialogInProgress() const = 0;
    virtual bool TalkingNow() const = 0;
};

// The player's character controller.
class IPlayerCharacterState {
  public:
    virtual ~IPlayerCharacterState() = default;
    virtual bool ActionsInProcess() const = 0;
    virtual bool OnGround() const = 0;
};

// The player's input controller.
class IPlayerControllerState {
  public:
    virtual ~IPlayerControllerState() = default;
    virtual bool AnyAttackPlayer() const = 0;
};

// The player's message line (the HUD's centre notifications) as saving uses
// it; the records reach the same line through their own message interface.
class ISaveMessages {
  public:
    virtual ~ISaveMessages() = default;
    // The slot was written: the notification "Game Saved".
    virtual void SaveWritten(int slotIndex) = 0;
    // The slot was not written; `reasons` are short texts (text keys the HUD
    // may translate), the first the one that matters most.
    virtual void SaveRefused(int slotIndex, const std::vector<std::string>& reasons) = 0;
};

struct SaveConditions {
    static inline ISaveScreens* screens = nullptr;
    static inline ISaveDialogs* dialogs = nullptr;
    static inline IPlayerCharacterState* playerCharacter = nullptr;
    static inline IPlayerControllerState* playerController = nullptr;
    // The no-save areas: true while saving is blocked.
    static inline std::function<bool()> isSaveBlocked;
    // Shows the save message: a `basic` centre notification without back
    // shadow whose text is the translation of the key it receives; used for
    // "Game Saved" while `messages` is unset; both unset: the log.
    static inline std::function<void(const std::string&)> showNotification;
    // Tells the player that a slot was written or why it was not; unset: the log.
    static inline ISaveMessages* messages = nullptr;

    static void Reset();
};

}  // namespace QVTPC
