// The load batch: inside it the after-load hooks give the answers the plain scans give
// (first match in registry order), and a changed world is seen again.
#include <gtest/gtest.h>

#include "tests/core/records/RecordsFixture.hpp"

namespace {

using namespace QVTPC;
using engine::Quaternion;
using engine::Vector3;

struct Links {
    std::vector<int> takedBy, euipedBy, users;
    bool operator==(const Links&) const = default;
};

class LoadBatchTest : public skvtest::RecordsTest {
  protected:
    // Humanoids 0..3 and a chest, items shared between holders so that the first holder
    // in registry order decides, equipment and a bed in use.
    void BuildWorld() {
        for (int h = 0; h < 4; ++h)
            humans.push_back(registry.Add<HumanoidObject>(h, 1, Vector3(h, 0, 0), Quaternion::identity()));
        chest = registry.Add<LockedContainerObj>(4, 5001, Vector3::zero(), Quaternion::identity());
        for (int i = 0; i < 6; ++i)
            items.push_back(
                registry.Add<WeaponObject>(10 + i, 2000 + i % 2, Vector3::zero(), Quaternion::identity()));
        bed = registry.Add<BedRepairIntrObj>(20, 5000, Vector3::zero(), Quaternion::identity());
        // Sword 10 taken (and worn) by humanoid 2; crossbow 11 by humanoid 1.
        items[0]->StartUse(2);
        items[1]->StartUse(1);
        // The same item listed by two holders: humanoid 3 comes first in registry order.
        chest->AddToInventar(12);
        humans[3]->AddToInventar(12);
        humans[1]->AddToInventar(13);
        humans[0]->AddToInventar(13);
        humans[3]->SetAvalibleInteractionOptions(bed->UniqID(), {});
        humans[1]->SetAvalibleInteractionOptions(bed->UniqID(), {});
    }
    Links RunHooks() {
        for (auto* r : registry.All()) r->InitBeforeSerialize();
        for (auto* r : registry.All()) r->InitAfterDeserialize();
        Links l;
        for (auto* i : items) {
            l.takedBy.push_back(i->TakedBy());
            l.euipedBy.push_back(i->EuipedBy());
        }
        l.users.push_back(bed->CurrentUserID());
        l.users.push_back(chest->CurrentUserID());
        return l;
    }

    std::vector<HumanoidObject*> humans;
    std::vector<WeaponObject*> items;
    LockedContainerObj* chest = nullptr;
    BedRepairIntrObj* bed = nullptr;
};

TEST_F(LoadBatchTest, HooksInsideABatchAnswerAsTheScans) {
    BuildWorld();
    const Links scanned = RunHooks();
    EXPECT_EQ(scanned.takedBy, (std::vector<int>{2, 1, 3, 0, -1, -1}));
    EXPECT_EQ(scanned.euipedBy[0], 2);
    EXPECT_EQ(scanned.users, (std::vector<int>{1, -1}));
    Links batched;
    {
        lookup::LoadBatch batch;
        lookup::LoadBatch nested;  // an inner batch shares the outer one's caches
        batched = RunHooks();
    }
    EXPECT_FALSE(lookup::LoadBatch::Open());
    EXPECT_EQ(batched, scanned);
}

TEST_F(LoadBatchTest, ChangesDuringABatchAreSeen) {
    BuildWorld();
    lookup::LoadBatch batch;
    ASSERT_EQ(lookup::ContainerHolding(12), humans[3]);
    ASSERT_EQ(lookup::HumanoidEquipping(10, items[0]->EuipType()), humans[2]);
    ASSERT_EQ(lookup::AllOf<HumanoidObject>().size(), 4u);

    // A holder that lets go is checked against the record even without invalidation.
    humans[3]->RemoveFromInventar(12);
    EXPECT_EQ(lookup::ContainerHolding(12), chest);
    chest->RemoveFromInventar(12);
    EXPECT_EQ(lookup::ContainerHolding(12), nullptr);

    // New holders and wearers are seen once the batch is told.
    humans[2]->AddToInventar(14);
    humans[2]->UnEquip(*items[0]);
    lookup::LoadBatch::Invalidate();
    EXPECT_EQ(lookup::ContainerHolding(14), humans[2]);
    EXPECT_EQ(lookup::HumanoidEquipping(10, items[0]->EuipType()), nullptr);

    // Removal through the directory drops the cached lists.
    lookup::Remove(0);
    EXPECT_EQ(lookup::AllOf<HumanoidObject>().size(), 3u);
    EXPECT_EQ(lookup::ContainerHolding(13), humans[1]);

    // Handing out a user drops the caches: restoring the use may change the world.
    EXPECT_EQ(lookup::HumanoidUsing(bed->UniqID()), humans[1]);
    humans[1]->SetAvalibleInteractionOptions(-1, {});
    humans[2]->SetAvalibleInteractionOptions(bed->UniqID(), {});
    EXPECT_EQ(lookup::HumanoidUsing(bed->UniqID()), humans[2]);
}

}  // namespace
