// The tutorial's timed steps, its lesson triggers and shown-only objects, the guide
// arrows and the two presentation effects.
#include "ui/Tutorial.hpp"

#include <algorithm>
#include <cmath>

#include "character/CameraController.hpp"
#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "character/UserController.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/Time.hpp"
#include "services/AnalyticController.hpp"
#include "simulation/ContentFields.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/SceneLoader.hpp"

using baseLogic::Localize;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using Sp = LifeObject::SpecifedParams;
using NT = CenterNotificationController::Types;

namespace {

// Before the root exists the answer is false, so callers treat that as ordinary play.
bool TutorialMode() {
    QVTPC::RootInitializer* root = QVTPC::RootInitializer::Inst();
    return root && root->TutorialMode;
}

// A scene object the content names by name or path from a root. Switched-off objects are
// found too: the objects a lesson switches on wait switched off until then.
engine::Node* FindNamed(const engine::Component& from, const std::string& name) {
    // An empty name gives null, which lets callers pass optional fields straight in. The
    // component's own subtree is tried first, so a nearby object wins over one of the same name
    // elsewhere in the scene.
    if (name.empty() || !from.node()) return nullptr;
    if (engine::Node* n = from.node()->FindChild(name)) return n;
    if (!from.scene()) return nullptr;
    const auto slash = name.find('/');
    // For "Yard/Gate/Arrow" the head is "Yard": only roots of that name are entered, and
    // "Gate/Arrow" is sought below them. With no slash the head is the whole name, and each root
    // and its descendants are tried in turn.
    const std::string head = name.substr(0, slash);
    for (const auto& root : from.scene()->roots()) {
        if (root->isDestroying()) continue;
        if (slash == std::string::npos) {
            if (root->name() == name) return root.get();
            if (engine::Node* n = root->FindChild(name)) return n;
        } else if (root->name() == head) {
            // A miss does not end the search, because another root may carry the same name.
            if (engine::Node* n = root->FindChild(name.substr(slash + 1))) return n;
        }
    }
    return nullptr;
}

std::vector<std::string> NameList(const nlohmann::json& config, const char* field) {
    std::vector<std::string> out;
    // An absent field is an empty list, while a field of the wrong type throws, so a mistake in
    // the content is not taken for "no names".
    if (!config.contains(field)) return out;
    const auto& v = config[field];
    if (!v.is_array()) throw std::invalid_argument(std::string("field \"") + field + "\" must be an array of names");
    for (const auto& e : v) {
        if (!e.is_string()) throw std::invalid_argument(std::string("field \"") + field + "\" must hold names");
        out.push_back(e.get<std::string>());
    }
    return out;
}

bool BoolField(const nlohmann::json& config, const char* field, bool def) {
    if (!config.contains(field)) return def;
    if (!config[field].is_boolean()) throw std::invalid_argument(std::string("field \"") + field + "\" must be true or false");
    return config[field].get<bool>();
}

// Walks all roots of the active scene on each call, so it suits rare events better than every
// frame. The pointers are borrowed from the nodes and must not be kept past their destruction.
template <typename T>
std::vector<T*> AllInScene() {
    std::vector<T*> out;
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (!scene) return out;
    for (const auto& root : scene->roots())
        for (T* t : root->template GetComponentsInChildren<T>(true)) out.push_back(t);
    return out;
}

void SetCollidersEnabled(engine::Node& n, bool on) {
    for (engine::Collider* c : n.GetComponents<engine::Collider>()) c->SetEnabled(on);
}

}  // namespace

// ---- analytics seam -------------------------------------------------------------------------

void TutorialAnalytics::OnSinglePerUserEvent(const std::string& name) {
    if (name.empty()) return;
    // Each send is noted here, repeats included. Holding an event to one per user is left to
    // AnalyticController.
    sent_.push_back(name);
    baseLogic::AnalyticController::OnSinglePerUserEvent(name);
}

