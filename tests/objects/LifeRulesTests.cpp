// Level formulas, stored and computed life parameters, needs over time, blows with
// their guards and damage numbers, death with its rewards and events, and revival.
#include <cfloat>

#include "objects/RPGMath.hpp"
#include "tests/objects/ObjectsFixture.hpp"

namespace skvtest {
namespace {

using QVTPC::RPGMath;

// The samples sit where the curve changes shape: thresholds double from 200 at level 2 to 51200 at
// level 10, then rise by 50000 a level, so level 40 needs 51200 + 30 * 50000 = 1551200. Each row
// is checked in both directions, because the two functions must stay inverses at the thresholds.
TEST(RPGMathTest, ExperienceTableAndLevelsAgreeBothWays) {
    struct Case {
        int level;
        float expirence;
    };
    const Case table[] = {{1, 0},       {2, 200},     {3, 400},      {6, 3200},    {10, 51200},
                          {11, 101200}, {12, 151200}, {39, 1501200}, {40, 1551200}};
    for (const auto& c : table) {
        EXPECT_FLOAT_EQ(RPGMath::GetExpirence(c.level), c.expirence) << "level " << c.level;
        EXPECT_EQ(RPGMath::GetCurrentLevel(c.expirence), c.level) << "at the threshold of " << c.level;
        // Level 1 is left out because nothing lies below it: less experience still reads as level
        // 1.
        if (c.level > 1) {
            // Half a point below a threshold still belongs to the level before. At these sizes a
            // float holds halves exactly, so the subtraction isn't rounded away.
            EXPECT_EQ(RPGMath::GetCurrentLevel(c.expirence - 0.5f), c.level - 1);
        }
    }
    // Below the first threshold, far beyond the last, and levels outside the table.
    EXPECT_EQ(RPGMath::GetCurrentLevel(-50.0f), 1);
    EXPECT_EQ(RPGMath::GetCurrentLevel(199.0f), 1);
    EXPECT_EQ(RPGMath::GetCurrentLevel(1e9f), 40);
    EXPECT_FLOAT_EQ(RPGMath::GetExpirence(0), 0.0f);
    // A level past the table gets the threshold of level 40, and level 0 above gets that of level
    // 1, so out-of-range levels are clamped.
    EXPECT_FLOAT_EQ(RPGMath::GetExpirence(41), 1551200.0f);
    EXPECT_FLOAT_EQ(RPGMath::GetExpirenceReward(7), 350.0f);
    EXPECT_FLOAT_EQ(RPGMath::GetMaxHealth(3), 60.0f);
}

TEST_F(ObjectsTest, DefaultAttackTimesFollowTheSettings) {
    // This must be a reference: writing to a copy would leave the settings that DefAttackTime
    // reads unchanged.
    auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
    gp.OneHandAttackDuration = 0.8f;
    gp.TwoHandAttackDuration = 1.7f;
    using WT = QVTPC::WeaponObject::WeaponTypes;
    EXPECT_FLOAT_EQ(RPGMath::DefAttackTime(WT::oneHandMelee), 0.8f);
    EXPECT_FLOAT_EQ(RPGMath::DefAttackTime(WT::twoHandMelee), 1.7f);
    // The crossbow's 1.5 and the 1.0 of bows and shields don't follow the two durations set above.
    EXPECT_FLOAT_EQ(RPGMath::DefAttackTime(WT::crossBow), 1.5f);
    EXPECT_FLOAT_EQ(RPGMath::DefAttackTime(WT::bows), 1.0f);
    EXPECT_FLOAT_EQ(RPGMath::DefAttackTime(WT::shields), 1.0f);
}

TEST_F(ObjectsTest, ExperienceRaisesLevelHealthAndPoints) {
    auto* being = Human(tmpl::player);
    int pointEvents = 0, expEvents = 0;
    // Each comparison adds 0 or 1, so the counters show which parameter the event named and how
    // often.
    being->OnParamChanged.Subscribe([&](SP p) {
        pointEvents += p == SP::expPoints;
        expEvents += p == SP::expirence;
    });
    // One point short of the 200 that level 2 needs, so the next single point crosses the
    // threshold.
    being->SetParametr(SP::expirence, 199);
    EXPECT_EQ(being->GetParametr(DP::level), 1);
    EXPECT_EQ(being->GetParametr(DP::maxHealth), 20);
    EXPECT_EQ(pointEvents, 0) << "an experience change without a new level raises nothing";
    being->AddToParametr(SP::expirence, 1);
    EXPECT_EQ(being->GetParametr(DP::level), 2);
    EXPECT_EQ(being->GetParametr(DP::maxHealth), 40);
    EXPECT_EQ(being->GetParametr(SP::expPoints), 1);

    auto* fresh = Human(tmpl::player);
    int freshPointEvents = 0;
    fresh->OnParamChanged.Subscribe([&](SP p) { freshPointEvents += p == SP::expPoints; });
    // 101200 is exactly the threshold of level 11. Ten levels gained in one step give ten points
    // but raise the points event once, not once per level.
    fresh->AddToParametr(SP::expirence, 101200);
    EXPECT_EQ(fresh->GetParametr(DP::level), 11);
    EXPECT_EQ(fresh->GetParametr(SP::expPoints), 10);
    EXPECT_EQ(freshPointEvents, 1);
    // Experience changed twice on this being, yet its listeners were never told of that parameter;
    // a listener has to watch the points instead.
    EXPECT_EQ(expEvents, 0);

    // The template's level gives a new being its experience and the points of it.
    auto* merchant = Human(tmpl::merchant);
    // The merchant's level comes from paramBonus 3 in the catalogue. It starts with one point for
    // each level above the first and with full health, 3 * 20 = 60.
    EXPECT_EQ(merchant->GetParametr(DP::level), 3);
    EXPECT_EQ(merchant->GetParametr(SP::expPoints), 2);
    EXPECT_EQ(merchant->GetParametr(SP::currentHealth), 60);
}

TEST_F(ObjectsTest, StoredParametersDefaultAndClamp) {
    auto* being = Human(tmpl::player);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::hunger), -100.0f) << "untouched hunger keeps its raw default";
    // Any change, however small, pulls hunger into its range of -10 to 0.5: -100 + 0.0001 becomes
    // -10, and adding 50 to that stops at 0.5.
    being->AddToParametr(SP::hunger, 0.0001f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::hunger), -10.0f);
    being->AddToParametr(SP::hunger, 50.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::hunger), 0.5f);
    being->AddToParametr(SP::currentHealth, 500.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::currentHealth), 20.0f);
    being->AddToParametr(SP::energy, -500.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::energy), 0.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::height), 1.8f);

    // The player's modifications lift its strength and defence, nobody else's.
    QVTPC::GlobalSettings::PlayerModifications.StrengthBonus = 4;
    QVTPC::GlobalSettings::PlayerModifications.DefenseBonus = 3;
    // The second record has a nonzero identity, so it gets no bonuses although it uses the same
    // template. The first being was made before the bonuses were set and still shows them, so they
    // are applied when a parameter is read: strength 1 + 4 = 5.
    auto* other = Human(tmpl::player);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::strength), 5.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(DP::attackMeele), 5.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(DP::defenceCurrent), 3.0f);
    EXPECT_FLOAT_EQ(other->GetParametr(SP::strength), 1.0f);
    EXPECT_FLOAT_EQ(other->GetParametr(DP::defenceCurrent), 0.0f);
}

