// Start of the game scene, save slots and the autosave.
#include "core/root/RootInitializer.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/IInitPoint.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/GlobalData.hpp"
#include "core/root/ObjectCreator.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/WorldSaver.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/RemoteSettings.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

namespace QVTPC {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilePrefix = "SkolvaranSaveFile_";

std::string SlotStem(int index) {
    return std::string(kFilePrefix) + std::to_string(index) + "_v";
}

std::string Directory() {
    return engine::Application::persistentDataPath().string();
}

std::string TimeText(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    std::ostringstream out;
    out << std::put_time(&tm, "%Y-%m-%d %H:%M:%S");
    return out.str();
}

// Moves a slot file that failed to load into the damaged folder; the new path,
// or nothing when it cannot be moved.
std::optional<fs::path> SetAside(const fs::path& file) {
    std::error_code ec;
    const fs::path dir = fs::path(Directory()) / RootInitializer::DamagedFolder;
    fs::create_directories(dir, ec);
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (int n = 0; n < 1000; ++n) {
        fs::path target = dir / (file.filename().string() + "." + std::to_string(stamp) +
                                 (n ? "-" + std::to_string(n) : ""));
        if (fs::exists(target, ec)) continue;
        fs::rename(file, target, ec);
        if (ec) return std::nullopt;
        return target;
    }
    return std::nullopt;
}

// Hierarchy order, a parent before its children. The scene wakes the root
// before it activates the children, so "active" is each node's own flag.
void CollectInitPoints(engine::Node& node, std::vector<IInitPoint*>& out) {
    if (!node.activeSelf()) return;
    for (auto* c : node.GetComponents<engine::Component>())
        if (c->enabled())
            if (auto* p = dynamic_cast<IInitPoint*>(c)) out.push_back(p);
    for (const auto& child : node.children()) CollectInitPoints(*child, out);
}

}  // namespace

RootInitializer* RootInitializer::Inst() {
    if (inst) return inst;
    if (engine::Scene* scene = engine::SceneManager::GetActiveScene())
        for (const auto& root : scene->roots())
            if (auto* r = root->GetComponentInChildren<RootInitializer>()) return r;
    return nullptr;
}

void RootInitializer::ResetStatics() {
    inst = nullptr;
    saveSlotsCount = 2;
    CurrentSaveIndex = 0;
    keptDamaged_.clear();
}

std::string RootInitializer::FullFileNameVersion(int index) {
    return Directory() + "/" + SlotStem(index) + engine::Application::version();
}

std::string RootInitializer::FullFileName(int index) {
    const std::string current = FullFileNameVersion(index);
    if (engine::File::Exists(current)) return current;
    std::string answer = Directory() + "/" + kFilePrefix + std::to_string(index) + "_vError";
    // A file of the slot written by another version. The match includes "_v"
    // so slot 1 never takes slot 12's file, and an interrupted save's
    // temporary file is not a slot.
    const std::string stem = SlotStem(index);
    for (const auto& path : engine::File::List(Directory())) {
        const std::string name = path.filename().string();
        if (name.find(stem) != std::string::npos && name.find(".tmp-") == std::string::npos)
            answer = path.string();
    }
    return answer;
}

bool RootInitializer::IsSlotSaved(int slotIndex) {
    return engine::File::Exists(FullFileName(slotIndex));
}

bool RootInitializer::IsSaveSlotCorrect(int index) {
    return FullFileName(index) == FullFileNameVersion(index);
}

int RootInitializer::GetLastSavedSlot() {
    int best = -1;
    auto bestTime = std::chrono::system_clock::time_point::min();
    for (int i = 0; i <= saveSlotsCount; ++i) {
        if (!IsSlotSaved(i)) continue;
        auto t = engine::File::LastWriteTime(FullFileName(i));
        if (t && *t > bestTime) {
            bestTime = *t;
            best = i;
        }
    }
    return best;
}

std::string RootInitializer::GetSaveLabel(int slotIndex) {
    std::string label = slotIndex == 0 ? "AUTO" : std::to_string(slotIndex);
    if (IsSlotSaved(slotIndex))
        if (auto t = engine::File::LastWriteTime(FullFileName(slotIndex))) label += " :" + TimeText(*t);
    return label;
}

