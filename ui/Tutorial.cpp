// The tutorial's timed steps, its lesson triggers and shown-only objects, the guide
// arrows and the two presentation effects.
#include "ui/Tutorial.hpp"

#include <algorithm>
#include <cmath>

#include "character/CharacterController.hpp"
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
#include "ui/Notifications.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/SceneLoader.hpp"

using baseLogic::Localize;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using Sp = LifeObject::SpecifedParams;
using NT = CenterNotificationController::Types;

namespace {

bool TutorialMode() {
    QVTPC::RootInitializer* root = QVTPC::RootInitializer::Inst();
    return root && root->TutorialMode;
}

engine::Node* FindNamed(const engine::Component& from, const std::string& name) {
    if (name.empty() || !from.node()) return nullptr;
    if (engine::Node* n = from.node()->FindChild(name)) return n;
    return from.scene() ? from.scene()->Find(name) : nullptr;
}

std::vector<std::string> NameList(const nlohmann::json& config, const char* field) {
    std::vector<std::string> out;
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
    sent_.push_back(name);
    baseLogic::AnalyticController::OnSinglePerUserEvent(name);
}

// ---- TutorialController ---------------------------------------------------------------------

void TutorialController::Start() {
    inst_ = this;
    TutorialAnalytics::OnSinglePerUserEvent("TutorialStart");
    Invoke(1.0f, [this] { Strengthen(); });
}

void TutorialController::Strengthen() {
    auto* player = TPCObjectsManager::GetAs<LifeObject>(0);
    // The player is made when the world starts; until it exists the step waits.
    if (!player) {
        Invoke(0.1f, [this] { Strengthen(); });
        return;
    }
    boundPlayer_ = player->UniqID();
    InvokeRepeating(HealPeriod, HealPeriod, [] {
        // The dead are not healed back to life: dying is the player's lesson too.
        if (auto* p = TPCObjectsManager::GetAs<LifeObject>(0); p && !p->IsDead())
            p->SetParametr(Sp::currentHealth, p->GetParametr(LifeObject::DependetParams::maxHealth));
    });
    player->AddToParametr(Sp::expirence, StartExperience);
    player->AddToParametr(Sp::dexterity, StartDexterity);
    player->AddToParametr(Sp::strength, StartStrength);
    player->AddToParametr(Sp::currentHealth, player->GetParametr(LifeObject::DependetParams::maxHealth));
    deathToken_ = player->OnDeath.Subscribe([this] {
        ++deaths_;
        TutorialAnalytics::OnSinglePerUserEvent("TutorialDeath");
    });
    strengthened_ = true;
    Invoke(3.0f, [this] { Hint(1); });
}

void TutorialController::Hint(int number) {
    CenterNotificationController::Show(Localize("tutorialNotification_0" + std::to_string(number)), NT::tutorial,
                                       false);
    hintsShown_ = number;
    if (number < 3) {
        Invoke(3.0f, [this, number] { Hint(number + 1); });
        return;
    }
    engine::PlayerPrefs::SetInt(kCompletedPref, 1);
}

void TutorialController::OnDestroy() {
    if (deathToken_) {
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
    if (fired_ || !other.node()) return;
    // Only the body that the player's input drives.
    if (!other.node()->GetComponentInParent<QVTPC::UserController>()) return;
    fired_ = true;
    SetCollidersEnabled(*node(), false);
    if (engine::Node* n = FindNamed(*this, ObjectToActivate)) n->SetActive(true);
    if (engine::Node* n = FindNamed(*this, ObjectToDeactivate)) n->SetActive(false);
    if (ExitFromTutorial)
        Invoke(ExitDelay, [] {
            TutorialAnalytics::OnSinglePerUserEvent("TutorialExit");
            baseLogic::sceneLoading::SceneLoader::LoadScene(GameUI::kMenuScene, GameUI::kLoadDelay);
        });
    if (!TextMessage.empty()) CenterNotificationController::Show(Localize(TextMessage), NT::tutorial, false);
    if (!AnalyticEvent.empty()) TutorialAnalytics::OnSinglePerUserEvent(AnalyticEvent);
}

std::vector<TutorialTrigger*> TutorialTrigger::All() {
    return AllInScene<TutorialTrigger>();
}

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
    Id = QVTPC::IntField(config, "Id", 0);
    NotificationKey = QVTPC::StringField(config, "NotificationKey");
    ParentName = QVTPC::StringField(config, "Parent");
    ArrowName = QVTPC::StringField(config, "Arrow");
}

void MiniTutorArrow::Awake() {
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
        parent_ = p;
    }
    ApplyState();
}