TEST_F(ObjectsTest, NeedsOverTime) {
    auto* npc = Human(tmpl::player);  // identity 0: the player
    auto* other = Human(tmpl::player);
    // The tiny addition is there for its clamping: it moves hunger from the raw -100 to -10, a
    // known starting point.
    for (auto* b : {npc, other}) b->AddToParametr(SP::hunger, 0.001f);  // fully fed: -10
    // A thousand seconds take hunger from -10 to about 0, an average of 0.01 a second, and use up
    // the whole energy of 100.
    for (int i = 0; i < 1000; ++i) other->Update(1.0f);
    EXPECT_NEAR(other->GetParametr(SP::hunger), 0.0f, 1e-3f);
    EXPECT_NEAR(other->GetParametr(SP::energy), 0.0f, 1e-3f);

    // A dead being does nothing over time.
    auto* dead = Human(tmpl::player);
    // Setting health to 0 is enough to count as dead here; no blow is needed.
    dead->SetParametr(SP::currentHealth, 0);
    int updates = 0;
    dead->OnUpdate.Subscribe([&](float) { ++updates; });
    dead->Update(100.0f);
    EXPECT_EQ(updates, 0);
    EXPECT_FLOAT_EQ(dead->GetParametr(SP::currentHealth), 0.0f);

    // Health above a lowered maximum (a level lost) comes back under it at the next update.
    auto* demoted = Human(tmpl::player);
    demoted->SetParametr(SP::expirence, 200);
    demoted->SetParametr(SP::currentHealth, 40);
    // Taking the experience away lowers the maximum from 40 to 20 but doesn't touch the stored
    // health, which stays at 40 until an update trims it.
    demoted->SetParametr(SP::expirence, 0);
    ASSERT_FLOAT_EQ(demoted->GetParametr(DP::maxHealth), 20.0f);
    demoted->Update(1.0f);
    EXPECT_FLOAT_EQ(demoted->GetParametr(SP::currentHealth), 20.0f);

    // The player without needs keeps its hunger and energy.
    QVTPC::GlobalSettings::PlayerModifications.DontNeedSleepAndEat = true;
    // The first record is the player despite its variable's name, and it hasn't been updated
    // before this point. The flag is set last so that the checks on the other beings run without
    // it.
    npc->Update(500.0f);
    EXPECT_FLOAT_EQ(npc->GetParametr(SP::hunger), -10.0f);
    EXPECT_FLOAT_EQ(npc->GetParametr(SP::energy), 100.0f);
}