std::vector<std::string> RootInitializer::SaveRefusals() {
    std::vector<std::string> why;
    if (!SaveConditions::screens)
        why.push_back("no game screen");
    else if (const int screen = SaveConditions::screens->CurrentScreenType();
             screen != kScreenGameController && screen != kScreenPauseGame)
        why.push_back("not in the game or the pause screen");
    if (SaveConditions::dialogs &&
        (SaveConditions::dialogs->DialogInProgress() || SaveConditions::dialogs->TalkingNow()))
        why.push_back("a dialog is in progress");
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    if (!SaveConditions::playerCharacter)
        why.push_back("the player has no character");
    else if (SaveConditions::playerCharacter->ActionsInProcess())
        why.push_back("the player is in the middle of an action");
    if (!player) {
        why.push_back("there is no player");
    } else {
        if (player->IsDead()) why.push_back("the player is dead");
        if (SaveConditions::playerCharacter && !SaveConditions::playerCharacter->OnGround())
            why.push_back("the player is not on the ground");
        if (player->CurrentFightState() != LifeObject::FightingStates::none)
            why.push_back("the player is fighting");
        if (player->CurrentInterObject() >= 0) why.push_back("the player is using an object");
    }
    if (SaveConditions::isSaveBlocked && SaveConditions::isSaveBlocked()) why.push_back("no-save area");
    return why;
}

bool RootInitializer::IsSaveAvailable() {
    return SaveRefusals().empty();
}

RootInitializer::SaveOutcome RootInitializer::TrySave(int slotIndex) {
    return SaveSlot(slotIndex, false);
}

RootInitializer::SaveOutcome RootInitializer::SaveSlot(int slotIndex, bool quietWhenUnavailable) {
    if (slotIndex < 0 || slotIndex > saveSlotsCount)
        throw std::out_of_range("RootInitializer::Save: no slot " + std::to_string(slotIndex) + " (slots 0-" +
                                std::to_string(saveSlotsCount) + ")");
    SaveOutcome out;
    out.file = FullFileNameVersion(slotIndex);
    // Refused by the save conditions (`failure` false: the player can save in
    // a moment) or by a failure that lasts.
    auto refuse = [&](std::vector<std::string> why, bool failure) {
        out.reasons = std::move(why);
        std::string text;
        for (const auto& r : out.reasons) text += (text.empty() ? "" : "; ") + r;
        const std::string line = "Save slot " + std::to_string(slotIndex) + " not written: " + text;
        if (failure)
            engine::Debug::LogError(line);
        else if (quietWhenUnavailable)
            engine::Debug::Log(line);
        else
            engine::Debug::LogWarning(line);
        if ((failure || !quietWhenUnavailable) && SaveConditions::messages)
            SaveConditions::messages->SaveRefused(slotIndex, out.reasons);
        return out;
    };
    if (RootInitializer* root = Inst(); root && root->TutorialMode)
        return refuse({"the tutorial is not saved"}, false);
    if (auto why = SaveRefusals(); !why.empty()) return refuse(std::move(why), false);
    const std::string& file = out.file;
    if (keptDamaged_.count(file)) {
        // The slot's file failed to load earlier; it goes aside before it is replaced.
        if (!SetAside(file) && engine::File::Exists(file))
            return refuse(
                {"the slot's file failed to load and cannot be moved aside, so it is kept as it is (" + file +
                 ")"},
                true);
        keptDamaged_.erase(file);
    }
    // Links to records that are gone (a cleared corpse, a removed key) never
    // block a save: they are dropped from the live world, each logged once.
    out.repairs = save::PruneDanglingReferences();
    const save::StoredWorld world = save::CaptureWorld();
    // A world the loader would refuse is not written over the last good save.
    if (auto broken = save::FindInvariantViolation(world))
        return refuse({"the world is inconsistent (" + *broken + ")"}, true);
    const auto bytes = save::WriteSave(world);
    if (!engine::File::WriteAtomic(file, std::span<const std::uint8_t>(bytes)))
        return refuse({"the file could not be written (" + file + ")"}, true);
    out.saved = true;
    if (SaveConditions::messages)
        SaveConditions::messages->SaveWritten(slotIndex);
    else if (SaveConditions::showNotification)
        SaveConditions::showNotification("Game Saved");
    else
        engine::Debug::Log("Game Saved");
    return out;
}

void RootInitializer::Configure(const nlohmann::json& config) {
    if (auto it = config.find("TutorialMode"); it != config.end()) {
        if (!it->is_boolean())
            throw std::invalid_argument("RootInitializer: \"TutorialMode\" must be true or false");
        TutorialMode = it->get<bool>();
    }
}

