// Living beings: stored parameters with defaults and limits, experience and levels,
// computed parameters, needs over time, damage, death and the static events.
#include "core/records/LifeObject.hpp"

#include <algorithm>
#include <cmath>

#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Log.hpp"

namespace QVTPC {

Event<LifeObject&> LifeObject::GlobalOnDeath;
Event<LifeObject&> LifeObject::GlobalOnResurrection;
Event<DamageParameters&> LifeObject::GlobalOnDamage;

void LifeObject::ResetStaticEvents() {
    GlobalOnDeath.Clear();
    GlobalOnResurrection.Clear();
    GlobalOnDamage.Clear();
}

namespace {
constexpr int kMaxLevel = 40;
bool IsPlayer(const BaseTPCGameObject& r) {
    return r.UniqID() == GlobalSettings::PlayerUniqID;
}
}  // namespace

float LifeObject::ExpirenceForLevel(int level) {
    if (level < 1 || level > kMaxLevel) {
        engine::Debug::LogError("ErrorLevel = " + std::to_string(level));
        level = std::clamp(level, 1, kMaxLevel);
    }
    if (level == 1) return 0.0f;
    double e = 200.0;
    for (int l = 3; l <= level; ++l) e = std::min(2.0 * e, e + 50000.0);
    return static_cast<float>(e);
}

int LifeObject::LevelForExpirence(float expirence) {
    double exp = std::trunc(static_cast<double>(expirence));
    int level = 1;
    double e = 0.0;
    for (int l = 2; l <= kMaxLevel; ++l) {
        e = l == 2 ? 200.0 : std::min(2.0 * e, e + 50000.0);
        if (e <= exp)
            level = l;
        else
            break;
    }
    return level;
}

LifeObject::LifeObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot)
    : ContainerObject(uniqID, prefubID, pos, rot) {
    if (config)
        SetParametr(SpecifedParams::expirence, ExpirenceForLevel(static_cast<int>(config->paramBonus)));
}

LifeObject::LifeObject(ForDeserialize tag) : ContainerObject(tag) {}

const GameDataBase::Life* LifeObject::LifeDataBase() {
    if (!lifeDataBaseLooked || (!lifeDataBase && config)) {
        lifeDataBase = dynamic_cast<const GameDataBase::Life*>(config);
        lifeDataBaseLooked = true;
    }
    return lifeDataBase;
}

int LifeObject::GetVoiceIndex() {
    const auto* life = LifeDataBase();
    return life ? life->VoiceIndex : 0;
}

// ---- stored parameters --------------------------------------------------------------

float LifeObject::DefaultOf(SpecifedParams type) {
    switch (type) {
        case SpecifedParams::hunger:
            return -100.0f;
        case SpecifedParams::currentHealth:
            return GetParametr(DependetParams::maxHealth);
        case SpecifedParams::expirence:
            return 0.0f;
        case SpecifedParams::expPoints:
            return 0.0f;
        case SpecifedParams::strength:
            return 1.0f;
        case SpecifedParams::dexterity:
            return 1.0f;
        case SpecifedParams::height:
            return 1.8f;
        case SpecifedParams::energy:
            return GetParametr(DependetParams::maxEnergy);
    }
    return 0.0f;
}

void LifeObject::EnsureParam(SpecifedParams type) {
    if (_specifidParams.ContainsKey(type)) return;
    float def = DefaultOf(type);
    // The default may depend on other parameters that were added meanwhile.
    if (!_specifidParams.ContainsKey(type)) _specifidParams.Add(type, def);
}

void LifeObject::ApplyLimits(SpecifedParams type) {
    float v = *_specifidParams.TryGet(type);
    float limited = v;
    switch (type) {
        case SpecifedParams::hunger:
            limited = std::clamp(v, -10.0f, 0.5f);
            break;
        case SpecifedParams::currentHealth:
            limited = std::clamp(v, 0.0f, std::max(0.0f, GetParametr(DependetParams::maxHealth)));
            break;
        case SpecifedParams::energy:
            limited = std::clamp(v, 0.0f, std::max(0.0f, GetParametr(DependetParams::maxEnergy)));
            break;
        default:
            break;
    }
    if (limited != v) _specifidParams.Set(type, limited);
}

float LifeObject::GetParametr(SpecifedParams type) {
    EnsureParam(type);
    float v = *_specifidParams.TryGet(type);
    if (IsPlayer(*this)) {
        if (type == SpecifedParams::strength) v += GlobalSettings::PlayerModifications.StrengthBonus;
        if (type == SpecifedParams::dexterity) v += GlobalSettings::PlayerModifications.DexterityBonus;
    }
    return v;
}

void LifeObject::SetParametr(SpecifedParams type, float value) {
    AddToParametr(type, value - GetParametr(type));
}

void LifeObject::AddToParametr(SpecifedParams type, float delta) {
    while (delta != 0.0f) {
        EnsureParam(type);
        if (type != SpecifedParams::expirence) {
            _specifidParams.Set(type, *_specifidParams.TryGet(type) + delta);
            ApplyLimits(type);
            OnParamChanged(type);
            return;
        }
        float before = GetParametr(DependetParams::level);
        if (IsPlayer(*this)) delta *= GlobalSettings::PlayerModifications.ExpirenceMultiplier;
        _specifidParams.Set(type, *_specifidParams.TryGet(type) + delta);
        delta = GetParametr(DependetParams::level) - before;
        type = SpecifedParams::expPoints;
    }
}

