// Every family of the command channel.
#include "game/GameCommands.hpp"

#include "ai/AICommands.hpp"
#include "ai/AnimalCommands.hpp"
#include "character/CharacterCommands.hpp"
#include "character/AnimationCommands.hpp"
#include "character/FaceCommands.hpp"
#include "character/SkinCommands.hpp"
#include "character/InputCommands.hpp"
#include "combat/ArrowController.hpp"
#include "combat/CombatCommands.hpp"
#include "combat/EffectsCommands.hpp"
#include "combat/FatalityCommands.hpp"
#include "combat/RangedCommands.hpp"
#include "environment/AudioCommands.hpp"
#include "environment/GroundCommands.hpp"
#include "environment/WaterCommands.hpp"
#include "objects/ObjectCommands.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/RecordCommands.hpp"
#include "simulation/SceneCommands.hpp"
#include "simulation/WorldCommands.hpp"
#include "story/StoryCommands.hpp"
#include "ui/CheatsCommands.hpp"
#include "story/ArenaCommands.hpp"
#include "story/TradeCommands.hpp"
#include "ui/TutorialCommands.hpp"
#include "ui/Screens.hpp"
#include "ui/UICommands.hpp"
#include "services/ServicesCommands.hpp"

namespace QVTPC {

// Fills the caller's command table by passing it through every family's register function in turn,
// and on the way connects one process-wide hook between the interface and the arrows. The table is
// the only thing the families share here. The hook belongs to ArrowObject, not to the table, so a
// second game built in the same process just sets it again.
void RegisterAllCommandFamilies(CommandTable& table) {
    // No result is looked at, so an exception from one family leaves at once, with the earlier
    // families already run on the caller's table and the later ones not.
    RegisterWorldCommands(table);
    RegisterRecordCommands(table);
    RegisterObjectCommands(table);
    RegisterSceneCommands(table);
    RegisterCharacterCommands(table);
    RegisterInputCommands(table);
    RegisterCombatCommands(table);
    RegisterRangedCommands(table);
    RegisterEffectsCommands(table);
    // Stopped projectiles are capped by the graphics quality the interface keeps.
    ArrowObject::HighGraphicsQuality = [] { return QualitySettingsController::IsHighQuality(); };
    // The hook set above captures nothing and asks for the quality on each call, so a later change
    // of the setting is seen without registering again.
    RegisterFatalityCommands(table);
    RegisterAICommands(table);
    RegisterAnimalCommands(table);
    RegisterAudioCommands(table);
    RegisterWaterCommands(table);
    RegisterGroundCommands(table);
    RegisterAnimationCommands(table);
    RegisterFaceCommands(table);
    RegisterSkinCommands(table);
    RegisterUICommands(table);
    // Cheats are added without any condition here, so every table filled by this function gets
    // them.
    RegisterCheatsCommands(table);
    RegisterArenaCommands(table);
    RegisterServicesCommands(table);
    RegisterTradeCommands(table);
    RegisterTutorialCommands(table);
    RegisterStoryCommands(table);
}

}  // namespace QVTPC
