// Saving's messages reach the player on the records' message line: "Game Saved",
// and "Game Not Saved" with each reason translated below it.
#include "core/root/SaveConditions.hpp"
#include "tests/objects/ObjectsFixture.hpp"

namespace {

using QVTPC::SaveConditions;
using skvtest::ObjectsTest;

class SaveMessagesTest : public ObjectsTest {
  protected:
    void TearDown() override {
        SaveConditions::messages = nullptr;
        ObjectsTest::TearDown();
    }
};

TEST_F(SaveMessagesTest, SavingSpeaksOnTheRecordsMessageLine) {
    ASSERT_NE(SaveConditions::messages, nullptr);  // the fixture installed a message line
    SaveConditions::messages->SaveRefused(1, {"the player is fighting", "no-save area"});
    SaveConditions::messages->SaveWritten(1);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "<Game Not Saved>\n<the player is fighting>\n<no-save area>");
    EXPECT_EQ(messages.shown[1].text, "<Game Saved>");
    for (const auto& m : messages.shown) {
        EXPECT_EQ(m.type, QVTPC::CenterNotificationTypes::basic);
        EXPECT_FALSE(m.backShadow);
    }
    // Taking the line away takes saving's messages with it.
    QVTPC::ObjectsLinks::SetMessages(nullptr);
    EXPECT_EQ(SaveConditions::messages, nullptr);
}

TEST_F(SaveMessagesTest, ALayerThatShowsSavingItselfKeepsIt) {
    struct Own : QVTPC::ISaveMessages {
        void SaveWritten(int) override {}
        void SaveRefused(int, const std::vector<std::string>&) override {}
    } own;
    QVTPC::ObjectsLinks::Reset();
    SaveConditions::messages = &own;
    QVTPC::ObjectsLinks::SetMessages(&messages);
    EXPECT_EQ(SaveConditions::messages, &own);
    QVTPC::ObjectsLinks::Reset();
    EXPECT_EQ(SaveConditions::messages, &own);
}

}  // namespace
