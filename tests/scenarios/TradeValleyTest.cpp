// The valley's merchant through the command channel: the player buys a bow and arrows,
// sells a spare sword, and the gold of both sides adds up to what it was; what the
// merchant and the game's rules refuse, and bad input that changes nothing.
#include <algorithm>

#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using QVTPC::HumanoidObject;
using CT = QVTPC::enums::CollectebleTypes;
using json = nlohmann::json;

// Finds the valley's merchant and the player once per test, then drives the trade through text
// commands. Results are checked twice: in the JSON answer of a command, and directly on the two
// records, so an answer that claims a move the inventories don't show is caught.
class TradeValleyTest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        // The loop has no break, so with several matches the last one is kept. With none the
        // pointer stays null and the assertion below stops the setup.
        for (auto* h : All<HumanoidObject>())
            if (h->PrefubId() == 4) merchant = h;  // the market's merchant
        ASSERT_NE(merchant, nullptr);
        // Id 0 is the player, the same id the "take 0" and "teleport 0" commands use.
        player = QVTPC::TPCObjectsManager::GetAs<HumanoidObject>(0);
        ASSERT_NE(player, nullptr);
    }
    // An item of the template made at the player's feet and taken.
    int GiveItem(int prefub) {
        const auto& p = player->Position();
        json made = Cmd("spawn " + std::to_string(prefub) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                        " " + std::to_string(p.z));
        EXPECT_TRUE(made.contains("id")) << made.dump();
        // The fallback of -1 keeps a failed spawn from throwing here; the take that follows then
        // reports a failure as well.
        const int id = made.value("id", -1);
        EXPECT_EQ(Cmd("take 0 " + std::to_string(id)).value("taken", false), true);
        return id;
    }
    // The assertion returns from this helper only, so after a failed teleport the test itself
    // carries on and its next trade check fails too.
    void StandByMerchant() {
        const auto& m = merchant->Position();
        ASSERT_FALSE(Cmd("teleport 0 " + std::to_string(m.x + 1.2f) + " " + std::to_string(m.y) + " " +
                         std::to_string(m.z))
                         .contains("error"));
    }
    std::string M() const { return std::to_string(merchant->UniqID()); }
    int Gold(HumanoidObject* h) { return h->GetCollectebleCount(CT::golds); }

    HumanoidObject* merchant = nullptr;
    HumanoidObject* player = nullptr;
};

