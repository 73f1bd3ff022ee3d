// Rules of living beings: stored parameters with their defaults and limits, experience
// turning into levels and points, computed parameters, needs over time, blows, death,
// revival, looting a corpse and what a being offers in a trade.
#include "core/records/LifeObject.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/ObjectsLinks.hpp"
#include "objects/RPGMath.hpp"
#include "objects/TradeElement.hpp"

namespace QVTPC {

namespace {

// The player is known by record id alone; the bonuses and notifications below depend on this test.
bool IsPlayer(const BaseTPCGameObject& r) {
    return r.UniqID() == GlobalSettings::PlayerUniqID;
}

// The damage number shown to the player: the whole part, kept inside the integer range
// (a killing volume deals the largest float).
std::string DamageText(float damage) {
    // A blow of 12.7 reads "-12". The comparison is made in double, before the conversion, so a
    // value above the integer range becomes 2147483647.
    const double whole = std::trunc(static_cast<double>(damage));
    const long long shown = whole >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(whole);
    return "-" + std::to_string(shown);
}

}  // namespace

float LifeObject::ExpirenceForLevel(int level) {
    return RPGMath::GetExpirence(level);
}

int LifeObject::LevelForExpirence(float expirence) {
    return RPGMath::GetCurrentLevel(expirence);
}

// ---- stored parameters --------------------------------------------------------------

float LifeObject::DefaultOf(SpecifedParams type) {
    // These values are stored as they are, without ApplyLimits. Hunger therefore reads -100 until
    // its first change, which brings it to the lower limit of -10.
    switch (type) {
        case SpecifedParams::hunger:
            return -100.0f;
        case SpecifedParams::currentHealth:
            // Maximum health needs the level, which in turn creates the experience entry. That
            // chain ends there because experience has a constant default.
            return GetParametr(DependetParams::maxHealth);
        case SpecifedParams::expirence:
        case SpecifedParams::expPoints:
            return 0.0f;
        case SpecifedParams::strength:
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
    // Parameters come into being on first use, so code that dereferences TryGet must call this
    // first.
    if (_specifidParams.ContainsKey(type)) return;
    float def = DefaultOf(type);
    // The default may depend on other parameters that were added meanwhile.
    if (!_specifidParams.ContainsKey(type)) _specifidParams.Add(type, def);
}

void LifeObject::ApplyLimits(SpecifedParams type) {
    // The entry must already exist; AddToParametr ensures it before calling.
    float v = *_specifidParams.TryGet(type);
    float limited = v;
    switch (type) {
        case SpecifedParams::hunger:
            limited = std::clamp(v, -10.0f, 0.5f);
            break;
        case SpecifedParams::currentHealth:
            // A negative bonus could push the maximum below zero, and std::clamp needs an upper
            // bound no lower than the lower one. In that case the health becomes 0.
            limited = std::clamp(v, 0.0f, std::max(0.0f, GetParametr(DependetParams::maxHealth)));
            break;
        case SpecifedParams::energy:
            limited = std::clamp(v, 0.0f, std::max(0.0f, GetParametr(DependetParams::maxEnergy)));
            break;
        default:
            break;
    }
    // Written back only when a limit took effect. No event is raised here; the caller reports the
    // final value once.
    if (limited != v) _specifidParams.Set(type, limited);
}

float LifeObject::GetParametr(SpecifedParams type) {
    EnsureParam(type);
    float v = *_specifidParams.TryGet(type);
    // The player's modifications are added on reading and are not stored, so changing them takes
    // effect at once and leaves the saved strength and dexterity alone.
    if (IsPlayer(*this)) {
        if (type == SpecifedParams::strength) v += GlobalSettings::PlayerModifications.StrengthBonus;
        if (type == SpecifedParams::dexterity) v += GlobalSettings::PlayerModifications.DexterityBonus;
    }
    return v;
}

void LifeObject::SetParametr(SpecifedParams type, float value) {
    // The change is measured against the value as read. With a stored strength of 5 and a player
    // bonus of 2, setting 10 adds 3: 8 is stored and 10 is read. Setting the value already read
    // gives a delta of 0 and raises no event.
    AddToParametr(type, value - GetParametr(type));
}

void LifeObject::AddToParametr(SpecifedParams type, float delta) {
    // Runs at most twice: experience first, then the points it earned. Rising from level 2 to
    // level 4 turns delta into 2, which the second pass adds to expPoints. Without a level change
    // delta is 0 and the loop ends.
    while (delta != 0.0f) {
        EnsureParam(type);
        if (type != SpecifedParams::expirence) {
            _specifidParams.Set(type, *_specifidParams.TryGet(type) + delta);
            ApplyLimits(type);
            OnParamChanged(type);
            return;
        }
        // Must be read before the experience is stored, as the points come from the difference
        // between the two levels.
        const float before = GetParametr(DependetParams::level);
        // The multiplier scales losses as well as gains.
        if (IsPlayer(*this)) delta *= GlobalSettings::PlayerModifications.ExpirenceMultiplier;
        _specifidParams.Set(type, *_specifidParams.TryGet(type) + delta);
        // Each level gained is one point to spend, each level lost takes one away.
        delta = GetParametr(DependetParams::level) - before;
        type = SpecifedParams::expPoints;
    }
}

// ---- computed parameters ------------------------------------------------------------

float LifeObject::GetParametr(DependetParams type) {
    // The fight state decides which of the melee or shooting values stands behind each "current"
    // parameter.
    const bool shooting = _currentFightState == FightingStates::shoot;
    switch (type) {
        case DependetParams::defenceCurrent: {
            // The chosen defence already contains its own bonus; GetBonus(defenceCurrent) is a
            // separate amount added on top.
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
            // The cast drops any fraction that a bonus gives the level, since the health rule
            // takes whole levels.
            return RPGMath::GetMaxHealth(static_cast<int>(GetParametr(DependetParams::level))) +
                   GetBonus(type);
        case DependetParams::level: {
            EnsureParam(SpecifedParams::expirence);
            // Reads the stored experience directly. Level rests on nothing but that and the bonus,
            // which lets health, attack and the default values build on it without going round in
            // a circle.
            const float exp = *_specifidParams.TryGet(SpecifedParams::expirence);
            return static_cast<float>(RPGMath::GetCurrentLevel(exp)) + GetBonus(type);
        }
        case DependetParams::attackMeele:
            // The first level adds nothing: level 1 with strength 1 gives 1, level 5 with strength
            // 3 gives 7, both before the bonus.
            return GetParametr(DependetParams::level) - 1.0f + GetParametr(SpecifedParams::strength) +
                   GetBonus(type);
        case DependetParams::attackShoot:
            return GetParametr(DependetParams::level) - 1.0f + GetParametr(SpecifedParams::dexterity) +
                   GetBonus(type);
        case DependetParams::attackTime:
            return 1.0f + GetBonus(type);
        case DependetParams::attackDistMeele:
            return 1.5f + GetBonus(type);
        // This distance, like the maximum energy and speed below, is fixed: equipment bonuses do
        // not reach it.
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

// A plain being has no equipment, so its formulas run with a bonus of zero.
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

// Death is not a flag but a health of zero or less. The death events are sent from SetDamage, so
// lowering the health by another way makes this true without them.
bool LifeObject::IsDead() {
    return GetParametr(SpecifedParams::currentHealth) <= 0.0f;
}

bool LifeObject::IsFatalDamage(float damage) {
    // Foretells a blow with the same defence and minimum as SetDamage, changing nothing. Damage 12
    // against defence 5 is fatal at health 7. A running dialog and god mode are not considered.
    return std::max(MinDamage, damage - GetParametr(DependetParams::defenceCurrent)) >=
           GetParametr(SpecifedParams::currentHealth);
}

// ---- needs over time ----------------------------------------------------------------

void LifeObject::Update(float deltaTime) {
    // A body must not reach the healing below, which would lift its health above zero and so undo
    // its death.
    if (IsDead()) return;
    OnUpdate(deltaTime);
    const bool player = IsPlayer(*this);
    const bool noNeeds = player && GlobalSettings::PlayerModifications.DontNeedSleepAndEat;
    if (!noNeeds) AddToParametr(SpecifedParams::hunger, 0.01f * deltaTime);
    const float maxHealth = GetParametr(DependetParams::maxHealth);
    // Healing is a thousandth of the maximum per unit of time: 0.1 at a maximum of 100. Hunger and
    // energy change for other beings too, but only the player is worn down by them.
    float a = 0.001f * deltaTime * maxHealth;
    if (player &&
        (GetParametr(SpecifedParams::hunger) > 0.0f || GetParametr(SpecifedParams::energy) <= 0.0f)) {
        // Hunger and exhaustion wear the player down, but never below 30 % health.
        a = -0.5f * a;
        // At a maximum of 100 and a step of 1 the loss is 0.05, so a health of 30.04 stays as it
        // is. A health already below 30 neither falls nor heals while the need lasts.
        if (GetParametr(SpecifedParams::currentHealth) + a < 0.3f * maxHealth) a = 0.0f;
    }
    // Always applied, so a health above a lowered maximum is brought back under it.
    SetParametr(SpecifedParams::currentHealth,
                std::clamp(GetParametr(SpecifedParams::currentHealth) + a, 0.0f, std::max(0.0f, maxHealth)));
    if (!noNeeds) AddToParametr(SpecifedParams::energy, -0.1f * deltaTime);
}

// ---- blows, death, revival ------------------------------------------------------------

void LifeObject::SetDamage(DamageParameters& damage) {
    // These exits leave the damage as it came in. Past them the being is known to be alive, so the
    // death branch below runs only for the blow that kills.
    if (ObjectsLinks::Conversation().DialogInProgress() || GodMode || IsDead()) return;
    // A blow without a number would leave the health undefined for good.
    if (std::isnan(damage.CutDamage)) return;
    bool raisedToMinimum = false;
    // A blow of exactly zero skips defence and minimum and costs no health, yet its damage events
    // are still raised. Otherwise the result is written back into the parameter, where handlers
    // and the damage command read what was dealt.
    if (damage.CutDamage != 0.0f) {
        damage.CutDamage -= GetParametr(DependetParams::defenceCurrent);
        if (damage.CutDamage < MinDamage) {
            damage.CutDamage = MinDamage;
            raisedToMinimum = true;
        }
    }
    // A number appears only for a blow that got through the defence: 12 against 5 shows "-7" if
    // the minimum is not above 7. One lifted to the minimum stays silent, whatever its size.
    if (damage.CutDamage >= 1.0f && !raisedToMinimum) {
        auto& messages = ObjectsLinks::Messages();
        if (IsPlayer(*this))
            messages.ShowCenterNotification(DamageText(damage.CutDamage), CenterNotificationTypes::damage,
                                            false);
        if (damage.Source == GlobalSettings::PlayerUniqID)
            messages.ShowCenterNotification(DamageText(damage.CutDamage), CenterNotificationTypes::attack,
                                            false);
    }
    // Health falls before the events, so their handlers see the new value.
    AddToParametr(SpecifedParams::currentHealth, -damage.CutDamage);
    OnDamage(damage);
    GlobalOnDamage(damage);
    if (IsDead()) {
        // The reward follows the victim's level and needs a source that still exists and is not
        // the victim. Going through AddToParametr lets it raise the killer's level and, for the
        // player, apply the multiplier.
        if (auto* source = lookup::FindAs<LifeObject>(damage.Source); source && source != this) {
            const int level = static_cast<int>(GetParametr(DependetParams::level));
            source->AddToParametr(SpecifedParams::expirence, RPGMath::GetExpirenceReward(level));
        }
        OnDeathLife();
    }
}

void LifeObject::OnDeathLife() {
    // A trader who dies in the middle of a trade ends it: nothing on offer moves, and the
    // body is looted as a body from then on.
    if (_currentUserID >= 0 && _currentInteractionIo == InteractionType::tradeContainer) StopUse(_currentUserID);
    // The trade is closed by now, so handlers of either death event do not find it still running.
    OnDeath();
    GlobalOnDeath(*this);
}

void LifeObject::Resurrection() {
    if (!IsDead()) return;
    // Health returns before the events, so handlers meet a living being. Hunger goes to its lower
    // limit, the best fed state.
    SetParametr(SpecifedParams::currentHealth, GetParametr(DependetParams::maxHealth));
    SetParametr(SpecifedParams::hunger, -10.0f);
    OnResurrection();
    GlobalOnResurrection(*this);
}

// ---- looting and trade offers ---------------------------------------------------------

void LifeObject::StartUse(int userID) {
    // A living being ignores the call (and so never reports itself busy).
    if (!IsDead() || !CanBeUsed(userID)) return;
    // Set before the action starts, because the common StartActionByUser finds the user through
    // this id when it renews the options.
    _currentUserID = userID;
    if (auto* user = lookup::FindAs<HumanoidObject>(userID)) {
        user->SetAvalibleInteractionOptions(UniqID(), GenerateActionsForUser(userID));
        // Through the user, so its interaction is recorded (and saved) as looting.
        user->StartActionOnActiveObject(InteractionType::tradeContainer);
    }
}

void LifeObject::GeneratePosibleTradeElements() {
    ContainerObject::GeneratePosibleTradeElements();
    // The body's goods go straight to the selected list. Returning here also skips the filter
    // below, so items a living trader keeps back can be looted.
    if (IsDead()) {
        // A corpse offers everything at once.
        for (auto& e : _posibleTradeElements) _selectedTradeElements.push_back(e);
        _posibleTradeElements.clear();
        return;
    }
    std::erase_if(_posibleTradeElements, [](const std::shared_ptr<TradeElement>& e) {
        return e->TradeElType() == TradeElement::TradeElemTypes::takebleItem &&
               lookup::FindAs<NoTradebleObject>(e->Id()) != nullptr;
    });
}

}  // namespace QVTPC