// ---- TutorialController ---------------------------------------------------------------------

void TutorialController::Start() {
    // The latest controller to start becomes the instance. OnDestroy clears it only if it still
    // points to itself, so an older one going away does not erase its successor.
    inst_ = this;
    TutorialAnalytics::OnSinglePerUserEvent("TutorialStart");
    Invoke(1.0f, [this] { Strengthen(); });
}

// Retries every 0.1 s until record 0, the player, exists. The part below the check then runs once
// and starts the healing, the starting bonuses, the death count and the hints.
void TutorialController::Strengthen() {
    auto* player = TPCObjectsManager::GetAs<LifeObject>(0);
    // The player is made when the world starts; until it exists the step waits.
    if (!player) {
        Invoke(0.1f, [this] { Strengthen(); });
        return;
    }
    // Remembered so that OnDestroy can find the very record whose event was subscribed to.
    boundPlayer_ = player->UniqID();
    InvokeRepeating(HealPeriod, HealPeriod, [] {
        // The dead are not healed back to life: dying is the player's lesson too.
        if (auto* p = TPCObjectsManager::GetAs<LifeObject>(0); p && !p->IsDead())
            p->SetParametr(Sp::currentHealth, p->GetParametr(LifeObject::DependetParams::maxHealth));
    });
    player->AddToParametr(Sp::expirence, StartExperience);
    player->AddToParametr(Sp::dexterity, StartDexterity);
    player->AddToParametr(Sp::strength, StartStrength);
    // Maximum health is read after experience, dexterity and strength are raised, so whatever they
    // add to it is included.
    player->AddToParametr(Sp::currentHealth, player->GetParametr(LifeObject::DependetParams::maxHealth));
    // The callback holds `this` and stays until OnDestroy. Each death raises the count and sends
    // the event name again.
    deathToken_ = player->OnDeath.Subscribe([this] {
        ++deaths_;
        TutorialAnalytics::OnSinglePerUserEvent("TutorialDeath");
    });
    strengthened_ = true;
    Invoke(3.0f, [this] { Hint(1); });
}

void TutorialController::Hint(int number) {
    // The number makes the key, so 2 reads "tutorialNotification_02". Each hint schedules the next
    // 3 s later: they appear 3, 6 and 9 s after Strengthen succeeds.
    CenterNotificationController::Show(Localize("tutorialNotification_0" + std::to_string(number)), NT::tutorial,
                                       false);
    hintsShown_ = number;
    if (number < 3) {
        Invoke(3.0f, [this, number] { Hint(number + 1); });
        return;
    }
    // Reached only with the third hint. A player who leaves before it does not get the completed
    // mark from here.
    engine::PlayerPrefs::SetInt(kCompletedPref, 1);
}

void TutorialController::OnDestroy() {
    if (deathToken_) {
        // If the player's record has gone, its event went with it, and only the token has to be
        // cleared.
        if (auto* p = TPCObjectsManager::GetAs<LifeObject>(boundPlayer_)) p->OnDeath.Unsubscribe(deathToken_);
        deathToken_ = 0;
    }
    if (inst_ == this) inst_ = nullptr;
}

// ---- TutorialElements -----------------------------------------------------------------------

void TutorialElements::Configure(const nlohmann::json& config) {
    QVTPC::CheckKnownFields(config, "TutorialElements", {"ShowedTutorialObject", "HidedTutorialObject"});
    ShowedTutorialObject = NameList(config, "ShowedTutorialObject");
    HidedTutorialObject = NameList(config, "HidedTutorialObject");
}

void TutorialElements::Start() {
    Apply();
}

void TutorialElements::OnEnable() {
    Apply();
}