// ---- computed parameters ------------------------------------------------------------

float LifeObject::GetParametr(DependetParams type) {
    const bool shooting = _currentFightState == FightingStates::shoot;
    switch (type) {
        case DependetParams::defenceCurrent: {
            float base = shooting ? GetParametr(DependetParams::defenceShoot)
                                  : GetParametr(DependetParams::defenceMelee);
            if (IsPlayer(*this))
                base += shooting ? GlobalSettings::PlayerModifications.DexterityBonus
                                 : GlobalSettings::PlayerModifications.DefenseBonus;
            return base + GetBonus(type);
        }
        case DependetParams::attackCurrent:
            return shooting ? GetParametr(DependetParams::attackShoot)
                            : GetParametr(DependetParams::attackMeele);
        case DependetParams::attackDistCurrent:
            return shooting ? GetParametr(DependetParams::attackDistShoot)
                            : GetParametr(DependetParams::attackDistMeele);
        case DependetParams::maxHealth:
            return 20.0f * GetParametr(DependetParams::level) + GetBonus(type);
        case DependetParams::level: {
            EnsureParam(SpecifedParams::expirence);
            float exp = *_specifidParams.TryGet(SpecifedParams::expirence);
            return static_cast<float>(LevelForExpirence(exp)) + GetBonus(type);
        }
        case DependetParams::attackMeele:
            return GetParametr(DependetParams::level) - 1.0f + GetParametr(SpecifedParams::strength) +
                   GetBonus(type);
        case DependetParams::attackShoot:
            return GetParametr(DependetParams::level) - 1.0f + GetParametr(SpecifedParams::dexterity) +
                   GetBonus(type);
        case DependetParams::attackTime:
            return 1.0f + GetBonus(type);
        case DependetParams::attackDistMeele:
            return 1.5f + GetBonus(type);
        case DependetParams::attackDistShoot:
            return 30.0f;
        case DependetParams::maxEnergy:
            return 100.0f;
        case DependetParams::maxMoveSpeed:
            return 7.0f;
        case DependetParams::defenceMelee:
        case DependetParams::defenceShoot:
        case DependetParams::rangeAttackSpeed:
            return GetBonus(type);
        case DependetParams::rangeAttackAccuracy:
            return 1.0f + GetBonus(type);
    }
    return 0.0f;
}

float LifeObject::GetBonus(DependetParams /*type*/) {
    return 0.0f;
}

bool LifeObject::HoldInHandMeleeWeapon() {
    return false;
}
bool LifeObject::IsShootAvalible() {
    return false;
}

void LifeObject::SetCurrentFightState(FightingStates state) {
    if (state == _currentFightState) return;
    _currentFightState = state;
    OnFightingStateChanged(state);
}

bool LifeObject::IsDead() {
    return GetParametr(SpecifedParams::currentHealth) <= 0.0f;
}

// ---- needs, damage, death -----------------------------------------------------------

void LifeObject::Update(float deltaTime) {
    if (IsDead()) return;
    OnUpdate(deltaTime);
    const bool player = IsPlayer(*this);
    const bool noNeeds = player && GlobalSettings::PlayerModifications.DontNeedSleepAndEat;
    if (!noNeeds) AddToParametr(SpecifedParams::hunger, 0.01f * deltaTime);
    float maxHealth = GetParametr(DependetParams::maxHealth);
    float a = 0.001f * deltaTime * maxHealth;
    float health = GetParametr(SpecifedParams::currentHealth);
    if (player &&
        (GetParametr(SpecifedParams::hunger) > 0.0f || GetParametr(SpecifedParams::energy) <= 0.0f)) {
        a = -0.5f * a;
        if (health + a < 0.3f * maxHealth) a = 0.0f;
    }
    if (a != 0.0f) AddToParametr(SpecifedParams::currentHealth, a);
    if (!noNeeds) AddToParametr(SpecifedParams::energy, -0.1f * deltaTime);
}

void LifeObject::SetDamage(DamageParameters& damage) {
    if (GodMode || IsDead()) return;
    if (damage.CutDamage != 0.0f) {
        damage.CutDamage -= GetParametr(DependetParams::defenceCurrent);
        if (damage.CutDamage < MinDamage) damage.CutDamage = MinDamage;
    }
    AddToParametr(SpecifedParams::currentHealth, -damage.CutDamage);
    OnDamage(damage);
    GlobalOnDamage(damage);
    if (IsDead()) {
        if (auto* source = lookup::FindAs<LifeObject>(damage.Source)) {
            float reward = 50.0f * GetParametr(DependetParams::level);
            source->AddToParametr(SpecifedParams::expirence, reward);
        }
        OnDeathLife();
    }
}

void LifeObject::OnDeathLife() {
    OnDeath();
    GlobalOnDeath(*this);
}

void LifeObject::StartUse(int userID) {
    if (!IsDead() || !CanBeUsed(userID)) return;
    _currentUserID = userID;
    if (auto* user = lookup::FindAs<HumanoidObject>(userID)) {
        user->SetAvalibleInteractionOptions(UniqID(), GenerateActionsForUser(userID));
        StartActionByUser(InteractionType::tradeContainer);
    }
}

void LifeObject::GeneratePosibleTradeElements() {
    ContainerObject::GeneratePosibleTradeElements();
}

}  // namespace QVTPC
