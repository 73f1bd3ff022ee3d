// Level-up analytics.
#include "services/LevelUpAnalityc.hpp"

#include <cmath>
#include <string>

#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "services/AnalyticController.hpp"

namespace baseLogic {

using Dp = QVTPC::enums::DependetParams;

// Turns rises of the player's level into named analytics events. Update binds once to object 0 and
// notes its level, the subscription compares later changes with the last level seen, and Unbind
// drops the record so that Update can bind again.
LevelUpAnalityc::~LevelUpAnalityc() {
    Unbind();
}

void LevelUpAnalityc::Update() {
    if (_initedLifeObject) return;
    auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::LifeObject>(0);
    if (!player) return;
    _initedLifeObject = player;
    // The level at binding is the baseline: a player bound at level 7 sends nothing until 8.
    _prevLevel = player->GetParametr(Dp::level);
    token_ = player->OnParamChanged.Subscribe([this](QVTPC::enums::SpecifedParams) { OnParamChanged(); });
}

void LevelUpAnalityc::Unbind() {
    // The record may be gone with its world: only a live player is unsubscribed from.
    if (_initedLifeObject && QVTPC::TPCObjectsManager::Get(0) == _initedLifeObject)
        _initedLifeObject->OnParamChanged.Unsubscribe(token_);
    _initedLifeObject = nullptr;
    token_ = 0;
}

void LevelUpAnalityc::OnParamChanged() {
    if (!_initedLifeObject) return;
    const float level = _initedLifeObject->GetParametr(Dp::level);
    // A jump from 3 to 5 in one change sends only levelUpTo5. Infinity would pass the comparison,
    // and casting it to an integer is undefined.
    if (level > _prevLevel && std::isfinite(level))
        AnalyticController::OnSinglePerUserEvent("levelUpTo" + std::to_string(static_cast<long long>(level)));
    _prevLevel = level;
}

}  // namespace baseLogic