// Start and OnEnable both come here. States are set outright, not toggled, so a repeat gives the
// same result. Names that are not found are passed over, and a name in both lists ends as the
// second loop sets it.
void TutorialElements::Apply() {
    const bool tutorial = TutorialMode();
    for (const auto& name : ShowedTutorialObject)
        if (engine::Node* n = FindNamed(*this, name)) n->SetActive(tutorial);
    for (const auto& name : HidedTutorialObject)
        if (engine::Node* n = FindNamed(*this, name)) n->SetActive(!tutorial);
}

// ---- TutorialTrigger ------------------------------------------------------------------------

void TutorialTrigger::Configure(const nlohmann::json& config) {
    QVTPC::CheckKnownFields(config, "TutorialTrigger",
                            {"TextMessage", "AnalyticEvent", "ExitFromTutorial", "ObjectToActivate", "ObjectToDeactivate"});
    TextMessage = QVTPC::StringField(config, "TextMessage");
    AnalyticEvent = QVTPC::StringField(config, "AnalyticEvent");
    ExitFromTutorial = BoolField(config, "ExitFromTutorial", false);
    ObjectToActivate = QVTPC::StringField(config, "ObjectToActivate");
    ObjectToDeactivate = QVTPC::StringField(config, "ObjectToDeactivate");
}

void TutorialTrigger::OnTriggerEnter(engine::Collider& other) {
    // A trigger fires once in its life. The flag holds even if its colliders are switched on again
    // later.
    if (fired_ || !other.node()) return;
    // Only the body that the player's input drives.
    if (!other.node()->GetComponentInParent<QVTPC::UserController>()) return;
    // Set before any object is switched, so an entry caused by those switches cannot run the
    // lesson twice.
    fired_ = true;
    SetCollidersEnabled(*node(), false);
    // Activation comes first, so an object named in both fields ends switched off.
    if (engine::Node* n = FindNamed(*this, ObjectToActivate)) n->SetActive(true);
    if (engine::Node* n = FindNamed(*this, ObjectToDeactivate)) n->SetActive(false);
    // Only the leaving is delayed. The message, the event and the step below still run at once,
    // which gives the player ExitDelay seconds to read the message.
    if (ExitFromTutorial)
        Invoke(ExitDelay, [] {
            TutorialAnalytics::OnSinglePerUserEvent("TutorialExit");
            baseLogic::sceneLoading::SceneLoader::LoadScene(GameUI::kMenuScene, GameUI::kLoadDelay);
        });
    if (!TextMessage.empty()) CenterNotificationController::Show(Localize(TextMessage), NT::tutorial, false);
    if (!AnalyticEvent.empty()) TutorialAnalytics::OnSinglePerUserEvent(AnalyticEvent);
    // The lesson of this volume, if any, starts now (after its hint, which says what to do).
    if (TutorialStep* step = node()->GetComponent<TutorialStep>()) step->Begin();
}

std::vector<TutorialTrigger*> TutorialTrigger::All() {
    return AllInScene<TutorialTrigger>();
}

// ---- TutorialStep -----------------------------------------------------------------------------

