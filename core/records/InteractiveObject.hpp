// Anything a character can use: a bed, a chest, a corpse, another person, an item.
// It has a current user and the interaction in progress; only the user's side of the
// link is saved, so loading finds the humanoid whose object in use is this record and
// resumes the interaction it had.
#pragma once

#include <string>
#include <vector>

#include "core/records/BaseTPCGameObject.hpp"

namespace QVTPC {

class InteractiveObject : public BaseTPCGameObject {
  public:
    using InterObjectTypes = enums::InterObjectTypes;
    using InteractionType = enums::InteractionType;
    using FailureTypes = enums::FailureTypes;

    // One option offered to a user.
    class ActionAndDescription {
      public:
        ActionAndDescription() = default;
        ActionAndDescription(InteractionType type, std::string description, int userID = -1,
                             int targetID = -1)
            : _type(type), _description(std::move(description)), _userID(userID), _targetID(targetID) {}

        InteractionType Type() const { return _type; }
        const std::string& Description() const { return _description; }
        int UserID() const { return _userID; }
        int TargetID() const { return _targetID; }
        void SetUserID(int id) { _userID = id; }
        void SetTargetID(int id) { _targetID = id; }
        // Starts the option on its target record (nothing when the target is gone or is
        // not an interactive object).
        void Execute() const;

        bool operator==(const ActionAndDescription&) const = default;

      private:
        InteractionType _type = InteractionType::none;
        std::string _description;
        int _userID = -1;
        int _targetID = -1;
    };

    InteractiveObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit InteractiveObject(ForDeserialize);

    void InitAfterDeserialize() override;

    // ---- virtual operations introduced here, in slot order ----------------------
    virtual bool CanBeUsed(int userID);
    virtual void StartUse(int userID);

  protected:
    virtual std::vector<ActionAndDescription> GenerateActionsForUser(int userID);

  public:
    virtual void StopUse(int userID);
    virtual void StartActionByUser(InteractionType interactionType);

    int CurrentUserID() const { return _currentUserID; }
    InteractionType CurrentInteractionIo() const { return _currentInteractionIo; }
    InterObjectTypes InterObjectType() const { return _type; }

  protected:
    friend struct RecordAccess;

    int _currentUserID = -1;
    InteractionType _currentInteractionIo = InteractionType::none;
    InterObjectTypes _type = InterObjectTypes::human;

    // Rebuilds the user link from the humanoids' saved object in use.
    void RestoreUserFromHumanoids();
};

}  // namespace QVTPC