TEST_F(TradeValleyTest, PlayerBuysABowAndArrowsAndSellsASwordWithTheGoldKept) {
    const int worn = GiveItem(2000);   // a short sword, worn at once
    const int spare = GiveItem(2000);  // the second is carried
    player->AddCollectebleCount(CT::golds, 200);
    // Taken after the 200 gold is handed out, so the sum already includes it and must be the same
    // once the trade is done.
    const int goldBefore = Gold(player) + Gold(merchant);
    const int arrowsBefore = player->GetCollectebleCount(CT::arrows) + merchant->GetCollectebleCount(CT::arrows);
    const int merchantArrows = merchant->GetCollectebleCount(CT::arrows);
    // Ten arrows are bought below, so the merchant must hold at least that many for the purchase
    // to be possible.
    ASSERT_GE(merchantArrows, 10);

    // Has to come before the player is moved next to the merchant, as distance is the refusal
    // being checked.
    json far = Cmd("trade " + M());
    EXPECT_EQ(far.value("reason", ""), "tooFar") << far.dump();
    StandByMerchant();
    json start = Cmd("trade " + M());
    ASSERT_EQ(start.value("trading", false), true) << start.dump();
    EXPECT_TRUE(start["merchant"].get<bool>());
    for (const auto& e : start["theirs"]["goods"]) EXPECT_NE(e.value("goods", ""), "golds") << "never its gold";

    json bow = Cmd("buy template:2020");
    ASSERT_EQ(bow.value("moved", false), true) << bow.dump();
    const int bowPrice = bow["otherCost"].get<int>();
    // 2^1.4 is about 2.64, truncated to 2, and 55 x 2 = 110.
    EXPECT_EQ(bowPrice, 110) << "55 x trunc(2^1.4)";
    json arrows = Cmd("buy arrows 10");
    ASSERT_EQ(arrows.value("moved", false), true) << arrows.dump();
    // The cost is a running total of everything taken from the other side so far: 110 for the bow
    // plus 50 for ten arrows makes 160.
    EXPECT_EQ(arrows["otherCost"].get<int>(), bowPrice + 10 * 5);
    EXPECT_EQ(Cmd("sell " + std::to_string(worn)).value("reason", ""), "equipped");
    json sold = Cmd("sell " + std::to_string(spare));
    ASSERT_EQ(sold.value("moved", false), true) << sold.dump();
    // The player's offer: the balancing gold first, then the sword at half its price.
    const json& offer = sold["mine"]["offer"];
    ASSERT_EQ(offer.size(), 2u) << sold.dump();
    EXPECT_EQ(offer[0].value("goods", ""), "golds");
    const int swordShare = offer[1]["price"].get<int>();
    EXPECT_EQ(swordShare, 50);
    // The gold fills the gap between the two offers: 160 asked, less 50 for the sword, leaves 110.
    // The player's 200 covers it, so the trade is balanced and can be confirmed.
    EXPECT_EQ(offer[0]["count"].get<int>(), bowPrice + 50 - swordShare);
    EXPECT_TRUE(sold["balanced"].get<bool>());
    EXPECT_TRUE(sold["confirm"].get<bool>());
    EXPECT_EQ(Gold(player), 200) << "nothing moves before the confirmation";

    json done = Cmd("trade-confirm");
    ASSERT_EQ(done.value("confirmed", false), true) << done.dump();
    const int paid = bowPrice + 50 - swordShare;
    EXPECT_EQ(Gold(player), 200 - paid);
    EXPECT_EQ(Gold(player) + Gold(merchant), goldBefore) << "no gold made or lost";
    EXPECT_EQ(player->GetCollectebleCount(CT::arrows) + merchant->GetCollectebleCount(CT::arrows), arrowsBefore);
    EXPECT_EQ(merchant->GetCollectebleCount(CT::arrows), merchantArrows - 10);
    EXPECT_TRUE(merchant->Contain(spare));
    EXPECT_TRUE(player->Contain(worn));
    EXPECT_FALSE(player->GetItemsByPrefubId(2020).empty()) << "the bow is the player's";
    EXPECT_EQ(player->CurrentInterObject(), -1) << "the trade is over";
    // Without an argument the command shows the open trade, so an error here means that none is
    // left.
    EXPECT_TRUE(Cmd("trade").contains("error"));
}