namespace {

struct TaskName {
    TutorialStep::Tasks task;
    const char* name;
};
// Read both ways: TaskName turns a task into its name, and Configure turns the content's name into
// a task. A task left out here would have an empty name and could not be configured.
constexpr TaskName kTaskNames[] = {
    {TutorialStep::Tasks::enter, "enter"},         {TutorialStep::Tasks::camera, "camera"},
    {TutorialStep::Tasks::take, "take"},           {TutorialStep::Tasks::inventory, "inventory"},
    {TutorialStep::Tasks::openChest, "openChest"}, {TutorialStep::Tasks::block, "block"},
    {TutorialStep::Tasks::dodge, "dodge"},         {TutorialStep::Tasks::hit, "hit"},
    {TutorialStep::Tasks::kill, "kill"},           {TutorialStep::Tasks::shoot, "shoot"},
    {TutorialStep::Tasks::sleep, "sleep"},
};

// A record made from `prefub`; any record when `prefub` is negative.
bool OfTemplate(int id, int prefub) {
    const QVTPC::BaseTPCGameObject* r = TPCObjectsManager::Get(id);
    // An id with no record fails even for a negative `prefub`, so "any" still means something that
    // exists.
    return r && (prefub < 0 || r->PrefubId() == prefub);
}

// Also true when no record of that template exists, so a foe whose record has been removed counts
// as beaten.
bool NoneAlive(int prefub) {
    for (LifeObject* l : TPCObjectsManager::GetAll<LifeObject>(true))
        if (l->PrefubId() == prefub && !l->IsDead()) return false;
    return true;
}

GameUI::ScreenTypes ShownScreen() {
    GameUI* ui = GameUI::Inst();
    return ui ? ui->CurrentScreen() : GameUI::ScreenTypes::none;
}

// Gives -1 when the inventory screen is not open. Done also reads a negative id on an open screen
// as the player's own inventory without loot.
int LootShown() {
    GameUI* ui = GameUI::Inst();
    return ui && ui->CurrentScreen() == GameUI::ScreenTypes::inventory ? ui->inventory().lootId() : -1;
}

}  // namespace

std::string_view TutorialStep::TaskName(Tasks t) {
    for (const auto& n : kTaskNames)
        if (n.task == t) return n.name;
    return "";
}

std::string_view TutorialStep::StateName(States s) {
    switch (s) {
        case States::waiting: return "waiting";
        case States::current: return "current";
        case States::done: return "done";
    }
    return "";
}

void TutorialStep::Configure(const nlohmann::json& config) {
    QVTPC::CheckKnownFields(config, "TutorialStep", {"Task", "Target", "Count", "Next", "Arrow"});
    const std::string task = QVTPC::StringField(config, "Task", "enter");
    bool known = false;
    for (const auto& n : kTaskNames)
        if (task == n.name) {
            Task = n.task;
            known = true;
        }
    // A misspelt task stops here instead of quietly becoming "enter", which would complete at the
    // first touch.
    if (!known) throw std::invalid_argument("TutorialStep: unknown task \"" + task + "\"");
    Target = QVTPC::IntField(config, "Target", -1);
    Count = QVTPC::IntField(config, "Count", 1);
    // Progress starts at 0 and is compared with >=, so a Count of 0 would complete the counted
    // tasks the moment they began.
    if (Count < 1) throw std::invalid_argument("TutorialStep: \"Count\" is 1 or more");
    Next = QVTPC::StringField(config, "Next");
    Arrow = QVTPC::StringField(config, "Arrow");
}

// These checks only log. A lesson without its next one or its arrow still runs, since Complete
// tests both for null.
void TutorialStep::Start() {
    // Only a lesson volume starts a lesson.
    if (!node()->GetComponent<TutorialTrigger>())
        engine::Debug::LogError("TutorialStep \"" + node()->path() + "\": no TutorialTrigger on its node; it never starts");
    if (!Next.empty() && !NextNode())
        engine::Debug::LogError("TutorialStep \"" + node()->path() + "\": no next lesson \"" + Next + "\"");
    if (!Arrow.empty() && !ArrowNode())
        engine::Debug::LogError("TutorialStep \"" + node()->path() + "\": no guide arrow \"" + Arrow + "\"");
}

engine::Node* TutorialStep::ArrowNode() const { return FindNamed(*this, Arrow); }
engine::Node* TutorialStep::NextNode() const { return FindNamed(*this, Next); }

