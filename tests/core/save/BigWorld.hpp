// The 10,000-record world of the save benchmarks (2,000 humanoids with
// knowledge bases, jobs and inventories, 6,000 items, animals, chests, beds,
// houses and the clock), shared with the tests that hold the writer to the
// bytes of the generic one on it.
#pragma once

#include <optional>
#include <string>

#include "core/save/StoredWorld.hpp"

namespace savetest {

using namespace QVTPC::save;

// Builds one fixed world, the same on each call, whose identities run from 0 to 9999 in the order
// the records are appended. At makes a pose with its height fixed at 0.25. BigWorld appends its
// groups through a lambda that hands out the next identity, while the humanoids, written first,
// already link to items, chests and beds appended later. Those links are computed from the group
// sizes, so the loops must run in the order of the constants and append exactly as many records as
// these say.
inline Pose At(float x, float z, float yaw) {
    Pose p;
    p._posX = x;
    p._posY = 0.25f;
    p._posZ = z;
    p._rotY = yaw;
    return p;
}

inline StoredWorld BigWorld() {
    StoredWorld w;
    int next = 0;
    // Overwrites the identity of the record with the next number, so identity and index in records
    // stay equal.
    auto add = [&](StoredRecord r) {
        r._uniqID = next++;
        w.records.emplace_back(std::move(r));
        return w.records.back()->_uniqID;
    };
    // These groups add up to 9,999 records and the clock makes 10,000, which gives it identity
    // 9999, the highest the invariants allow. Raising one count means lowering another.
    constexpr int kHumans = 2000, kGroundItems = 2000, kAnimals = 1200, kChests = 400, kBeds = 300,
                  kHouses = 99;
    // Identities: humans 0..1999, their weapons and food 2000..5999, ground
    // items 6000..7999, animals, chests, beds, houses, the clock.
    const int firstCarried = kHumans, firstGround = firstCarried + 2 * kHumans,
              firstAnimal = firstGround + kGroundItems;
    // Chests start at 6000 + 2000 + 1200 = 9200 and beds at 9600.
    const int firstChest = firstAnimal + kAnimals, firstBed = firstChest + kChests;
    for (int i = 0; i < kHumans; ++i) {
        StoredRecord h;
        h.cls = RecordClass::HumanoidObject;
        h._prefubID = i == 0 ? 0 : 1 + i % 12;
        // A grid of 100 columns and 20 rows; i / 100 is an integer division. Humanoid 250 stands
        // in column 50, row 2, at x 155 and z 5.4.
        h._serializeblePosition = At(static_cast<float>(i % 100) * 3.1f, static_cast<float>(i / 100) * 2.7f,
                                     static_cast<float>(i % 360));
        // Holds only while the next loop appends one weapon and then one food per humanoid:
        // humanoid 5 gets 2010 and 2011.
        const int weapon = firstCarried + 2 * i, food = weapon + 1;
        h._inventory = IntList{{food, weapon}};
        h._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{{{0, 10 + i % 90}, {5, i % 30}}};
        h._specifidParams = StoredDict<std::int32_t, float>{{{0, 0.5f},
                                                             {1, 80.0f + static_cast<float>(i % 20)},
                                                             {2, 1200.0f * static_cast<float>(i % 7)},
                                                             {3, 1},
                                                             {4, 12.5f},
                                                             {8, 0.75f}}};
        h._equipedAmmos = StoredDict<std::int32_t, std::int32_t>{{{0, weapon}}};
        StoredKnowledgeBase kb;
        kb.activeQuests = IntList{{1, 4}};
        kb.completedQuests = IntList{{2}};
        kb.completedDialogs = IntList{{3, 9, 12}};
        kb.journalLogs = StoredList<std::optional<StoredJournalLog>>{};
        // One long journal; the other humanoids keep a list that is present but empty.
        if (i == 0)
            for (int j = 0; j < 40; ++j)
                kb.journalLogs->items.emplace_back(
                    StoredJournalLog{1000 + j, "quest_log_" + std::to_string(j)});
        kb._activeAiTemplates = std::vector<std::int32_t>{i % 3};
        // The humanoids share 300 beds, so 0, 300 and 600 all own bed 9600.
        kb._ownObjects = IntList{{firstBed + i % kBeds}};
        kb._currentAIJob = StoredJob{8, -1, true, At(1, 2, 90)};
        kb._aiJobsList = StoredList<std::optional<StoredJob>>{
            {StoredJob{2, firstBed + i % kBeds, false, std::nullopt}, StoredJob{3, -1, false, At(5, 6, 0)}}};
        kb._homePosition = h._serializeblePosition;
        kb._lastUsedObjects = IntList{{firstBed + i % kBeds, firstChest + i % kChests}};
        h._humAiKnowelegeBase = kb;
        add(h);
    }
    // A loop of its own, since appending these among the humanoids would shift the identities
    // computed above. Carried items get no pose, as the invariants demand.
    for (int i = 0; i < kHumans; ++i) {
        StoredRecord weapon;
        weapon.cls = RecordClass::WeaponObject;
        weapon._prefubID = 2000 + i % 7;
        add(weapon);
        StoredRecord food;
        food.cls = RecordClass::FoodObject;
        food._prefubID = 4000 + i % 6;
        add(food);
    }
    for (int i = 0; i < kGroundItems; ++i) {
        StoredRecord item;
        item.cls = i % 2 ? RecordClass::FoodObject : RecordClass::WeaponObject;
        // Food falls on odd i, so only 4001, 4003 and 4005 occur; weapons reach all of 2000 to
        // 2006.
        item._prefubID = i % 2 ? 4000 + i % 6 : 2000 + i % 7;
        item._serializeblePosition = At(static_cast<float>(i) * 0.37f, static_cast<float>(i % 50), 12.5f);
        add(item);
    }
    for (int i = 0; i < kAnimals; ++i) {
        StoredRecord a;
        a.cls = RecordClass::AllEatAnimalObj;
        a._prefubID = 3000 + i % 4;
        // When i % 70 is 0 the negation gives -0.0f, which equals zero but is stored as different
        // bytes.
        a._serializeblePosition = At(static_cast<float>(i) * 1.3f, -static_cast<float>(i % 70), 45);
        a._inventory = IntList{};
        a._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{};
        a._specifidParams = StoredDict<std::int32_t, float>{{{1, 40.0f}, {0, 0.2f}}};
        a._homePosX = a._serializeblePosition->_posX;
        a._homePosZ = a._serializeblePosition->_posZ;
        add(a);
    }
    for (int i = 0; i < kChests; ++i) {
        StoredRecord c;
        c.cls = RecordClass::LockedContainerObj;
        c._prefubID = 5002;
        c._serializeblePosition = At(static_cast<float>(i), 300, 0);
        c._inventory = IntList{};
        c._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{{{0, 25}}};
        add(c);
    }
    for (int i = 0; i < kBeds; ++i) {
        StoredRecord b;
        b.cls = RecordClass::BedRepairIntrObj;
        b._prefubID = 5000;
        b._serializeblePosition = At(static_cast<float>(i), 310, 0);
        add(b);
    }
    for (int i = 0; i < kHouses; ++i) {
        StoredRecord h;
        h.cls = RecordClass::HouseObject;
        h._prefubID = 8000 + i % 3;
        add(h);
    }
    StoredRecord clock;
    clock.cls = RecordClass::WeatherObject;
    // Too large for 32 bits, and a double would round it, so it shows whether all 64 bits are
    // kept.
    clock._currentTime = 637500123456789012LL;
    add(clock);
    return w;
}

}  // namespace savetest