TEST_F(ObjectsTest, HungryOrExhaustedPlayerLosesHalfTheRegenerationRate) {
    auto* player = Human(tmpl::player);  // level 1: 20 health
    auto* npc = Human(tmpl::player);
    struct Case {
        const char* what;
        float hunger, energy;
        float playerAfter;  // health after 10 s from 20 (player) or 10 (both)
    };
    // Regeneration is 0.1 % of 20 a second (0.2 in 10 s); the player's loss is half that.
    const Case table[] = {{"hungry", 0.4f, 100.0f, 9.9f},
                          {"exhausted", -10.0f, 0.0f, 9.9f},
                          {"fed and rested", -10.0f, 100.0f, 10.2f}};
    for (const auto& c : table) {
        // Every value is set again for each case, since both beings carry their state over from
        // the one before. A health of 10 is clear of the maximum of 20 and of the floor at 6, so
        // neither limit hides the rate.
        for (auto* b : {player, npc}) {
            b->SetParametr(SP::hunger, c.hunger);
            b->SetParametr(SP::energy, c.energy);
            b->SetParametr(SP::currentHealth, 10.0f);
        }
        // One second of updates in 0.1 s steps keeps hunger and energy near their values.
        for (int i = 0; i < 100; ++i) {
            player->Update(0.1f);
            npc->Update(0.1f);
            // A hundred steps of 0.1 s make 10 s. Energy is put back after each one so it can't
            // drift away from the case's value; hunger moves by only about 0.1 in that time, which
            // leaves the hungry hungry and the fed fed.
            player->SetParametr(SP::energy, c.energy);
            npc->SetParametr(SP::energy, c.energy);
        }
        EXPECT_NEAR(player->GetParametr(SP::currentHealth), c.playerAfter, 1e-3f) << c.what;
        // The second being has the same hunger and energy but is not the player, so it gains 0.2
        // in every case.
        EXPECT_NEAR(npc->GetParametr(SP::currentHealth), 10.2f, 1e-3f) << c.what << ": others regenerate";
    }
}

TEST_F(ObjectsTest, HungryPlayerLosesHealthOnlyDownToThirtyPercent) {
    auto* player = Human(tmpl::player);
    auto* npc = Human(tmpl::player);
    for (auto* b : {player, npc}) {
        b->SetParametr(SP::hunger, 0.5f);
        b->SetParametr(SP::currentHealth, 6.2f);  // 31 % of 20
    }
    // Each second costs 0.05 % of 20 = 0.01; the loss stops before passing below 6.
    for (int i = 0; i < 100; ++i) player->Update(1.0f);
    EXPECT_GE(player->GetParametr(SP::currentHealth), 6.0f);
    EXPECT_LT(player->GetParametr(SP::currentHealth), 6.02f);
    for (int i = 0; i < 100; ++i) npc->Update(1.0f);
    // Regeneration of 0.02 a second for 100 seconds adds 2.0 to 6.2.
    EXPECT_NEAR(npc->GetParametr(SP::currentHealth), 8.2f, 1e-3f) << "others always regenerate";

    // An exhausted but fed player below the floor neither loses nor gains.
    auto* tired = player;
    tired->SetParametr(SP::hunger, -10);
    tired->SetParametr(SP::energy, 0);
    tired->SetParametr(SP::currentHealth, 5.0f);
    tired->Update(10.0f);
    EXPECT_FLOAT_EQ(tired->GetParametr(SP::currentHealth), 5.0f);
}

