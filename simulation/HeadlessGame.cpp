// Headless world scene, fixed-step loop and the line command channel.
#include "simulation/HeadlessGame.hpp"

#include <cctype>

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include <sys/stat.h>

#include "ai/CharacterControllerAI.hpp"
#include "ai/AIInitPoints.hpp"
#include "character/CharacterFace.hpp"
#include "ai/AnimalAI.hpp"
#include "ai/FractionConfig.hpp"
#include "ai/HumJobGeneratorHandler.hpp"
#include "ai/UnvisibleAIController.hpp"
#include "character/CharAnimation.hpp"
#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "character/CameraController.hpp"
#include "character/VirtualInput.hpp"
#include "combat/CharContrActions.hpp"
#include "combat/EquipBuilder.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/save/SaveJson.hpp"
#include "core/save/WorldSaver.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Random.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/RenderComponents.hpp"
#include "objects/ObjectsComponents.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "environment/EnvironmentComponents.hpp"
#include "simulation/Invoker.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "simulation/SimulationComponents.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"
#include "simulation/WorldTrigger.hpp"
#include "story/ArenaCreator.hpp"
#include "story/DialogController.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

// The game screen as seen by the save conditions while no screen layer runs (always in
// play), and the player's body from its character controller (without one: on the
// ground when it has a scene object, idle).
struct HeadlessStandIns : ISaveScreens, IPlayerCharacterState {
    int CurrentScreenType() const override { return kScreenGameController; }
    static CharacterController* Player() {
        return CharacterController::GetController(TPCObjectsManager::GetAs<LifeObject>(0));
    }
    bool ActionsInProcess() const override {
        CharacterController* cc = Player();
        return cc && cc->AvalibleActions().InProcess();
    }
    bool OnGround() const override {
        // Lying in a bed or getting out of it counts as standing: using the bed is a reason
        // of its own, and the half second of getting up must not refuse a save.
        if (CharacterController* cc = Player())
            return cc->CurSurfState() == SurfaseStates::onGround || cc->CurSurfState() == SurfaseStates::Interaction;
        return ObjectsHandlers::Get(0) != nullptr;
    }
};
HeadlessStandIns standIns;

}  // namespace

HeadlessGame::HeadlessGame(const CommandFamilies& families, std::string sceneName, std::uint64_t seed)
    : sceneName_(std::move(sceneName)), seed_(seed) {
    engine::RegisterPhysicsComponents();
    engine::RegisterRenderComponents();
    RegisterSimulationComponents();
    RegisterRootComponents();
    RegisterEnvironmentComponents();
    // The world's quest-gated doors are scene components of the objects layer.
    RegisterObjectsComponents();
    CharacterViewFactory::InstallDefaults();
    CharacterController::InstallViewStep();
    CharAnimation::InstallViewStep();
    CharacterFace::InstallViewStep();
    UserController::InstallViewStep();
    CharacterControllerAI::InstallViewStep();
    EquipBuilder::InstallViewStep();
    AnimalAI::InstallViewStep();
    RegisterAIComponents();
    RegisterArenaComponents();
    HumJobGeneratorHandler::Install();
    UnvisibleAIController::Install();
    InstallStoryRules();
    // After the default view steps, which start from an empty list: a family may add its
    // own (the slow-motion camera's detector comes with the player's body).
    if (families) families(commands_);
}

HeadlessGame::~HeadlessGame() {
    StopWorld();
}

void HeadlessGame::StopWorld() {
    // The proximity thread must not outlive the world it reads.
    TPCObjectsManager::StopCalculator();
    loop_.reset();
    worldScene_.clear();
    if (scene_) {
        if (engine::SceneManager::GetActiveScene() == scene_.get())
            engine::SceneManager::SetActiveScene(nullptr);
        scene_.reset();
        ++worldSerial_;
    }
    if (SaveConditions::screens == &standIns) SaveConditions::screens = nullptr;
    if (SaveConditions::playerCharacter == &standIns) SaveConditions::playerCharacter = nullptr;
}

void HeadlessGame::StartWorld(int slot) {
    StartWorld(slot, sceneName_);
}

