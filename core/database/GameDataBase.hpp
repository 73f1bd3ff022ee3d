// The read-only catalogue of everything the world can contain: the templates of people,
// animals, armoured monsters, weapons, food, goods piles, beds and chests, untradeable
// items and house volumes, plus quests, comics, story messages, voices, shared sounds,
// materials and images. Loaded once from the content resource "GameDataBase". A
// template's identity comes from its place: template j of list i is i * 1000 + j, so
// the order of each list is part of the save format. World records point at their
// template by that identity; templates make new records of their kind (`GenerateNew`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/RecordEnums.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class BaseTPCGameObject;
class HumAIKnowelegeBase;
class LifeObject;

class GameDataBase {
  public:
    static constexpr std::string_view kResourceName = "GameDataBase";
    static constexpr int kListCount = 9;
    static constexpr int kIdsPerList = 1000;

    // A scene template: either the name of a content resource holding a node tree, or
    // a node tree written inline in the catalogue. Resources are read on first use.
    class PrefabRef {
      public:
        PrefabRef() = default;
        static PrefabRef FromResource(std::string name);
        static PrefabRef FromTree(nlohmann::json tree);

        bool empty() const { return resource_.empty() && !tree_; }
        const std::string& resource() const { return resource_; }
        // The node tree, or nullptr when there is none or the resource cannot be read
        // (reported once in the log).
        const nlohmann::json* Get() const;

      private:
        std::string resource_;
        mutable std::shared_ptr<const nlohmann::json> tree_;
        mutable bool failed_ = false;
    };

    struct PhysicsMaterialData {
        float dynamicFriction = 0.0f;
        float staticFriction = 0.0f;
        float bounciness = 0.0f;
    };

    // ---- template classes --------------------------------------------------------

    class ObjectData {
      public:
        virtual ~ObjectData() = default;
        int id = 0;
        std::string name;
        std::string description;
        std::string icon;
        PrefabRef prefub;
    };

    class DataForRPGObject : public ObjectData {
      public:
        int basePrice = 1;
        float paramBonus = 1.0f;
        float VisibilityMultiplier = 1.0f;