void TutorialStep::Begin() {
    // A step goes from waiting to current to done and never back, so a second Begin cannot
    // subscribe twice or reset progress.
    if (state_ != States::waiting) return;
    state_ = States::current;
    // The way here is found: every guide arrow that led here goes.
    for (TutorialStep* other : All())
        if (other != this)
            if (engine::Node* a = other->ArrowNode()) a->SetActive(false);
    progress_ = 0;
    // Sampled now, so turns made before the lesson do not count in the first Update.
    lastYaw_ = QVTPC::CameraController::_yWorldAxis;
    // Only tasks that are known from an event subscribe. The others are read from the world by
    // Done. The handlers just mark progress, and the next Update completes the step, so no handler
    // unsubscribes itself while its event is being raised.
    switch (Task) {
        case Tasks::hit:
        case Tasks::shoot:
            // Only the kind of blow the lesson teaches counts: a sword cut is no shot.
            damageToken_ = LifeObject::GlobalOnDamage.Subscribe([this](QVTPC::DamageParameters& d) {
                // Source 0 is the player. Blows by others, and blows on targets of another
                // template, are ignored.
                if (d.Source != 0 || !OfTemplate(d.Target, Target)) return;
                // For hit only melee blows pass (true against true), and for shoot only the rest
                // (false against false).
                if (d.MeleeWeaponAttack != (Task == Tasks::hit)) return;
                // Counts blows, not the damage they do: a Count of 3 needs three of them.
                progress_ += 1;
            });
            break;
        case Tasks::block:
            blockToken_ = QVTPC::AttackJob::GlobalOnBlocked.Subscribe([this](LifeObject& attacker, LifeObject& defender) {
                if (defender.UniqID() == 0 && OfTemplate(attacker.UniqID(), Target)) blocked_ = true;
            });
            break;
        case Tasks::dodge:
            actionToken_ = QVTPC::CharContrActions::GlobalOnCharAction.Subscribe(
                [this](QVTPC::CharContrActions& actions, QVTPC::CCSingleActions a) {
                    if (QVTPC::IsDodge(a) && actions.Params() && actions.Params()->UniqID() == 0) dodged_ = true;
                });
            break;
        default:
            break;
    }
    // The goal may be met already, as with "enter" or an item the player carries, and then the
    // step completes within this call.
    if (Done()) Complete();
}

// Changes nothing, so it can be asked every frame. It combines what the handlers marked with the
// present state of the world.
bool TutorialStep::Done() {
    auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    switch (Task) {
        case Tasks::enter: return true;
        // Here Count is in degrees: 90 asks for a quarter turn in total, and turns left and right
        // add up.
        case Tasks::camera: return progress_ >= static_cast<float>(Count);
        case Tasks::take:
            // One matching item is enough, and one picked up before the lesson counts too. Count
            // is not read for this task.
            if (!player) return false;
            for (int id : player->Inventory())
                if (OfTemplate(id, Target)) return true;
            return false;
        case Tasks::inventory: return ShownScreen() == GameUI::ScreenTypes::inventory && LootShown() < 0;
        case Tasks::openChest: {
            const int loot = LootShown();
            // The loot must be a container but not a LifeObject, so searching a body does not pass
            // for opening a chest.
            return loot >= 0 && TPCObjectsManager::GetAs<QVTPC::ContainerObject>(loot) &&
                   !TPCObjectsManager::GetAs<LifeObject>(loot) && OfTemplate(loot, Target);
        }
        // A foe the player has already struck down cannot teach the lesson any more: the
        // course goes on rather than leave the player stuck.
        case Tasks::block: return blocked_ || (Target >= 0 && NoneAlive(Target));
        // The way out through NoneAlive needs a set Target. With -1 only a real dodge completes
        // the step.
        case Tasks::dodge: return dodged_ || (Target >= 0 && NoneAlive(Target));
        case Tasks::hit:
        case Tasks::shoot: return progress_ >= static_cast<float>(Count);
        case Tasks::kill: return NoneAlive(Target);
        case Tasks::sleep: {
            // A negative id means the player is using nothing. The bed must also be in use for
            // sleep, so another interaction with the same object does not count.
            if (!player || player->CurrentInterObject() < 0) return false;
            return TPCObjectsManager::GetAs<QVTPC::BedRepairIntrObj>(player->CurrentInterObject()) &&
                   OfTemplate(player->CurrentInterObject(), Target) &&
                   QVTPC::BedRepairIntrObj::IsSleepInteraction(player->CurrentInterInteractionHum());
        }
    }
    return false;
}

