// Every family of the command channel.
#include "game/GameCommands.hpp"

#include "ai/AICommands.hpp"
#include "character/CharacterCommands.hpp"
<<<<<<< HEAD
#include "character/AnimationCommands.hpp"
=======
#include "character/InputCommands.hpp"
>>>>>>> 07ccbff (Player input: the player's brain on a virtual input layer (stick in the camera's frame, jumps, targets, blows, blocks, dodges, drawing, putting away after 10 s, use, attacker list), the third-person camera rig (follow, lag, occlusion, lock-on, shoulder view, water look), commands input and camera)
#include "combat/ArrowController.hpp"
#include "combat/CombatCommands.hpp"
#include "combat/RangedCommands.hpp"
#include "environment/AudioCommands.hpp"
#include "objects/ObjectCommands.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/RecordCommands.hpp"
#include "simulation/SceneCommands.hpp"
#include "simulation/WorldCommands.hpp"
#include "ui/Screens.hpp"
#include "ui/UICommands.hpp"

namespace QVTPC {

void RegisterAllCommandFamilies(CommandTable& table) {
    RegisterWorldCommands(table);
    RegisterRecordCommands(table);
    RegisterObjectCommands(table);
    RegisterSceneCommands(table);
    RegisterCharacterCommands(table);
    RegisterInputCommands(table);
    RegisterCombatCommands(table);
    RegisterRangedCommands(table);
    // Stopped projectiles are capped by the graphics quality the interface keeps.
    ArrowObject::HighGraphicsQuality = [] { return QualitySettingsController::IsHighQuality(); };
    RegisterAICommands(table);
    RegisterAudioCommands(table);
    RegisterAnimationCommands(table);
    RegisterUICommands(table);
}

}  // namespace QVTPC