        // The scene object shared by every record of this kind, or nullptr.
        virtual const nlohmann::json* GetBasePrefub() const { return nullptr; }
        // Makes and registers a new world record of this template; nullptr for kinds
        // that cannot be made.
        virtual BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                               const engine::Quaternion& rot) const;
        virtual std::string GetPrefubDescription() const { return " id=" + std::to_string(id); }
    };

    class Life : public DataForRPGObject {
      public:
        int VoiceIndex = 0;
        float Dexterity = 0.0f;
        float Strength = 0.0f;
        float DefenseBonus = 0.0f;
        // Name of the faction asset (resolved by the AI).
        std::string FractionConfig;
    };

    class Characters : public Life {
      public:
        // The armour (a weapon template of the armour kind) a person of this kind wears
        // from the moment it is made: a real item, carried and equipped, so it is saved,
        // looted from the body and never sold by its wearer. -1: none.
        int Cloth = -1;
        // Makes the person and dresses it in its `Cloth`.
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class Animals : public Life {
      public:
        float AttackMeleeDistBonus = 0.0f;
        float AttackTimeBonus = 0.0f;
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class ArmoredMonsters : public Animals {
      public:
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    struct ParamRequirement {
        enums::SpecifedParams Param = enums::SpecifedParams::hunger;
        int Value = 0;
    };

    class Weapons : public DataForRPGObject {
      public:
        enums::WeaponTypes type = enums::WeaponTypes::oneHandMelee;
        std::vector<ParamRequirement> ParamRequirements;
        const nlohmann::json* GetBasePrefub() const override;
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class Food : public DataForRPGObject {
      public:
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class Collecteble : public DataForRPGObject {
      public:
        enums::CollectebleTypes type = enums::CollectebleTypes::golds;
        int Count = 10;
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class Interectebel : public DataForRPGObject {
      public:
        enums::InterObjectTypes InterObjectTypeOfObj = enums::InterObjectTypes::bed;
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class NoTradeble : public DataForRPGObject {
      public:
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    class HouseVolume : public DataForRPGObject {
      public:
        BaseTPCGameObject* GenerateNew(const engine::Vector3& pos,
                                       const engine::Quaternion& rot) const override;
    };

    struct BaseWeaponPrefub {
        enums::WeaponTypes Type = enums::WeaponTypes::oneHandMelee;
        PrefabRef Prefub;
    };

    class QuestData {
      public:
        struct QuestsCondition {
            std::vector<int> quests;
        };
        std::string name;
        bool startOnWorldInit = false;
        std::string description;
        std::string icon;
        std::vector<QuestsCondition> autoCompletConditions;

        // Completes, in quest order and in one pass, every quest of `memory` whose
        // automatic conditions hold.
        static void RecalcQuestes(HumAIKnowelegeBase& memory);
    };

    class BaseVoiceForLife {
      public:
        struct SingleVoice {
            // A `CCSingleActions` value of the action queue.
            std::int32_t ActionType = 0;
            std::vector<std::string> Clip;
        };
        std::vector<SingleVoice> Prases;

        // A clip of the first entry for the action that has clips, chosen uniformly at
        // random; nullptr when none fits.
        const std::string* GetPhrase(std::int32_t actionType) const;
    };

    struct BaseSoundEffects {
        std::vector<std::string> bowShoot;
        std::vector<std::string> crosbowShoot;
        std::vector<std::string> attackMeleeWeapon;
        std::vector<std::string> waterSplash;
        std::vector<std::string> landing;
    };

    // A big story message (header and text are localisation keys).
    struct BigMessageData {
        std::string Header;
        std::string Message;
        std::string Sprite;
    };

    // ---- the catalogue ------------------------------------------------------------

    // The loaded catalogue, never null: an empty one when the resource is missing; a
    // malformed resource throws a ContentError on every use until it is mended.
    static GameDataBase* Instance();
    static const DataForRPGObject* Get(int id);
    static std::vector<const DataForRPGObject*> GetAll();
    template <typename T>
    static std::vector<const T*> GetAll(bool includeInheritos);
    static std::vector<const DataForRPGObject*> GetAll(const std::type_info& type);
    static std::vector<const Characters*> Chars();
    static const std::vector<QuestData>* Questes();
    static const PrefabRef* GetComix(int index);
    static const std::vector<PrefabRef>& GetAllComics();
    static const BigMessageData* GetMessage(int index);
    static const BaseSoundEffects* BaseSounds();
    static const PhysicsMaterialData* GetCharsPhysMaterial();
    static const std::string* GetArrowTrailMaterial();
    static const std::string* GetCollectebleSprite(enums::CollectebleTypes type);
    static const std::string* GetAudioEffectForAction(const LifeObject& life, std::int32_t actionType);
    // Every clip of the entry that GetAudioEffectForAction draws from, or nullptr (for a
    // caller that draws from a random source of its own).
    static const std::vector<std::string>* GetPhrasesForAction(const LifeObject& life, std::int32_t actionType);

    // Builds a catalogue from its JSON form; errors are ContentErrors that name
    // `fileLabel` and the place inside the document.
    static std::unique_ptr<GameDataBase> FromJson(const nlohmann::json& doc, std::string_view fileLabel);
    // The quest table alone (the document's "_questes" list), checked as FromJson checks it.
    static std::vector<QuestData> QuestesFromJson(const nlohmann::json& list, std::string_view fileLabel);
    // Makes `db` the loaded catalogue (tests, tools).
    static void SetInstance(std::unique_ptr<GameDataBase> db);
    // Forgets the loaded catalogue; the next use loads the resource again.
    static void Destroy();

    // Fields (authored unless noted).
    std::vector<std::shared_ptr<DataForRPGObject>> _allPrefubs;  // not authored: all templates by identity
    std::optional<PhysicsMaterialData> _charsPhisMat;
    std::string _arrowTrail;
    PrefabRef _pivotPointsSample;
    std::string _goldsSprite, _arrowsSprite, _boltsSprite;
    BaseSoundEffects _baseSoundEffects;
    std::vector<BaseWeaponPrefub> _baseWeaponPrefubs;
    std::vector<std::shared_ptr<Characters>> _chars;
    std::vector<std::shared_ptr<Collecteble>> _collecteble;
    std::vector<std::shared_ptr<Weapons>> _weapons;
    std::vector<std::shared_ptr<Animals>> _animals;
    std::vector<std::shared_ptr<Food>> _foods;
    std::vector<std::shared_ptr<Interectebel>> _intrObjs;
    std::vector<std::shared_ptr<ArmoredMonsters>> _armoredMonsters;
    std::vector<std::shared_ptr<NoTradeble>> _noTradebleObjs;
    std::vector<std::shared_ptr<HouseVolume>> _housesVolumes;
    std::vector<BaseVoiceForLife> _baseVoices;
    std::vector<PrefabRef> _comixes;
    std::vector<QuestData> _questes;
    std::vector<BigMessageData> BigMessages;

    // Walks the nine lists in identity order, sets each template's id and fills
    // `_allPrefubs`.
    void AssignIdentities();

  private:
    static std::unique_ptr<GameDataBase> _instance;
};

template <typename T>
std::vector<const T*> GameDataBase::GetAll(bool includeInheritos) {
    std::vector<const T*> out;
    for (const auto& p : Instance()->_allPrefubs) {
        if (includeInheritos) {
            if (auto* t = dynamic_cast<const T*>(p.get())) out.push_back(t);
        } else if (const auto& entry = *p; typeid(entry) == typeid(T)) {
            out.push_back(static_cast<const T*>(p.get()));
        }
    }
    return out;
}

}  // namespace QVTPC