void HeadlessGame::StartWorld(int slot, const std::string& sceneName) {
    StopWorld();
    engine::Time::Reset();
    engine::Random::InitState(seed_);
    TPCObjectsManager::Reset();
    ObjectsHandlers::RemoveAll();
    Invoker::Reset();
    UserController::ResetStatics();
    CameraController::ResetStatics();
    VirtualInput::Reset();
    GameGlobalTimer::Reset();
    TPCObjectsPreHandler::SetSynchronousProximity(true);
    RootInitializer::ReportSavesInNextFrame = true;
    RootInitializer::CurrentSaveIndex = slot;
    if (!SaveConditions::screens) SaveConditions::screens = &standIns;
    if (!SaveConditions::playerCharacter) SaveConditions::playerCharacter = &standIns;

    startErrors_.clear();
    LoggedErrors logged;
    // A scene that fails to load leaves no half-built world behind.
    try {
        // The world's static geometry goes first so that records made by the initialisation
        // points land on the ground and spawn points find the navigation mesh.
        // Every faction the catalogue names must exist before anybody plans by it.
        Fractions::Load();
        json doc = engine::Resources::LoadJson(sceneName);
        engine::json::JsonPlace place(sceneName);
        const auto& nodes = engine::json::RequireArray(doc, "nodes", place);
        scene_ =
            std::make_unique<engine::Scene>(engine::json::Optional<std::string>(doc, "name", "World", place));
        ++worldSerial_;
        engine::SceneManager::SetActiveScene(scene_.get());
        engine::PhysicsWorld::Of(*scene_);
        loop_ = std::make_unique<engine::GameLoop>(*scene_);
        // Built first and woken in order: the initializer's new world takes the markers of
        // every top-level block, not only those above it in the file.
        scene_->InstantiateAll(nodes, place);
        // Walkers keep to ground and walls (layer 0) and out of water deeper than wading
        // (surfaces on layer 4).
        navMeshFromCache_ = false;
        if (navMeshCacheDir_.empty()) {
            engine::NavMesh::Of(*scene_).BuildFromScene(*scene_, {}, 1 << 0, 1 << 4);
        } else {
            std::string file = sceneName;
            for (char& c : file)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            navMeshFromCache_ = engine::NavMesh::Of(*scene_).BuildFromSceneCached(
                                    *scene_, {}, 1 << 0, 1 << 4, navMeshCacheDir_ / (file + ".navmesh")) ==
                                engine::NavMesh::CacheUse::loaded;
        }
        if (RootInitializer* root = RootInitializer::Inst(); root && !autoSave_)
            scene_->scheduler().CancelInvoke(root);
        startErrors_ = logged.Take();
        startClock_ = GameGlobalTimer::CurrentData().Ticks();
        worldScene_ = sceneName;
        // The pre-handler binds the registry after half a second; the player then shows.
        Run(1.0);
    } catch (...) {
        StopWorld();
        ObjectsHandlers::RemoveAll();
        TPCObjectsManager::Reset();
        throw;
    }
}

void HeadlessGame::Run(double seconds) {
    if (!loop_) throw CommandError("no world: start one with new-game or load");
    if (!(seconds >= 0 && seconds <= kMaxRunSeconds))
        throw CommandError("bad seconds: from 0 to " + std::to_string(static_cast<int>(kMaxRunSeconds)));
    auto frames = static_cast<long long>(std::llround(seconds / kFrame));
    for (long long i = 0; i < frames && loop_; ++i) {
        loop_->RunFrame(kFrame);
        if (onFrame) onFrame(kFrame);
    }
}

std::vector<std::string> HeadlessGame::SaveRefusals() {
    std::vector<std::string> why;
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    if (!player) return {"there is no player"};
    if (!SaveConditions::screens) why.push_back("no game screen");
    if (!SaveConditions::playerCharacter || !ObjectsHandlers::Get(0))
        why.push_back("the player has no character");
    if (player->IsDead()) why.push_back("the player is dead");
    if (SaveConditions::playerCharacter && SaveConditions::playerCharacter->ActionsInProcess())
        why.push_back("the player is in the middle of an action");
    if (SaveConditions::playerCharacter && ObjectsHandlers::Get(0) && !SaveConditions::playerCharacter->OnGround())
        why.push_back("the player is not on the ground");
    if (player->CurrentFightState() != LifeObject::FightingStates::none)
        why.push_back("the player is fighting");
    if (player->CurrentInterObject() >= 0) why.push_back("the player is using an object");
    if (SaveConditions::dialogs &&
        (SaveConditions::dialogs->DialogInProgress() || SaveConditions::dialogs->TalkingNow()))
        why.push_back("a dialog is in progress");
    if (SaveConditions::isSaveBlocked && SaveConditions::isSaveBlocked()) why.push_back("no-save area");
    if (SaveConditions::screens) {
        const int screen = SaveConditions::screens->CurrentScreenType();
        if (screen != kScreenGameController && screen != kScreenPauseGame)
            why.push_back("not in play (screen " + std::to_string(screen) + ")");
    }
    if (RootInitializer* root = RootInitializer::Inst(); root && root->TutorialMode)
        why.push_back("the tutorial is not saved");
    if (why.empty() && !RootInitializer::IsSaveAvailable()) why.push_back("saving is not available now");
    return why;
}

json HeadlessGame::Execute(std::string_view line) {
    // Any bytes may arrive; an answer must still be valid JSON, so such a line is refused
    // before any of it is echoed.
    if (std::string bad = Utf8Problem(line); !bad.empty())
        return {{"error", "the command line is not valid UTF-8: " + bad}};
    std::vector<std::string> args;
    std::istringstream words{std::string(line)};
    for (std::string w; words >> w;) args.push_back(w);
    if (args.empty()) return json::object();
    try {
        CommandContext ctx{*this, commands_};
        return commands_.Run(ctx, args);
    } catch (const CommandError& e) {
        return {{"error", e.what()}};
    } catch (const std::exception& e) {
        return {{"error", args[0] + ": " + e.what()}};
    }
}

int HeadlessGame::RunScript(std::istream& in, std::ostream& out) {
    int errors = 0;
    for (std::string line; std::getline(in, line);) {
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        json answer = Execute(line);
        if (answer.contains("error")) ++errors;
        out << AnswerText(answer) << "\n" << std::flush;
    }
    return errors;
}

std::string HeadlessGame::AnswerText(const json& answer) {
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace QVTPC
