// Headless world scene, fixed-step loop and the line command channel.
#include "simulation/HeadlessGame.hpp"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include <sys/stat.h>

#include "character/CharacterController.hpp"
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
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "simulation/Invoker.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "simulation/SimulationComponents.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"
#include "simulation/WorldTrigger.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The game screen and the player's body as seen by the save conditions while no
// screen layer or character controller runs: always in play, on the ground, idle.
struct HeadlessStandIns : ISaveScreens, IPlayerCharacterState {
    int CurrentScreenType() const override { return kScreenGameController; }
    bool ActionsInProcess() const override { return false; }
    bool OnGround() const override { return ObjectsHandlers::Get(0) != nullptr; }
};
HeadlessStandIns standIns;

int ToInt(const std::string& s, const char* what) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        throw CommandError(std::string("bad ") + what + " \"" + s + "\"");
    return v;
}

float ToFloat(const std::string& s, const char* what) {
    try {
        std::size_t used = 0;
        float v = std::stof(s, &used);
        if (used != s.size() || !std::isfinite(v)) throw std::invalid_argument(s);
        return v;
    } catch (const std::exception&) {
        throw CommandError(std::string("bad ") + what + " \"" + s + "\"");
    }
}

void Arity(const std::vector<std::string>& a, std::size_t min, std::size_t max, const char* usage) {
    if (a.size() - 1 < min || a.size() - 1 > max) throw CommandError(std::string("usage: ") + usage);
}

template <typename T>
T& Record(const std::string& idText, const char* what) {
    int id = ToInt(idText, "identity");
    BaseTPCGameObject* r = TPCObjectsManager::Get(id);
    if (!r) throw CommandError("no record " + std::to_string(id));
    auto* t = dynamic_cast<T*>(r);
    if (!t) throw CommandError("record " + std::to_string(id) + " is not " + what);
    return *t;
}

json DumpRecord(const BaseTPCGameObject& r) {
    save::StoredWorld w;
    w.records.emplace_back(save::CaptureRecord(r));
    json doc = json::parse(save::DumpJson(w));
    if (doc.contains("records") && doc["records"].is_array() && !doc["records"].empty())
        return doc["records"][0];
    return doc;
}

// What identifies the file now on disk: an atomic write replaces it with a new file, so
// a save that wrote nothing leaves both the same.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_ino,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

json Clock() {
    auto now = GameGlobalTimer::CurrentData();
    return {{"clock", now.ToString()}, {"ticks", now.Ticks()}};
}

}  // namespace

HeadlessGame::HeadlessGame(std::string sceneName, std::uint64_t seed)
    : sceneName_(std::move(sceneName)), seed_(seed) {
    engine::RegisterPhysicsComponents();
    engine::RegisterRenderComponents();
    RegisterSimulationComponents();
    RegisterRootComponents();
    CharacterViewFactory::InstallDefaults();
    CharacterController::InstallViewStep();
}

HeadlessGame::~HeadlessGame() {
    StopWorld();
}

void HeadlessGame::StopWorld() {
    // The proximity thread must not outlive the world it reads.
    TPCObjectsManager::StopCalculator();
    loop_.reset();
    if (scene_) {
        if (engine::SceneManager::GetActiveScene() == scene_.get())
            engine::SceneManager::SetActiveScene(nullptr);
        scene_.reset();
    }
    if (SaveConditions::screens == &standIns) SaveConditions::screens = nullptr;
    if (SaveConditions::playerCharacter == &standIns) SaveConditions::playerCharacter = nullptr;
}