MiniTutorStates MiniTutorArrow::GetState() {
    if (!state) {
        const int stored = engine::PlayerPrefs::GetInt(PrefKey(Id), 0);
        // A value no build writes reads as not reached yet.
        state = stored == 1 ? MiniTutorStates::Active : stored == 2 ? MiniTutorStates::Completed : MiniTutorStates::inActive;
    }
    return *state;
}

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
            return;
        }
        if (!checking_) {
            checking_ = true;
            InvokeRepeating(1.0f, 1.0f, [this] {
                MiniTutorArrow* p = parent_.get();
                if (GetState() != MiniTutorStates::inActive) {
                    CancelInvoke();
                    checking_ = false;
                    return;
                }
                if (p && p->GetState() == MiniTutorStates::Completed) {
                    CancelInvoke();
                    checking_ = false;
                    SetState(MiniTutorStates::Active);
                }
            });
        }
    }
    const bool active = s == MiniTutorStates::Active;
    SetCollidersEnabled(*node(), active);
    if (arrow_) arrow_->SetActive(active);
}

void MiniTutorArrow::OnTriggerEnter(engine::Collider& other) {
    if (GetState() != MiniTutorStates::Active || !other.node()) return;
    // Only the player completes an arrow; anybody else walks through it.
    auto* cc = other.node()->GetComponentInParent<QVTPC::CharacterController>();
    if (!cc || !cc->Params() || cc->Params()->UniqID() != 0) return;
    SetState(MiniTutorStates::Completed);
    if (!NotificationKey.empty()) CenterNotificationController::Show(Localize(NotificationKey), NT::tutorial, true);
}

std::vector<MiniTutorArrow*> MiniTutorArrow::All() {
    return AllInScene<MiniTutorArrow>();
}

// ---- ScaleLoopAnim ----------------------------------------------------------------------------

void ScaleLoopAnim::OnEnable() {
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
    Step(engine::Time::unscaledDeltaTime());
}

void ScaleLoopAnim::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    untilNext_ -= dt;
    if (untilNext_ <= 0) {
        untilNext_ += Period;
        pulsesLeft_ = 2;
        timer_ = -0.5f;
    }
    if (pulsesLeft_ <= 0) return;
    timer_ += 6.0f * dt;
    if (timer_ >= 0.5f) {
        SetScale(1);
        timer_ = -0.5f;
        --pulsesLeft_;
        return;
    }
    SetScale(1 + 0.7f * (0.5f - std::fabs(timer_)));
}

void ScaleLoopAnim::SetScale(float s) {
    scale_ = s;
    if (node()) node()->SetLocalScale(base_ * s);
}

// ---- HideAnFadeOnEnableUIEffect -------------------------------------------------------------

void HideAnFadeOnEnableUIEffect::OnEnable() {
    graphic_.color = {1, 1, 1, 0};
    wait_ = delay;
    step_ = Step::waitIn;
}

void HideAnFadeOnEnableUIEffect::Update(float dt) {
    if (!(dt >= 0) || !std::isfinite(dt)) return;
    float& a = graphic_.color.a;
    graphic_.color.r = graphic_.color.g = graphic_.color.b = 1;
    switch (step_) {
        case Step::waitIn:
            if ((wait_ -= dt) <= 0) step_ = Step::fadeIn;
            break;
        case Step::fadeIn:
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
    if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
}
}  // namespace

void RegisterTutorialComponents() {
    Add<TutorialController>("TutorialController");
    Add<TutorialElements>("TutorialElements");
    Add<TutorialTrigger>("TutorialTrigger");
    Add<MiniTutorArrow>("MiniTutorArrow");
    Add<ScaleLoopAnim>("ScaleLoopAnim");
}