void RootInitializer::Awake() {
    // Set here, not through the handlers, so a game scene after the tutorial gets 30 m
    // back whichever component of the scene wakes first.
    TPCObjectsManager::DistForVisibleObj = TutorialMode ? TutorialVisibility : GameVisibility;
    inst = this;
    // Naming the catalogue also forces it to load before anything is created.
    engine::Debug::Log("Init GDB -> GameDataBase (" + std::to_string(GameDataBase::GetAll().size()) +
                       " templates)");
    TPCObjectsManager::AllObjects(std::vector<std::unique_ptr<BaseTPCGameObject>>{});
    if (!TutorialMode) Load(CurrentSaveIndex);
    if (!TPCObjectsManager::Get(0)) Init();
    if (!TutorialMode && node() && node()->scene())
        node()->scene()->scheduler().InvokeRepeating(this, AutoSavePeriod, AutoSavePeriod,
                                                     [this] { AutoSave(); });
}

void RootInitializer::OnDestroy() {
    if (node() && node()->scene()) node()->scene()->scheduler().CancelInvoke(this);
    if (inst == this) inst = nullptr;
}

void RootInitializer::Init() {
    std::vector<IInitPoint*> points;
    if (node()) CollectInitPoints(*node(), points);
    // Markers in other top-level blocks of the scene (a market, a camp) come after the
    // initializer's own, so the player's marker still makes identity 0.
    if (node() && node()->scene() && !node()->parent())
        for (const auto& root : node()->scene()->roots())
            if (root.get() != node()) CollectInitPoints(*root, points);
    for (auto* p : points) p->Init();
    for (auto* p : points) p->InitSecond();
    if (BaseTPCGameObject* first = TPCObjectsManager::Get(0); first && !dynamic_cast<HumanoidObject*>(first))
        engine::Debug::LogError("New world: the first record (template " + std::to_string(first->PrefubId()) +
                                ") is not a humanoid; the player's marker must come first in the scene");
    if (auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0)) {
        const int level =
            std::clamp(engine::RemoteSettings::GetInt("newGamePlayerLevel", DefaultNewGameLevel), 1, 1000);
        player->SetParametr(LifeObject::SpecifedParams::expirence, LifeObject::ExpirenceForLevel(level));
    }
}

void RootInitializer::AutoSave() {
    if (!GameplaySettings::UseAutoSaving()) return;
    if (SaveConditions::playerController && SaveConditions::playerController->AnyAttackPlayer()) return;
    SaveSlot(0, true);
}

void RootInitializer::Load(int slotIndex) {
    // A negative index is a new game: no file is ever read for it.
    if (TutorialMode || slotIndex < 0) return;
    const fs::path file = FullFileName(slotIndex);
    if (!engine::File::Exists(file)) return;
    std::string reason;
    try {
        auto bytes = engine::File::ReadAllBytes(file);
        if (!bytes) throw save::SaveError("the file cannot be read");
        // Links to records that are gone and non-finite floats are mended (a
        // warning each) rather than costing the player the slot.
        for (const auto& m : save::LoadRegistry(*bytes))
            engine::Debug::LogWarning("Save slot " + std::to_string(slotIndex) + " (" + file.string() +
                                      "): " + m.text);
        return;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // Whatever the loading hooks managed to register goes: the new world starts empty.
    TPCObjectsManager::AllObjects(std::vector<std::unique_ptr<BaseTPCGameObject>>{});
    const auto backup = SetAside(file);
    if (backup)
        lastDamagedBackup_ = *backup;
    else
        keptDamaged_.insert(file.string());
    engine::Debug::LogError("Save slot " + std::to_string(slotIndex) + " (" + file.string() +
                            ") cannot be loaded: " + reason + ". A new world is started; " +
                            (backup ? "the damaged file is kept as " + backup->string()
                                    : std::string("the damaged file could not be moved aside and is "
                                                  "left in place")));
}

void RegisterRootComponents() {
    if (!engine::ComponentRegistry::Contains("RootInitializer"))
        engine::ComponentRegistry::Register<RootInitializer>("RootInitializer");
    if (!engine::ComponentRegistry::Contains("ObjectCreator"))
        engine::ComponentRegistry::Register<ObjectCreator>("ObjectCreator");
}

}  // namespace QVTPC
