// Reset of the root initializer's hooks.
#include "core/root/SaveConditions.hpp"

namespace QVTPC {

void SaveConditions::Reset() {
    screens = nullptr;
    dialogs = nullptr;
    playerCharacter = nullptr;
    playerController = nullptr;
    isSaveBlocked = nullptr;
    showNotification = nullptr;
    messages = nullptr;
}

}  // namespace QVTPC
