// Live records through a save file and back: every record kind of the
// reference world, the links rebuilt after loading, and the formatter
// agreeing with what the game writes.
#include <gtest/gtest.h>

#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "core/save/WorldSaver.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC;
using namespace QVTPC::save;
using M = TPCObjectsManager;

class WorldSaverTest : public ::testing::Test {
  protected:
    void SetUp() override { M::ResetForTests(); }
    void TearDown() override { M::ResetForTests(); }
    std::vector<std::uint8_t> Reference() {
        return savetest::ReadFileBytes(savetest::DataDir() / "reference_list.sav");
    }
};

TEST_F(WorldSaverTest, EveryRecordKindLoadsAndLinksAgain) {
    LoadRegistry(Reference());
    ASSERT_EQ(M::Count(), 23u);
    // The carried sword knows its carrier and the slot that holds it.
    auto* sword = M::GetAs<WeaponObject>(10);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->TakedBy(), 0);
    EXPECT_EQ(sword->SerializeblePosition(), nullptr);
    auto* ground = M::GetAs<WeaponObject>(16);
    EXPECT_EQ(ground->TakedBy(), -1);
    EXPECT_FLOAT_EQ(ground->Position().x, 7.0f);
    // The locked chest keeps its consumed key.
    auto* chest = M::GetAs<LockedContainerObj>(4);
    EXPECT_EQ(chest->KeyId(), 13);
    EXPECT_TRUE(chest->ConsumeKey());
    // The trader asleep in the bed resumes the interaction.
    auto* bed = M::GetAs<BedRepairIntrObj>(5);
    EXPECT_EQ(bed->CurrentUserID(), 1);
    // The knowledge base of an older save gets its missing current job, and an idle
    // character takes the first waiting job at once.
    auto* npc = M::GetAs<HumanoidObject>(1);
    EXPECT_EQ(npc->HumAiKnowelegeBase().CurrentAiJob().JobType(), AIJobTypes::sleep);
    EXPECT_EQ(npc->HumAiKnowelegeBase().CurrentAiJob().TargetId(), 5);
    // The world clock to the tick.
    EXPECT_EQ(CaptureRecord(*M::Get(9))._currentTime, 637500123456789012LL);
}

TEST_F(WorldSaverTest, SaveLoadSaveIsStable) {
    LoadRegistry(Reference());
    const auto first = SaveRegistry();
    StoredWorld a = ReadSave(first);
    M::ResetForTests();
    LoadRegistry(first);
    StoredWorld b = ReadSave(SaveRegistry());
    ASSERT_EQ(a.records.size(), b.records.size());
    // Stored rotations go through a quaternion and back: equal to a few
    // float steps, everything else exactly.
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        auto& pa = a.records[i]->_serializeblePosition;
        auto& pb = b.records[i]->_serializeblePosition;
        ASSERT_EQ(pa.has_value(), pb.has_value()) << i;
        if (!pa) continue;
        for (auto [x, y] :
             {std::pair{&pa->_rotX, &pb->_rotX}, {&pa->_rotY, &pb->_rotY}, {&pa->_rotZ, &pb->_rotZ}}) {
            EXPECT_NEAR(*x, *y, 1e-3f) << i;
            *x = *y = 0;
        }
    }
    EXPECT_EQ(a, b);
}

TEST_F(WorldSaverTest, CarriedAndGroundItemsDifferOnlyInPoseAndInventory) {
    LoadRegistry(Reference());
    const StoredWorld w = ReadSave(SaveRegistry());
    const StoredRecord* carried = nullptr;
    const StoredRecord* lying = nullptr;
    for (const auto& r : w.records) {
        if (r->_uniqID == 10) carried = &*r;
        if (r->_uniqID == 16) lying = &*r;
    }
    ASSERT_TRUE(carried && lying);
    EXPECT_FALSE(carried->_serializeblePosition.has_value());
    EXPECT_TRUE(lying->_serializeblePosition.has_value());
    StoredRecord a = *carried, b = *lying;
    a._uniqID = b._uniqID = 0;
    a._serializeblePosition = b._serializeblePosition = std::nullopt;
    EXPECT_EQ(a, b);
}

TEST_F(WorldSaverTest, BrokenFileLeavesTheRegistryAlone) {
    LoadRegistry(Reference());
    auto bytes = WriteSave(savetest::SmallWorld());
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(LoadRegistry(bytes), SaveError);
    EXPECT_EQ(M::Count(), 23u);
}

TEST_F(WorldSaverTest, FormatterRewritesTheGamesSaveByteForByte) {
    LoadRegistry(Reference());
    const auto ours = SaveRegistry();
    savetest::TempDir dir;
    savetest::WriteFileBytes(dir / "game.sav", ours);
    auto rt = savetest::MonoTool::Get().Run(
        {"roundtrip", (dir / "game.sav").string(), (dir / "again.sav").string()});
    ASSERT_EQ(rt.exitCode, 0);
    EXPECT_TRUE(savetest::ReadFileBytes(dir / "again.sav") == ours);
    auto dump = savetest::MonoTool::Get().Run({"dump", (dir / "game.sav").string()});
    EXPECT_EQ(dump.out, DumpJson(ReadSave(ours)));
}

}  // namespace