void TutorialStep::Update() {
    if (state_ != States::current) return;
    if (Task == Tasks::camera) {
        // Degrees the camera turned since the last frame, whichever way.
        const float yaw = QVTPC::CameraController::_yWorldAxis;
        // The remainder takes the short way round: from 350 to 10 the raw difference is -340,
        // which becomes 20 and not 340.
        const float turned = std::fabs(std::remainder(yaw - lastYaw_, 360.0f));
        // A NaN added here would stay in the sum and keep the comparison in Done false for good.
        // Skipping it loses only the frames around the bad value.
        if (std::isfinite(turned)) progress_ += turned;
        lastYaw_ = yaw;
    }
    if (Done()) Complete();
}

// The step is marked done and unsubscribed first. Then the next lesson is switched on, and the
// arrow is shown even if there is no next lesson, keeping the rotation it has.
void TutorialStep::Complete() {
    if (state_ == States::done) return;
    state_ = States::done;
    Unsubscribe();
    engine::Node* next = NextNode();
    if (next) next->SetActive(true);
    if (engine::Node* arrow = ArrowNode()) {
        arrow->SetActive(true);
        // Turned (about the vertical only) toward the next lesson's volume.
        if (next) {
            engine::Vector3 to = next->position() - arrow->position();
            to.y = 0;
            // The limit is on the squared length, so it stands for 0.001 units. Closer than that
            // there is no usable direction, and the arrow keeps its rotation.
            if (to.sqrMagnitude() > 1e-6f) arrow->SetRotation(engine::Quaternion::LookRotation(to.normalized()));
        }
    }
}

// A token of 0 means no subscription. Zeroing them lets Complete and OnDestroy both call this
// without dropping anything twice. The handlers hold `this`, so none may outlive the step.
void TutorialStep::Unsubscribe() {
    if (damageToken_) LifeObject::GlobalOnDamage.Unsubscribe(damageToken_);
    if (blockToken_) QVTPC::AttackJob::GlobalOnBlocked.Unsubscribe(blockToken_);
    if (actionToken_) QVTPC::CharContrActions::GlobalOnCharAction.Unsubscribe(actionToken_);
    damageToken_ = blockToken_ = actionToken_ = 0;
}

void TutorialStep::OnDestroy() { Unsubscribe(); }

std::vector<TutorialStep*> TutorialStep::All() { return AllInScene<TutorialStep>(); }

// ---- MiniTutorArrow ---------------------------------------------------------------------------

std::string_view MiniTutorArrow::StateName(MiniTutorStates s) {
    switch (s) {
        case MiniTutorStates::inActive: return "inActive";
        case MiniTutorStates::Active: return "Active";
        case MiniTutorStates::Completed: return "Completed";
    }
    return "";
}

void MiniTutorArrow::Configure(const nlohmann::json& config) {
    QVTPC::CheckKnownFields(config, "MiniTutorArrow", {"Id", "NotificationKey", "Parent", "Arrow"});
    // The id forms the preference key, so arrows that share an id, including those left at 0, also
    // share their saved progress.
    Id = QVTPC::IntField(config, "Id", 0);
    NotificationKey = QVTPC::StringField(config, "NotificationKey");
    ParentName = QVTPC::StringField(config, "Parent");
    ArrowName = QVTPC::StringField(config, "Arrow");
}

void MiniTutorArrow::Awake() {
    // Sought only below this node, unlike the parent, which may be anywhere in the scene. Without
    // it the volume still works, with nothing to show.
    arrow_ = ArrowName.empty() ? nullptr : node()->FindChild(ArrowName);
    if (!ArrowName.empty() && !arrow_)
        engine::Debug::LogError("MiniTutorArrow \"" + node()->path() + "\": no arrow \"" + ArrowName + "\"");
}