TEST_F(TradeValleyTest, RefusalsAndBadInputChangeNothing) {
    const int key = GiveItem(7000);
    // Deliberately less than the bow's 110, for the missing gold check further down.
    player->AddCollectebleCount(CT::golds, 30);
    // Not trading yet: the lists commands are errors.
    for (const char* line : {"buy arrows", "sell 1", "unbuy arrows", "trade-confirm", "trade"})
        EXPECT_TRUE(Cmd(line).contains("error")) << line;
    StandByMerchant();
    int farmer = -1, townsman = -1;
    for (auto* h : All<HumanoidObject>()) {
        if (h->PrefubId() == 3) farmer = h->UniqID();
        if (h->PrefubId() == 1) townsman = h->UniqID();
    }
    ASSERT_GE(farmer, 0);
    // Puts the farmer about 1.9 units from the player, so that the refusal comes from who he is
    // and not from the distance.
    Place(farmer, merchant->Position() + engine::Vector3{0, 0, 1.5f});
    EXPECT_EQ(Cmd("trade " + std::to_string(farmer)).value("reason", ""), "notMerchant");
    for (const char* line : {"trade 0", "trade 99999", "trade x", "trade -3", "trade 0x10", "trade 1 2"})
        EXPECT_TRUE(Cmd(line).contains("error")) << line;
    EXPECT_EQ(player->CurrentInterObject(), -1);

    ASSERT_EQ(Cmd("trade " + M()).value("trading", false), true);
    EXPECT_TRUE(Cmd("trade " + M()).contains("error")) << "already trading";
    if (townsman >= 0) {
        EXPECT_EQ(Cmd("trade " + std::to_string(townsman)).value("reason", ""), "usingAnother");
    }
    // The whole state of the open trade, compared again after every refused line.
    const json before = Cmd("trade");
    const int merchantDagger = merchant->GetCurrentEquipedID(QVTPC::enums::EquipTypes::meleeOneHand);
    // An empty reason means the answer must carry an error; otherwise the line is understood but
    // refused with that reason.
    struct Case {
        std::string line;
        std::string reason;  // empty: an error
    } cases[] = {
        {"buy", ""},
        {"buy arrows 0", ""},
        {"buy arrows -5", ""},
        {"buy arrows 0x10", ""},
        {"buy arrows 1e3", ""},
        {"buy template:", ""},
        {"buy template:-4", ""},
        {"buy bread", ""},
        {"buy 12abc", ""},
        {"buy 99999999999", ""},
        {"buy \xff\xfe", ""},
        {"sell " + std::to_string(key) + " 2", ""},
        {"buy arrows 100000", "notEnough"},
        {"buy gold", "goldBalances"},
        {"unsell gold", "goldBalances"},
        {"buy bolts 21", "notEnough"},
        {"sell " + std::to_string(key), "notTradeable"},
        {"sell template:7000", "notTradeable"},
        {"buy " + std::to_string(merchantDagger), "equipped"},
        {"buy template:2001", "equipped"},
        {"sell arrows", "notCarried"},
        {"unbuy template:2020", "notOffered"},
        {"sell 0", "notCarried"},
        {"trade-confirm", "nothingOffered"},
    };
    // All the lines run in the same open trade. Comparing after each one names the line that
    // changed something, where a single check at the end would not.
    for (const auto& c : cases) {
        json out = Cmd(c.line);
        if (c.reason.empty())
            EXPECT_TRUE(out.contains("error")) << c.line << " -> " << out.dump();
        else
            EXPECT_EQ(out.value("reason", ""), c.reason) << c.line << " -> " << out.dump();
        EXPECT_EQ(Cmd("trade"), before) << "after " << c.line;
    }
    // A bow the player cannot pay for: no gold is laid out and confirming is refused.
    json bow = Cmd("buy template:2020");
    ASSERT_EQ(bow.value("moved", false), true);
    EXPECT_FALSE(bow["balanced"].get<bool>());
    // 110 for the bow less the 30 the player has leaves 80 missing.
    EXPECT_EQ(bow["missingGold"].get<int>(), 110 - 30);
    json refused = Cmd("trade-confirm");
    EXPECT_EQ(refused.value("reason", ""), "needGold") << refused.dump();
    EXPECT_EQ(refused["missing"].get<int>(), 80);
    EXPECT_EQ(Gold(player), 30);
    // Back out of it: the offer is empty again and nothing moved.
    json back = Cmd("unbuy template:2020");
    EXPECT_EQ(back.value("moved", false), true);
    for (const char* side : {"mine", "theirs"}) EXPECT_EQ(back[side]["offer"], before[side]["offer"]) << side;
    EXPECT_EQ(back["gold"], before["gold"]);
    // Closes the trade before the merchant is killed, so the last refusal is about a dead target
    // and not about a trade still open.
    EXPECT_EQ(Cmd("interact 0 stopInteraction").value("ok", false), true);
    EXPECT_TRUE(Cmd("trade").contains("error"));

    // The dead neither trade nor are traded with.
    ASSERT_EQ(Cmd("damage " + M() + " 100000").value("dead", false), true);
    EXPECT_EQ(Cmd("trade " + M()).value("reason", ""), "targetDead");
}

}  // namespace
