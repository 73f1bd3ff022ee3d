// How the interface reaches the player's character and the game rules below it: the
// selected object in reach, eating and stopping a use go through the character's action
// queue when a character controller has installed itself here; until then the record
// rules are used directly (the nearest usable object in reach is the selection, food
// is eaten at once). Also the hooks the interface installs into the record layer: the
// player message channel and the current screen for the save conditions.
#pragma once

#include <string>

#include "core/root/SaveConditions.hpp"
#include "objects/ObjectsLinks.hpp"

class IPlayerCharacterView {
  public:
    virtual ~IPlayerCharacterView() = default;
    // The object the player's character has selected (in reach), -1 for none.
    virtual int SelectedObjID() = 0;
    virtual void SetSelectedObjID(int id) = 0;
    // The single actions the interface asks for; false when refused.
    virtual bool Eat(int foodId) = 0;
    virtual bool StopUseObject() = 0;
    // Uses the selected object: started at once, or queued as the character's action
    // when it has a body (the action tells the player if the use then fails). Returns
    // the text key of why it was refused, empty when it started or was queued; the
    // player has been told either way.
    virtual std::string UseSelected() = 0;
};

class PlayerLinks {
  public:
    // The installed character view, or the record-rules default.
    static IPlayerCharacterView& Character();
    static void SetCharacter(IPlayerCharacterView* view);
};

// Centre notifications and texts for the record layer.
class UiPlayerMessages : public QVTPC::IPlayerMessages {
  public:
    void ShowCenterNotification(const std::string& text, QVTPC::CenterNotificationTypes type,
                                bool useBackShadow) override;
    std::string GetText(const std::string& key) override;
};

// The shown screen as the save conditions read it.
class UiSaveScreens : public QVTPC::ISaveScreens {
  public:
    int CurrentScreenType() const override;
};