// One blow and its expected outcome: the raw cut, the player's defence bonus, the damage left
// after it, and the text of the notification.
struct BlowCase {
    float cut;
    float defence;
    float dealt;
    const char* shown;  // nullptr: no number
};

// Being built on the fixture gives every case a fresh world and an empty message list, so the
// count of messages starts from zero.
class BlowTest : public ObjectsTest, public ::testing::WithParamInterface<BlowCase> {};

TEST_P(BlowTest, DefenceIsSubtractedDownToTheMinimumAndBigBlowsAreShown) {
    const auto c = GetParam();
    auto* player = Human(tmpl::player);
    // With 200 health none of the blows can kill, so death and its effects stay out of these
    // cases.
    player->AddToParametr(SP::expirence, 51200);  // level 10, 200 health
    QVTPC::GlobalSettings::PlayerModifications.DefenseBonus = c.defence;
    // The dealer comes first and the target second. Identity 0 is the player, and -1 names a
    // dealer that is no being of this test.
    QVTPC::DamageParameters blow(-1, 0, c.cut);
    float seen = -1;
    player->OnDamage.Subscribe([&](QVTPC::DamageParameters& d) { seen = d.CutDamage; });
    player->SetDamage(blow);
    // SetDamage writes the reduced damage back into the caller's object, so a blow can't be reused
    // as if it still held its raw value.
    EXPECT_NEAR(blow.CutDamage, c.dealt, 1e-4f);
    EXPECT_NEAR(seen, c.dealt, 1e-4f) << "listeners see the damage dealt";
    EXPECT_NEAR(player->GetParametr(SP::currentHealth), 200.0f - c.dealt, 1e-3f);
    if (c.shown) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.shown);
        EXPECT_EQ(messages.shown[0].type, QVTPC::CenterNotificationTypes::damage);
    } else {
        EXPECT_TRUE(messages.shown.empty());
    }
}

// In order: 5 - 7 is raised to the minimum of 0.1; 12.9 - 2 = 10.9 is shown cut to a whole number,
// not rounded; 1.05 is just enough to be shown; a blow of 0 stays 0 and isn't raised to the
// minimum; 0.95 hurts but is below one and shows nothing.
INSTANTIATE_TEST_SUITE_P(Blows, BlowTest,
                         ::testing::Values(BlowCase{5.0f, 7.0f, 0.1f, nullptr},
                                           BlowCase{12.9f, 2.0f, 10.9f, "-10"},
                                           BlowCase{1.05f, 0.0f, 1.05f, "-1"},
                                           BlowCase{0.0f, 3.0f, 0.0f, nullptr},
                                           BlowCase{0.95f, 0.0f, 0.95f, nullptr}));

