// Templates making world records of their kind through the registry.
#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"

namespace QVTPC {

// Turns a database template into a new world record by passing its `id` and the wanted pose to the
// `TPCObjectsManager` factory for its kind. The base version makes nothing, so a template kind
// that does not override it yields nullptr. Living beings are created from a heading, items and
// interactive objects from the full rotation, and a house volume from its `id` alone. A character
// takes further steps, as it may also be given armour made through the same `GenerateNew` path.
BaseTPCGameObject* GameDataBase::DataForRPGObject::GenerateNew(const engine::Vector3&,
                                                               const engine::Quaternion&) const {
    return nullptr;
}

namespace {
// Living beings keep only their heading.
float Yaw(const engine::Quaternion& rot) {
    return rot.eulerAngles().y;
}
}  // namespace

BaseTPCGameObject* GameDataBase::Characters::GenerateNew(const engine::Vector3& pos,
                                                         const engine::Quaternion& rot) const {
    HumanoidObject* person = TPCObjectsManager::CreatNewHuman(pos, Yaw(rot), id);
    // Zero is a usable clothing identity; only negative values mean the person stays undressed. A
    // failed creation is handed back as nullptr, so callers must test the result.
    if (!person || Cloth < 0) return person;
    // Taken like any item (a person never puts armour on by itself), then worn.
    const auto* armour = dynamic_cast<const Weapons*>(GameDataBase::Get(Cloth));
    // A `Cloth` identity that is not a `Weapons` template, or a result that cannot be equipped,
    // leaves `item` null and the person is returned without armour.
    auto* item = armour ? dynamic_cast<EquipebleObject*>(armour->GenerateNew(pos, rot)) : nullptr;
    if (!item) return person;
    item->StartUse(person->UniqID());
    // The outcome of equipping is not checked: the person is returned either way.
    person->TryEquip(*item);
    return person;
}

BaseTPCGameObject* GameDataBase::Animals::GenerateNew(const engine::Vector3& pos,
                                                      const engine::Quaternion& rot) const {
    return TPCObjectsManager::CreatNewAnimal(pos, Yaw(rot), id);
}

BaseTPCGameObject* GameDataBase::ArmoredMonsters::GenerateNew(const engine::Vector3& pos,
                                                              const engine::Quaternion& rot) const {
    return TPCObjectsManager::CreatNewArmoredMonster(pos, Yaw(rot), id);
}

BaseTPCGameObject* GameDataBase::Weapons::GenerateNew(const engine::Vector3& pos,
                                                      const engine::Quaternion& rot) const {
    return TPCObjectsManager::CreatNewWeapon(pos, rot, id);
}

BaseTPCGameObject* GameDataBase::Food::GenerateNew(const engine::Vector3& pos,
                                                   const engine::Quaternion& rot) const {
    return TPCObjectsManager::CreatNewFood(pos, rot, id);
}

BaseTPCGameObject* GameDataBase::Collecteble::GenerateNew(const engine::Vector3& pos,
                                                          const engine::Quaternion& rot) const {
    // Kind and amount of the pile both come from the template, not from the caller.
    return TPCObjectsManager::CreatNewCollectebleObj(pos, rot, type, Count, id);
}

BaseTPCGameObject* GameDataBase::Interectebel::GenerateNew(const engine::Vector3& pos,
                                                           const engine::Quaternion& rot) const {
    return TPCObjectsManager::CreatNewInteractObject(InterObjectTypeOfObj, pos, rot, id);
}

BaseTPCGameObject* GameDataBase::NoTradeble::GenerateNew(const engine::Vector3& pos,
                                                         const engine::Quaternion& rot) const {
    return TPCObjectsManager::CreatNewNoTradeble(pos, rot, id);
}

BaseTPCGameObject* GameDataBase::HouseVolume::GenerateNew(const engine::Vector3&,
                                                          const engine::Quaternion&) const {
    return TPCObjectsManager::CreatNewHouseVolume(id);
}

}  // namespace QVTPC