void MiniTutorArrow::Start() {
    if (!ParentName.empty()) {
        engine::Node* n = FindNamed(*this, ParentName);
        MiniTutorArrow* p = n ? n->GetComponent<MiniTutorArrow>() : nullptr;
        if (!p)
            engine::Debug::LogError("MiniTutorArrow \"" + node()->path() + "\": no parent arrow \"" + ParentName + "\"");
        // If the named parent is not found, an arrow not yet reached stays inactive: ApplyState
        // waives the wait only when the name is empty.
        parent_ = p;
    }
    ApplyState();
}

// The stored value is read on first use and then kept in `state`. SetState writes the enum's own
// number, so 1 and 2 here must agree with the enum.
MiniTutorStates MiniTutorArrow::GetState() {
    if (!state) {
        const int stored = engine::PlayerPrefs::GetInt(PrefKey(Id), 0);
        // A value no build writes reads as not reached yet.
        state = stored == 1 ? MiniTutorStates::Active : stored == 2 ? MiniTutorStates::Completed : MiniTutorStates::inActive;
    }
    return *state;
}

// Memory and preferences are updated before ApplyState, which reads the state back through
// GetState.
void MiniTutorArrow::SetState(MiniTutorStates s) {
    state = s;
    engine::PlayerPrefs::SetInt(PrefKey(Id), static_cast<int>(s));
    ApplyState();
}

void MiniTutorArrow::ApplyState() {
    const MiniTutorStates s = GetState();
    if (s == MiniTutorStates::inActive) {
        if (ParentName.empty()) {
            SetState(MiniTutorStates::Active);
            // SetState has already run ApplyState for Active. Going on with the old `s` would
            // switch the colliders and the arrow off again.
            return;
        }
        // ApplyState can run several times while the arrow waits, and the flag keeps it to one
        // timer.
        if (!checking_) {
            checking_ = true;
            InvokeRepeating(1.0f, 1.0f, [this] {
                MiniTutorArrow* p = parent_.get();
                // The state may have been set elsewhere while waiting. The timer then stops and
                // leaves that state alone.
                if (GetState() != MiniTutorStates::inActive) {
                    CancelInvoke();
                    checking_ = false;
                    return;
                }
                // The parent is polled once a second, so in a chain the next arrow appears up to a
                // second after the one before it is completed.
                if (p && p->GetState() == MiniTutorStates::Completed) {
                    CancelInvoke();
                    checking_ = false;
                    SetState(MiniTutorStates::Active);
                }
            });
        }
    }
    // While the arrow waits for its parent this is false, so it is hidden and its volume cannot be
    // entered.
    const bool active = s == MiniTutorStates::Active;
    SetCollidersEnabled(*node(), active);
    if (arrow_) arrow_->SetActive(active);
}

void MiniTutorArrow::OnTriggerEnter(engine::Collider& other) {
    if (GetState() != MiniTutorStates::Active || !other.node()) return;
    // Only the player completes an arrow; anybody else walks through it.
    auto* cc = other.node()->GetComponentInParent<QVTPC::CharacterController>();
    if (!cc || !cc->Params() || cc->Params()->UniqID() != 0) return;
    // Completing goes through ApplyState, which switches off the colliders and the arrow, so the
    // notification below is shown once.
    SetState(MiniTutorStates::Completed);
    if (!NotificationKey.empty()) CenterNotificationController::Show(Localize(NotificationKey), NT::tutorial, true);
}

std::vector<MiniTutorArrow*> MiniTutorArrow::All() {
    return AllInScene<MiniTutorArrow>();
}

// ---- ScaleLoopAnim ----------------------------------------------------------------------------

void ScaleLoopAnim::OnEnable() {
    // The scale at enabling is the base for every pulse. OnDisable puts it back, because otherwise
    // switching off in mid-pulse would make the enlarged size the next base.
    base_ = node()->localScale();
    untilNext_ = Period;
    pulsesLeft_ = 0;
    SetScale(1);
}