TEST_F(ObjectsTest, PlayersBlowIsShownAsAnAttackAndTheKillerEarnsExperience) {
    auto* player = Human(tmpl::player);
    auto* boar = Mgr::CreatNewAnimal({1, 0, 0}, 0, tmpl::boar);
    ASSERT_EQ(boar->GetParametr(DP::level), 7);
    std::vector<std::string> order;
    boar->OnDeath.Subscribe([&] { order.push_back("death"); });
    // This event is static and the handler captures a local by reference, so the subscription must
    // not outlive the test.
    QVTPC::LifeObject::GlobalOnDeath.Subscribe(
        [&](QVTPC::LifeObject& who) { order.push_back("global " + std::to_string(who.UniqID())); });
    QVTPC::DamageParameters blow(player->UniqID(), boar->UniqID(), 1000.0f);
    boar->SetDamage(blow);
    EXPECT_TRUE(boar->IsDead());
    // The being's own event comes before the global one, and each is raised once.
    EXPECT_EQ(order, (std::vector<std::string>{"death", "global " + std::to_string(boar->UniqID())}));
    // The boar's level 7 is worth 7 * 50 = 350, which lies between the thresholds 200 and 400 and
    // so lifts the player to level 2.
    EXPECT_FLOAT_EQ(player->GetParametr(SP::expirence), 350.0f);
    EXPECT_EQ(player->GetParametr(DP::level), 2);
    ASSERT_FALSE(messages.shown.empty());
    // The player dealt this blow, so its number is of the attack type; blows the player receives
    // use the damage type.
    EXPECT_EQ(messages.shown[0].type, QVTPC::CenterNotificationTypes::attack);
    EXPECT_EQ(messages.shown[0].text, "-1000");

    // The killed animal carries the meat (the second food template).
    ASSERT_EQ(boar->Inventory().size(), 1u);
    auto* meat = Mgr::GetAs<QVTPC::FoodObject>(boar->Inventory()[0]);
    ASSERT_NE(meat, nullptr);
    EXPECT_EQ(meat->PrefubId(), tmpl::meat);
    EXPECT_EQ(meat->TakedBy(), boar->UniqID());
}

TEST_F(ObjectsTest, KillingOneselfEarnsNothing) {
    auto* player = Human(tmpl::player);
    player->AddToParametr(SP::expirence, 3200);  // level 6: a kill would be worth 300
    const float before = player->GetParametr(SP::expirence);
    int deaths = 0;
    player->OnDeath.Subscribe([&] { ++deaths; });
    // Dealer and target are the same identity, which is the condition that withholds the reward;
    // otherwise experience would read 3500.
    QVTPC::DamageParameters blow(player->UniqID(), player->UniqID(), 1e6f);
    player->SetDamage(blow);
    ASSERT_TRUE(player->IsDead());
    EXPECT_EQ(deaths, 1);
    EXPECT_FLOAT_EQ(player->GetParametr(SP::expirence), before);
    EXPECT_EQ(player->GetParametr(SP::expPoints), 5.0f) << "no level gained from one's own death";
}

TEST_F(ObjectsTest, IgnoredBlows) {
    auto* player = Human(tmpl::player);
    auto* victim = Human(tmpl::player, {1, 0, 0});
    int damaged = 0;
    QVTPC::LifeObject::GlobalOnDamage.Subscribe([&](QVTPC::DamageParameters&) { ++damaged; });
    // A new blow is built for each call because SetDamage may change the one it is given.
    auto hit = [&] {
        QVTPC::DamageParameters blow(player->UniqID(), victim->UniqID(), 5.0f);
        victim->SetDamage(blow);
    };
    victim->GodMode = true;
    hit();
    // Each guard is lifted before the next is set, so every ignored blow is stopped by one
    // condition alone.
    victim->GodMode = false;
    conversation.inDialog = true;
    hit();
    conversation.inDialog = false;
    EXPECT_EQ(damaged, 0);
    EXPECT_FLOAT_EQ(victim->GetParametr(SP::currentHealth), 20.0f);

    victim->SetParametr(SP::currentHealth, 0);
    int deaths = 0;
    // The listener is added after the health was set to 0, so it can count only a death caused by
    // the blow that follows.
    victim->OnDeath.Subscribe([&] { ++deaths; });
    hit();
    EXPECT_EQ(damaged, 0) << "the dead take no blows";
    EXPECT_EQ(deaths, 0);
    EXPECT_FLOAT_EQ(player->GetParametr(SP::expirence), 0.0f) << "no reward for hitting a corpse";

    // A blow without a number leaves the health as it was.
    auto* other = Human(tmpl::player, {1, 0, 0});
    // Not-a-number spreads through subtraction and compares false with everything, so once stored
    // as health it would defeat later checks against zero or the maximum.
    QVTPC::DamageParameters nan(-1, other->UniqID(), std::nanf(""));
    other->SetDamage(nan);
    EXPECT_FLOAT_EQ(other->GetParametr(SP::currentHealth), 20.0f);
}

