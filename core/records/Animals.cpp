// Animals: home position kept across saves, template bonuses, meat on death.
#include "core/records/Animals.hpp"

#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"

namespace QVTPC {

// Gives animals a home position that starts at the spawn point, and bonuses read from their
// template. While the game runs `_homePosition` is the value in use; the three separate floats
// carry it through a save, filled before writing and copied back after loading.
Animals::Animals(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot)
    : LifeObject(uniqID, prefubID, pos, rot), _homePosition(pos) {}

Animals::Animals(ForDeserialize tag) : LifeObject(tag) {}

void Animals::InitAfterDeserialize() {
    ContainerObject::InitAfterDeserialize();
    _homePosition = {_homePosX, _homePosY, _homePosZ};
}

void Animals::InitBeforeSerialize() {
    LifeObject::InitBeforeSerialize();
    _homePosX = _homePosition.x;
    _homePosY = _homePosition.y;
    _homePosZ = _homePosition.z;
}

void Animals::Update(float deltaTime) {
    LifeObject::Update(deltaTime);
}

const GameDataBase::Animals* Animals::AnimalConfig() const {
    // Null when there is no template or it is of another kind; `GetBonus` then answers 0.
    return dynamic_cast<const GameDataBase::Animals*>(config);
}

float Animals::GetBonus(DependetParams type) {
    const auto* a = AnimalConfig();
    if (!a) return 0.0f;
    switch (type) {
        case DependetParams::defenceCurrent:
            return a->DefenseBonus;
        case DependetParams::attackTime:
            return a->AttackTimeBonus;
        case DependetParams::attackDistMeele:
            return a->AttackMeleeDistBonus;
        default:
            return 0.0f;
    }
}

void AllEatAnimalObj::OnDeathLife() {
    LifeObject::OnDeathLife();
    auto foods = GameDataBase::GetAll<GameDataBase::Food>(false);
    // The meat is the second food template in the list, so its order matters, and with fewer than
    // two foods the animal leaves none.
    if (foods.size() < 2) return;
    BaseTPCGameObject* meat = foods[1]->GenerateNew(Position(), Rotation());
    if (auto* item = dynamic_cast<TakebleObject*>(meat)) item->StartUse(UniqID());
}

bool ArmoredMonsterObject::HoldInHandMeleeWeapon() {
    return CurrentFightState() == FightingStates::melee;
}

}  // namespace QVTPC