void HeadlessGame::StartWorld(int slot) {
    StopWorld();
    engine::Time::Reset();
    engine::Random::InitState(seed_);
    TPCObjectsManager::Reset();
    ObjectsHandlers::RemoveAll();
    Invoker::Reset();
    GameGlobalTimer::Reset();
    TPCObjectsPreHandler::SynchronousProximity = true;
    RootInitializer::CurrentSaveIndex = slot;
    if (!SaveConditions::screens) SaveConditions::screens = &standIns;
    if (!SaveConditions::playerCharacter) SaveConditions::playerCharacter = &standIns;

    // A scene that fails to load leaves no half-built world behind.
    try {
        // The world's static geometry goes first so that records made by the initialisation
        // points land on the ground and spawn points find the navigation mesh.
        json doc = engine::Resources::LoadJson(sceneName_);
        engine::json::JsonPlace place(sceneName_);
        const auto& nodes = engine::json::RequireArray(doc, "nodes", place);
        scene_ =
            std::make_unique<engine::Scene>(engine::json::Optional<std::string>(doc, "name", "World", place));
        engine::SceneManager::SetActiveScene(scene_.get());
        engine::PhysicsWorld::Of(*scene_);
        loop_ = std::make_unique<engine::GameLoop>(*scene_);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            scene_->Instantiate(nodes[i], nullptr, place / "nodes" / i);
        engine::NavMesh::Of(*scene_).BuildFromScene(*scene_);
        startClock_ = GameGlobalTimer::CurrentData().Ticks();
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
    for (long long i = 0; i < frames; ++i) loop_->RunFrame(kFrame);
}

std::vector<std::string> HeadlessGame::SaveRefusals() {
    std::vector<std::string> why;
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    if (!player) return {"there is no player"};
    if (!SaveConditions::screens) why.push_back("no game screen");
    if (!SaveConditions::playerCharacter || !ObjectsHandlers::Get(0))
        why.push_back("the player has no character");
    if (player->IsDead()) why.push_back("the player is dead");
    if (player->CurrentFightState() != LifeObject::FightingStates::none)
        why.push_back("the player is fighting");
    if (player->CurrentInterObject() >= 0) why.push_back("the player is using an object");
    if (SaveConditions::dialogs &&
        (SaveConditions::dialogs->DialogInProgress() || SaveConditions::dialogs->TalkingNow()))
        why.push_back("a dialog is in progress");
    if (SaveConditions::isSaveBlocked && SaveConditions::isSaveBlocked()) why.push_back("no-save area");
    if (RootInitializer* root = RootInitializer::Inst(); root && root->TutorialMode)
        why.push_back("the tutorial is not saved");
    if (why.empty() && !RootInitializer::IsSaveAvailable()) why.push_back("saving is not available now");
    return why;
}

json HeadlessGame::Execute(std::string_view line) {
    std::vector<std::string> args;
    std::istringstream words{std::string(line)};
    for (std::string w; words >> w;) args.push_back(w);
    if (args.empty()) return json::object();
    try {
        return Dispatch(args);
    } catch (const CommandError& e) {
        return {{"error", e.what()}};
    } catch (const std::exception& e) {
        return {{"error", args[0] + ": " + e.what()}};
    }
}

json HeadlessGame::Dispatch(const std::vector<std::string>& a) {
    const std::string& cmd = a[0];
    auto needWorld = [&] {
        if (!started()) throw CommandError("no world: start one with new-game or load");
    };
    if (cmd == "new-game") {
        Arity(a, 0, 0, "new-game");
        StartWorld(-1);
        return {{"ok", true}, {"records", TPCObjectsManager::Count()}};
    }
    if (cmd == "load") {
        Arity(a, 1, 1, "load SLOT");
        int slot = ToInt(a[1], "slot");
        if (slot < 0 || slot > RootInitializer::SaveSlotsCount()) throw CommandError("no slot " + a[1]);
        if (!RootInitializer::IsSlotSaved(slot)) throw CommandError("slot " + a[1] + " has no save");
        StartWorld(slot);
        return {{"ok", true},
                {"records", TPCObjectsManager::Count()},
                {"loadedClock", WorldDateTime(startClock_).ToString()},
                {"loadedTicks", startClock_}};
    }
    if (cmd == "save") {
        Arity(a, 1, 2, "save SLOT [force]");
        needWorld();
        int slot = ToInt(a[1], "slot");
        if (slot < 0 || slot > RootInitializer::SaveSlotsCount()) throw CommandError("no slot " + a[1]);
        bool force = a.size() == 3;
        if (force && a[2] != "force") throw CommandError("usage: save SLOT [force]");
        const std::string file = RootInitializer::FullFileNameVersion(slot);
        const FileStamp before = StampOf(file);
        if (!force) {
            auto why = SaveRefusals();
            if (!why.empty()) return {{"saved", false}, {"reasons", why}};
            RootInitializer::Save(slot);
        } else {
            auto bytes = save::SaveRegistry();
            if (!engine::File::WriteAtomic(file, std::span<const std::uint8_t>(bytes)))
                throw CommandError("could not write slot " + a[1]);
        }
        // An older save of the slot must not pass for this one.
        const FileStamp after = StampOf(file);
        bool written = after.exists && !(after == before);
        json out = {{"saved", written}, {"file", file}};
        if (!written) out["reasons"] = {"the world could not be written"};
        return out;
    }
    if (cmd == "run") {
        Arity(a, 1, 1, "run SECONDS");
        needWorld();
        float s = ToFloat(a[1], "seconds");
        if (s < 0 || s > kMaxRunSeconds) throw CommandError("bad seconds \"" + a[1] + "\"");
        Run(s);
        json out = Clock();
        out["time"] = engine::Time::timeAsDouble();
        return out;
    }
    if (cmd == "clock") {
        Arity(a, 0, 0, "clock");
        return Clock();
    }
    needWorld();
    if (cmd == "spawn") {
        Arity(a, 4, 5, "spawn TEMPLATE X Y Z [YAW]");
        int templ = ToInt(a[1], "template");
        const auto* data = GameDataBase::Get(templ);
        if (!data) throw CommandError("no template " + a[1]);
        engine::Vector3 p{ToFloat(a[2], "x"), ToFloat(a[3], "y"), ToFloat(a[4], "z")};
        float yaw = a.size() == 6 ? ToFloat(a[5], "yaw") : 0.0f;
        BaseTPCGameObject* r = data->GenerateNew(p, engine::Quaternion::Euler(0, yaw, 0));
        if (!r) throw CommandError("template " + a[1] + " makes no record");
        return {{"id", r->UniqID()}};
    }
    if (cmd == "take") {
        Arity(a, 2, 2, "take USER ITEM");
        auto& user = Record<HumanoidObject>(a[1], "a humanoid");
        auto& item = Record<TakebleObject>(a[2], "an item");
        // Lying items are picked up; carried ones only from a container that is not a living
        // being (a chest) or from a dead body (looting).
        if (item.TakedBy() >= 0) {
            auto* holder = TPCObjectsManager::GetAs<ContainerObject>(item.TakedBy());
            auto* life = dynamic_cast<LifeObject*>(holder);
            if (holder == &user || (life && !life->IsDead()))
                throw CommandError("item " + a[2] + " is carried by " + std::to_string(item.TakedBy()));
        }
        item.StartUse(user.UniqID());
        return {{"taken", item.TakedBy() == user.UniqID() || !TPCObjectsManager::Get(item.UniqID())}};
    }
    if (cmd == "equip") {
        Arity(a, 2, 2, "equip USER ITEM");
        auto& user = Record<HumanoidObject>(a[1], "a humanoid");
        auto& item = Record<EquipebleObject>(a[2], "equipment");
        return {{"equipped", user.TryEquip(item)}};
    }
    if (cmd == "use") {
        Arity(a, 2, 2, "use USER OBJECT");
        auto& user = Record<HumanoidObject>(a[1], "a humanoid");
        auto& obj = Record<InteractiveObject>(a[2], "an interactive object");
        if (!obj.CanBeUsed(user.UniqID())) return {{"used", false}};
        obj.StartUse(user.UniqID());
        json options = json::array();
        for (const auto& o : user.AvalibleInterAction()) options.push_back(std::string(EnumName(o.Type())));
        return {{"used", true}, {"options", options}};
    }
    if (cmd == "interact") {
        Arity(a, 2, 2, "interact USER INTERACTION");
        auto& user = Record<HumanoidObject>(a[1], "a humanoid");
        auto type = ParseEnum<enums::InteractionType>(a[2]);
        if (!type) throw CommandError("no interaction \"" + a[2] + "\"");
        if (user.CurrentInterObject() < 0) throw CommandError("humanoid " + a[1] + " is using nothing");
        user.StartActionOnActiveObject(*type);
        return {{"ok", true},
                {"object", user.CurrentInterObject()},
                {"interaction", std::string(EnumName(user.CurrentInterInteractionHum()))}};
    }
    if (cmd == "set" || cmd == "get") {
        Arity(a, cmd == "set" ? 3 : 2, cmd == "set" ? 3 : 2,
              cmd == "set" ? "set PARAM ID VALUE" : "get PARAM ID");
        auto& life = Record<LifeObject>(a[2], "a living being");
        if (auto sp = ParseEnum<enums::SpecifedParams>(a[1])) {
            if (cmd == "set") life.SetParametr(*sp, ToFloat(a[3], "value"));
            return {{"param", a[1]}, {"id", life.UniqID()}, {"value", life.GetParametr(*sp)}};
        }
        if (auto dp = ParseEnum<enums::DependetParams>(a[1])) {
            if (cmd == "set") throw CommandError("parameter " + a[1] + " is computed and cannot be set");
            return {{"param", a[1]}, {"id", life.UniqID()}, {"value", life.GetParametr(*dp)}};
        }
        throw CommandError("no parameter \"" + a[1] + "\"");
    }
    if (cmd == "damage") {
        Arity(a, 2, 3, "damage ID AMOUNT [SOURCE]");
        auto& life = Record<LifeObject>(a[1], "a living being");
        float amount = ToFloat(a[2], "amount");
        // A blow never heals.
        if (amount < 0) throw CommandError("bad amount \"" + a[2] + "\"");
        int source = -1;
        if (a.size() == 4) source = Record<LifeObject>(a[3], "a living being").UniqID();
        DamageParameters d(source, life.UniqID(), amount);
        life.SetDamage(d);
        return {{"id", life.UniqID()},
                {"dealt", d.CutDamage},
                {"health", life.GetParametr(enums::SpecifedParams::currentHealth)},
                {"dead", life.IsDead()}};
    }
    if (cmd == "remove") {
        Arity(a, 1, 1, "remove ID");
        auto& r = Record<BaseTPCGameObject>(a[1], "a record");
        if (r.UniqID() == 0) throw CommandError("the player cannot be removed");
        int id = r.UniqID();
        TPCObjectsManager::Remove(id);
        return {{"removed", id}};
    }
    if (cmd == "dump") {
        Arity(a, 1, 1, "dump ID");
        return DumpRecord(Record<BaseTPCGameObject>(a[1], "a record"));
    }
    if (cmd == "list") {
        Arity(a, 0, 1, "list [CLASS]");
        std::optional<save::RecordClass> cls;
        if (a.size() == 2) {
            for (int c = 0; c < save::kRecordClassCount && !cls; ++c) {
                auto rc = static_cast<save::RecordClass>(c);
                if (save::ShortName(rc) == a[1] || save::StreamName(rc) == a[1]) cls = rc;
            }
            if (!cls) throw CommandError("no record class \"" + a[1] + "\"");
        }
        json out = json::array();
        for (int id : TPCObjectsManager::GetAll()) {
            BaseTPCGameObject* r = TPCObjectsManager::Get(id);
            if (cls && !save::IsA(save::CaptureRecord(*r).cls, *cls)) continue;
            out.push_back(DumpRecord(*r));
        }
        return {{"records", out}};
    }
    throw CommandError("unknown command \"" + cmd + "\"");
}

int HeadlessGame::RunScript(std::istream& in, std::ostream& out) {
    int errors = 0;
    for (std::string line; std::getline(in, line);) {
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        json answer = Execute(line);
        if (answer.contains("error")) ++errors;
        out << answer.dump() << "\n" << std::flush;
    }
    return errors;
}

}  // namespace QVTPC