TEST_F(ObjectsTest, FatalDamageTestAndTheKillingVolumesBlow) {
    auto* player = Human(tmpl::player);
    player->SetParametr(SP::currentHealth, 10.0f);
    QVTPC::GlobalSettings::PlayerModifications.DefenseBonus = 3;
    // Defence counts, and reaching exactly zero is fatal: 13 - 3 takes all 10 health, while 12.9 -
    // 3 = 9.9 leaves 0.1.
    EXPECT_TRUE(player->IsFatalDamage(13.0f));
    EXPECT_FALSE(player->IsFatalDamage(12.9f));
    player->SetParametr(SP::currentHealth, 0.05f);
    // The result after defence is raised to 0.1, which is more than the 0.05 health left.
    EXPECT_TRUE(player->IsFatalDamage(0.0f)) << "even a glancing blow deals the minimum";

    // The largest float kills through any defence; its number stays printable.
    player->SetParametr(SP::currentHealth, 20.0f);
    QVTPC::DamageParameters blow(-1, 0, FLT_MAX, false, 0.5f, 1.0f);
    player->SetDamage(blow);
    EXPECT_TRUE(player->IsDead());
    ASSERT_EQ(messages.shown.size(), 1u);
    // Converting a float beyond the range of int is undefined in C++, so the shown number is held
    // at 2147483647. The single message also proves that the IsFatalDamage calls above displayed
    // nothing.
    EXPECT_EQ(messages.shown[0].text, "-2147483647");
}

TEST_F(ObjectsTest, ResurrectionRevivesOnlyTheDead) {
    auto* being = Human(tmpl::player);
    being->SetParametr(SP::energy, 40);
    being->SetParametr(SP::hunger, 0.3f);
    int revived = 0, globalRevived = 0;
    being->OnResurrection.Subscribe([&] { ++revived; });
    QVTPC::LifeObject::GlobalOnResurrection.Subscribe([&](QVTPC::LifeObject&) { ++globalRevived; });
    // A wounded but living being must come through unchanged: no event is raised and health stays
    // at 7 instead of being filled.
    being->SetParametr(SP::currentHealth, 7);
    being->Resurrection();
    EXPECT_EQ(revived, 0);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::currentHealth), 7.0f);

    QVTPC::DamageParameters blow(-1, 0, 100.0f);
    being->SetDamage(blow);
    ASSERT_TRUE(being->IsDead());
    being->Resurrection();
    EXPECT_EQ(revived, 1);
    EXPECT_EQ(globalRevived, 1);
    // Revival restores full health and resets hunger from 0.3 to fully fed, but energy keeps the
    // 40 it had before death.
    EXPECT_FLOAT_EQ(being->GetParametr(SP::currentHealth), 20.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::hunger), -10.0f);
    EXPECT_FLOAT_EQ(being->GetParametr(SP::energy), 40.0f);
}

TEST_F(ObjectsTest, BlockChanceFavoursTheLongerReach) {
    auto* spearman = Human(tmpl::player);
    auto* knifeman = Human(tmpl::player, {1, 0, 0});
    Carried(*spearman, tmpl::spear);
    Carried(*knifeman, tmpl::dagger);
    // Weapons sheathed: nobody holds a melee weapon in hand.
    EXPECT_FLOAT_EQ(RPGMath::GetBlockChance(*knifeman, *spearman), 0.0f);
    // Picking the weapons up equipped them, but they count only once the stance is melee.
    spearman->SetCurrentFightState(QVTPC::LifeObject::FightingStates::melee);
    knifeman->SetCurrentFightState(QVTPC::LifeObject::FightingStates::melee);
    EXPECT_FLOAT_EQ(RPGMath::GetBlockChance(*knifeman, *spearman), 0.9f);
    // The order of the arguments matters: swapping the two turns 0.9 into 0.1, and equal reach,
    // tried with the spearman against himself, gives 0.5.
    EXPECT_FLOAT_EQ(RPGMath::GetBlockChance(*spearman, *knifeman), 0.1f);
    EXPECT_FLOAT_EQ(RPGMath::GetBlockChance(*spearman, *spearman), 0.5f);
    // The stance stays melee here, so it is the empty hand alone that brings the chance back to 0.
    knifeman->UnEquip(Slot::meleeOneHand);
    EXPECT_FLOAT_EQ(RPGMath::GetBlockChance(*knifeman, *spearman), 0.0f);
}

