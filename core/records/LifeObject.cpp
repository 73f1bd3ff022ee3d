// Living beings: construction, the cached life template and the static events. The
// rules of the parameters, needs, blows, death and revival live in objects/LifeObject.cpp.
#include "core/records/LifeObject.hpp"

#include <algorithm>
#include <cmath>

#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Log.hpp"

namespace QVTPC {

// Sets up living records and gives them typed access to their template. A record built from a
// prefab seeds its experience from the template's paramBonus taken as a level, while the
// deserializing constructor sets none. LifeDataBase casts the template and keeps the result, and
// GetVoiceIndex reads through it, with 0 as the fallback.
Event<LifeObject&> LifeObject::GlobalOnDeath;
Event<LifeObject&> LifeObject::GlobalOnResurrection;
Event<DamageParameters&> LifeObject::GlobalOnDamage;

void LifeObject::ResetStaticEvents() {
    GlobalOnDeath.Clear();
    GlobalOnResurrection.Clear();
    GlobalOnDamage.Clear();
}

LifeObject::LifeObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot)
    : ContainerObject(uniqID, prefubID, pos, rot) {
    if (config)
        SetParametr(SpecifedParams::expirence, ExpirenceForLevel(static_cast<int>(config->paramBonus)));
}

LifeObject::LifeObject(ForDeserialize tag) : ContainerObject(tag) {}

const GameDataBase::Life* LifeObject::LifeDataBase() {
    // A null result is kept only while config is null: a template that arrives after the first
    // call is still picked up, and a found one is not cast again.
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

}  // namespace QVTPC
