// The interaction options a living humanoid offers to another: dialog answers or
// dialogs to open while talking, and otherwise what its roles give (learning from a
// teacher, trading with a trader, confirming a balanced trade).
#pragma once

#include <string>
#include <vector>

#include "core/records/InteractiveObject.hpp"

namespace QVTPC {

class HumanoidObject;

// What the dialog layer tells the option builder; until it installs itself there are
// no dialogs.
class IDialogOptionSource {
  public:
    virtual ~IDialogOptionSource() = default;
    // The `replicKey`s of the answers of `human`'s running dialog whose next dialog
    // `user` can start with `human` (repetition forced), in order.
    virtual std::vector<std::string> VisibleAnswers(HumanoidObject& human, HumanoidObject& user) = 0;
    // The first-line `replicKey`s of the dialogs of `human`'s template that `user` can
    // start with `human` (repetition not forced), in data order.
    virtual std::vector<std::string> StartableDialogs(HumanoidObject& human, HumanoidObject& user) = 0;
    // Whether a dialog is running on `human`.
    virtual bool HasDialog(HumanoidObject& human) = 0;
};

class HumanoidInterGenerator {
  public:
    using ActionAndDescription = InteractiveObject::ActionAndDescription;
    static std::vector<ActionAndDescription> Generate(HumanoidObject& human, HumanoidObject& humanUser);
    static void SetDialogSource(IDialogOptionSource* source);
};

}  // namespace QVTPC