// The ranged half of the rules beside the melee half, for the player (whose defence
// bonus differs by stance) holding a sword and a bow or crossbow, with arrows or bolts;
// strength and dexterity differ so the attack shows which one it came from.
using Stance = QVTPC::LifeObject::FightingStates;
// One combination of stance, equipped launcher and carried ammunition. The expected values are
// worked out in the test body from these three.
struct RangedCase {
    Stance stance;
    int launcher;  // tmpl::bow or tmpl::crossbow
    QVTPC::ContainerObject::CollectebleTypes ammo;
};

class RangedRulesTest : public ObjectsTest, public ::testing::WithParamInterface<RangedCase> {};

TEST_P(RangedRulesTest, StanceChoosesAttackDefenceReachAndTimeAndTheAmmoMustFit) {
    using CT = QVTPC::ContainerObject::CollectebleTypes;
    const auto c = GetParam();
    auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
    // 0.8 differs from the 1.0 of the bow and the 1.5 of the crossbow, so the attack time shows
    // which weapon it was taken from.
    gp.OneHandAttackDuration = 0.8f;
    auto* player = Human(tmpl::player);  // level 1
    player->SetParametr(SP::strength, 2);
    player->SetParametr(SP::dexterity, 5);
    auto& mods = QVTPC::GlobalSettings::PlayerModifications;
    mods.DexterityBonus = 2;        // dexterity reads 7; ranged defence +2
    mods.DefenseBonus = 7;          // melee defence +7
    Carried(*player, tmpl::sword);  // +3 melee attack, +0.5 m reach
    auto* launcher = Carried(*player, c.launcher);
    // The sword and the launcher are equipped together in separate slots; the stance, not the
    // equipment, decides which one is in use.
    ASSERT_EQ(player->GetCurrentEquipedID(Slot::bow), launcher->UniqID());
    player->AddCollectebleCount(c.ammo, 1);
    player->SetCurrentFightState(c.stance);

    const bool shoot = c.stance == Stance::shoot;
    const bool bow = c.launcher == tmpl::bow;
    const float launcherBonus = bow ? 2.0f : 4.0f;
    // Dexterity 5 + 2 plus the launcher's bonus gives 9 with the bow and 11 with the crossbow.
    // Both attack values are available in either stance; only the current ones below switch.
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackShoot), 0 + 7 + launcherBonus);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackMeele), 0 + 2 + 3.0f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackCurrent), shoot ? 7 + launcherBonus : 5.0f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::defenceCurrent), shoot ? 2.0f : 7.0f);
    // The melee reach of 2.0 includes the sword's 0.5.
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackDistCurrent), shoot ? 30.0f : 2.0f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackTime), shoot ? (bow ? 1.0f : 1.5f) : 0.8f);
    EXPECT_EQ(player->HoldInHandMeleeWeapon(), !shoot);
    // The stance plays no part: with a bow and one arrow a shot is available even in the melee
    // stance, while a bolt never fits a bow.
    EXPECT_EQ(player->IsShootAvalible(), bow ? c.ammo == CT::arrows : c.ammo == CT::bolts);
}

// All eight combinations of two stances, two launchers and two kinds of ammunition are listed, so
// a rule that mixes up any two of them fails in at least one case.
INSTANTIATE_TEST_SUITE_P(
    StancesLaunchersAmmo, RangedRulesTest,
    ::testing::Values(
        RangedCase{Stance::melee, tmpl::bow, QVTPC::ContainerObject::CollectebleTypes::arrows},
        RangedCase{Stance::melee, tmpl::bow, QVTPC::ContainerObject::CollectebleTypes::bolts},
        RangedCase{Stance::melee, tmpl::crossbow, QVTPC::ContainerObject::CollectebleTypes::arrows},
        RangedCase{Stance::melee, tmpl::crossbow, QVTPC::ContainerObject::CollectebleTypes::bolts},
        RangedCase{Stance::shoot, tmpl::bow, QVTPC::ContainerObject::CollectebleTypes::arrows},
        RangedCase{Stance::shoot, tmpl::bow, QVTPC::ContainerObject::CollectebleTypes::bolts},
        RangedCase{Stance::shoot, tmpl::crossbow, QVTPC::ContainerObject::CollectebleTypes::arrows},
        RangedCase{Stance::shoot, tmpl::crossbow, QVTPC::ContainerObject::CollectebleTypes::bolts}));

}  // namespace
}  // namespace skvtest
