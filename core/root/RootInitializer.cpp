// Start of the game scene, save slots and the autosave.
#include "core/root/RootInitializer.hpp"

#include <algorithm>
#include <chrono>
#include <future>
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
#include "core/save/SlotWriter.hpp"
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
    FinishPendingSave(true);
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
    return SaveSlot(slotIndex, false, false);
}

namespace {

// An autosave whose captured world is being encoded and written on a worker.
struct PendingSave {
    int slot = 0;
    bool quiet = true;
    RootInitializer::SaveOutcome outcome;
    std::future<save::SlotWrite> result;
};

std::optional<PendingSave>& Pending() {
    static std::optional<PendingSave> pending;
    return pending;
}

}  // namespace

// A save that was not written: logged, and shown to the player unless it is only the
// save conditions refusing the autosave (which tries again 40 s later).
void RootInitializer::Refuse(SaveOutcome& out, int slotIndex, std::vector<std::string> why, bool failure,
                             bool quietWhenUnavailable) {
    out.saved = false;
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
}

void RootInitializer::Report(SaveOutcome& out, int slotIndex, const save::SlotWrite& written,
                             bool quietWhenUnavailable) {
    if (!written.written) {
        if (!written.error.empty()) engine::Debug::LogError(written.error);
        Refuse(out, slotIndex, {written.reason}, true, quietWhenUnavailable);
        return;
    }
    out.saved = true;
    out.pending = false;
    if (SaveConditions::messages)
        SaveConditions::messages->SaveWritten(slotIndex);
    else if (SaveConditions::showNotification)
        SaveConditions::showNotification("Game Saved");
    else
        engine::Debug::Log("Game Saved");
}

std::optional<RootInitializer::SaveOutcome> RootInitializer::FinishPendingSave(bool wait) {
    auto& pending = Pending();
    if (!pending) return std::nullopt;
    if (!wait && pending->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    PendingSave done = std::move(*pending);
    pending.reset();
    const save::SlotWrite written = done.result.get();
    done.outcome.pending = false;
    Report(done.outcome, done.slot, written, done.quiet);
    return done.outcome;
}

bool RootInitializer::SaveInProgress() {
    return Pending().has_value();
}

RootInitializer::SaveOutcome RootInitializer::SaveSlot(int slotIndex, bool quietWhenUnavailable, bool background) {
    if (slotIndex < 0 || slotIndex > saveSlotsCount)
        throw std::out_of_range("RootInitializer::Save: no slot " + std::to_string(slotIndex) + " (slots 0-" +
                                std::to_string(saveSlotsCount) + ")");
    // Saves reach the disk in the order they were taken: one still being written
    // goes first (and is reported first).
    FinishPendingSave(true);
    SaveOutcome out;
    out.file = FullFileNameVersion(slotIndex);
    auto refuse = [&](std::vector<std::string> why, bool failure) {
        Refuse(out, slotIndex, std::move(why), failure, quietWhenUnavailable);
        return out;
    };
    // The tutorial never saves, and a player lying down in its bed is not told so each time.
    if (RootInitializer* root = Inst(); root && root->TutorialMode) {
        Refuse(out, slotIndex, {"the tutorial is not saved"}, false, true);
        return out;
    }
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
    // The capture is the world of this frame; what follows needs only the capture.
    save::SlotCapture capture = save::CaptureSlot();
    out.repairs = std::move(capture.repairs);
    if (background) {
        out.pending = true;
        PendingSave p;
        p.slot = slotIndex;
        p.quiet = quietWhenUnavailable;
        p.outcome = out;
        p.result = std::async(std::launch::async,
                              [world = std::move(capture.world), path = fs::path(file)] {
                                  return save::WriteSlotFile(world, path);
                              });
        Pending() = std::move(p);
        return out;
    }
    Report(out, slotIndex, save::WriteSlotFile(capture.world, file), quietWhenUnavailable);
    return out;
}

void RootInitializer::Update() {
    // A save written in the background is reported once it is done; in a replayed run
    // in the frame after it was taken, so its message shows at the same frame each time.
    FinishPendingSave(ReportSavesInNextFrame);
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
    FinishPendingSave(true);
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
    // Encoding and writing a large world takes longer than a frame: the world of this
    // frame is captured here and written on a worker while play goes on.
    SaveSlot(0, true, true);
}

void RootInitializer::Load(int slotIndex) {
    // A negative index is a new game: no file is ever read for it.
    if (TutorialMode || slotIndex < 0) return;
    // A slot still being written is read whole, never half-way.
    FinishPendingSave(true);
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