void ScaleLoopAnim::OnDisable() {
    pulsesLeft_ = 0;
    SetScale(1);
}

void ScaleLoopAnim::Update() {
    // Unscaled time keeps the pulses going while the game's time is slowed or stopped.
    Step(engine::Time::unscaledDeltaTime());
}

void ScaleLoopAnim::Step(float dt) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    untilNext_ -= dt;
    if (untilNext_ <= 0) {
        // Adding the period keeps the overshoot: with a Period of 5, -0.02 becomes 4.98, so the
        // rhythm does not drift.
        untilNext_ += Period;
        pulsesLeft_ = 2;
        timer_ = -0.5f;
    }
    if (pulsesLeft_ <= 0) return;
    // The timer runs from -0.5 to 0.5 at 6 per second, so a pulse takes about 1/6 s and the pair
    // about 1/3 s.
    timer_ += 6.0f * dt;
    if (timer_ >= 0.5f) {
        SetScale(1);
        timer_ = -0.5f;
        --pulsesLeft_;
        return;
    }
    // A triangle wave: 1 at both ends, 1.175 at -0.25 and a peak of 1.35 at 0.
    SetScale(1 + 0.7f * (0.5f - std::fabs(timer_)));
}

void ScaleLoopAnim::SetScale(float s) {
    scale_ = s;
    // Always taken from base_, not from the present scale, so pulses do not build on each other.
    if (node()) node()->SetLocalScale(base_ * s);
}

// ---- HideAnFadeOnEnableUIEffect -------------------------------------------------------------

void HideAnFadeOnEnableUIEffect::OnEnable() {
    // Each enabling starts over from fully transparent, wherever the last run stopped.
    graphic_.color = {1, 1, 1, 0};
    wait_ = delay;
    step_ = Step::waitIn;
}

void HideAnFadeOnEnableUIEffect::Update(float dt) {
    // A zero step is allowed and leaves the waits and the alpha as they are. Negative and
    // non-finite steps are dropped.
    if (!(dt >= 0) || !std::isfinite(dt)) return;
    float& a = graphic_.color.a;
    graphic_.color.r = graphic_.color.g = graphic_.color.b = 1;
    switch (step_) {
        case Step::waitIn:
            if ((wait_ -= dt) <= 0) step_ = Step::fadeIn;
            break;
        case Step::fadeIn:
            // Alpha changes by 1 per second, so each fade lasts a second and the whole effect
            // about delay + 1 + duration + 1 seconds. A step moves on by at most one phase, and
            // time left over is not carried into the next.
            a = std::min(1.0f, a + dt);
            if (a >= 1) {
                step_ = Step::hold;
                wait_ = duration;
            }
            break;
        case Step::hold:
            if ((wait_ -= dt) <= 0) step_ = Step::fadeOut;
            break;
        case Step::fadeOut:
            a -= dt;
            if (a <= 0) {
                // Clamped so that a long last frame does not leave the alpha negative.
                a = 0;
                step_ = Step::done;
            }
            break;
        case Step::done:
            break;
    }
}

// ---- registration -----------------------------------------------------------------------------

namespace {
template <typename T>
void Add(const char* name) {
    // The check lets registration be called more than once without registering a name again.
    if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
}
}  // namespace

// Ties each component type to the name it is registered under. Renaming a class does not change
// its string, and changing a string breaks whatever looks the component up by it.
void RegisterTutorialComponents() {
    Add<TutorialController>("TutorialController");
    Add<TutorialElements>("TutorialElements");
    Add<TutorialTrigger>("TutorialTrigger");
    Add<TutorialStep>("TutorialStep");
    Add<MiniTutorArrow>("MiniTutorArrow");
    Add<ScaleLoopAnim>("ScaleLoopAnim");
}
