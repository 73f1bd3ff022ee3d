// The invariants of a saved world: a sound world passes, and each kind of
// breakage is found and named.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC::save;

// Damages a known sound world and checks what the invariant functions report and what MendWorld
// repairs. A case starts from a fresh SmallWorld, a lambda damages it through Rec, and the test
// looks for a fragment of the message or compares the mended world with an expected one. Rec
// returns a reference into the world, so changes made through it take effect there, and it throws
// when no record has the identity. The expectations rest on the identities 0 to 8 and the values
// of SmallWorld, so a change to that fixture can break them.
StoredRecord& Rec(StoredWorld& w, std::int32_t id) {
    for (auto& r : w.records)
        if (r && r->_uniqID == id) return *r;
    throw std::logic_error("no record");
}

// The base for the other tests: if SmallWorld had a violation of its own, the cases below could
// find that one instead of theirs.
TEST(SaveCheck, SoundWorldPasses) {
    auto w = savetest::SmallWorld();
    EXPECT_EQ(FindInvariantViolation(w), std::nullopt);
    EXPECT_NO_THROW(CheckInvariants(w));
}

TEST(SaveCheck, EachBrokenInvariantIsNamed) {
    struct Case {
        const char* what;
        std::function<void(StoredWorld&)> breakIt;
        // A fragment of the expected message, so the wording around it may change freely.
        const char* message;
    };
    // Links break by naming an identity without a record, such as 77 or 99, or one of the wrong
    // kind: 2 is a bed, which an inventory cannot hold. Item 3 is the sword the player carries, so
    // adding it to chest 1 puts it in two inventories.
    const Case cases[] = {
        {"no player", [](StoredWorld& w) { Rec(w, 0)._uniqID = 50; }, "no player"},
        {"player not humanoid", [](StoredWorld& w) { Rec(w, 0).cls = RecordClass::Animals; },
         "not a humanoid"},
        {"duplicate identity", [](StoredWorld& w) { Rec(w, 8)._uniqID = 7; }, "identity 7 is used twice"},
        {"identity out of range", [](StoredWorld& w) { Rec(w, 8)._uniqID = 10000; }, "outside 0-9999"},
        {"negative identity", [](StoredWorld& w) { Rec(w, 8)._uniqID = -1; }, "outside 0-9999"},
        {"null record", [](StoredWorld& w) { w.records.emplace_back(); }, "is null"},
        {"inventory names nothing", [](StoredWorld& w) { Rec(w, 1)._inventory->items.push_back(77); },
         "_inventory names identity 77"},
        {"inventory holds a non-item", [](StoredWorld& w) { Rec(w, 1)._inventory->items.push_back(2); },
         "which is not an item"},
        {"item in two inventories", [](StoredWorld& w) { Rec(w, 1)._inventory->items.push_back(3); },
         "item 3 is in the inventories of both"},
        {"carried item with pose", [](StoredWorld& w) { Rec(w, 3)._serializeblePosition = Pose{}; },
         "carried by 0 but has a stored pose"},
        {"equipment names nothing",
         [](StoredWorld& w) {
             // Slot 4 is new, so the only fault is that no record has identity 99.
             Rec(w, 0)._equipedAmmos->entries.push_back({4, 99});
         },
         "_equipedAmmos names identity 99"},
        {"duplicate dictionary key",
         [](StoredWorld& w) {
             // The player already has key 1 with the value 100, and the entries are a plain
             // sequence that accepts a second one.
             Rec(w, 0)._specifidParams->entries.push_back({1, 5.0f});
         },
         "holds the key 1 twice"},
        {"key names nothing", [](StoredWorld& w) { Rec(w, 1)._keyId = 42; }, "_keyId names identity 42"},
        {"owned object names nothing",
         [](StoredWorld& w) { Rec(w, 0)._humAiKnowelegeBase->_ownObjects->items.push_back(31); },
         "_ownObjects names identity 31"},
        {"quest target names nothing", [](StoredWorld& w) { Rec(w, 8)._targetIds->push_back(12); },
         "_targetIds names identity 12"},
        {"fighter names nothing", [](StoredWorld& w) { Rec(w, 6).Fighters->items.push_back(13); },
         "Fighters names identity 13"},
        {"object in use names nothing", [](StoredWorld& w) { Rec(w, 0)._currentInterObject = 14; },
         "_currentInterObject names identity 14"},
        {"clock with pose", [](StoredWorld& w) { Rec(w, 7)._serializeblePosition = Pose{}; },
         "never stores one"},
        {"two clocks",
         [](StoredWorld& w) {
             // A copy, not a reference, so the first clock keeps identity 7. The new identity 70
             // is unused; otherwise the duplicate would be a violation as well.
             auto c = Rec(w, 7);
             c._uniqID = 70;
             w.records.push_back(c);
         },
         "2 world clock records"},
        {"two arenas",
         [](StoredWorld& w) {
             // Copied and given the unused identity 60 for the same reason as the second clock.
             auto c = Rec(w, 6);
             c._uniqID = 60;
             w.records.push_back(c);
         },
         "2 arena records"},
    };
    for (const auto& c : cases) {
        auto w = savetest::SmallWorld();
        c.breakIt(w);
        auto v = FindInvariantViolation(w);
        // Must stop here on failure, because the next line dereferences the result.
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_NE(v->find(c.message), std::string::npos) << c.what << ": " << *v;
        // The throwing form has to reject the same world that the searching form reported on.
        EXPECT_THROW(CheckInvariants(w), SaveError) << c.what;
    }
}

// Two unrelated breaks give exactly two messages, so the search goes on after the first one and
// the doubled identity causes no further reports.
TEST(SaveCheck, EveryBrokenInvariantIsListed) {
    auto w = savetest::SmallWorld();
    Rec(w, 1)._keyId = 42;
    Rec(w, 8)._uniqID = 7;
    const auto all = FindInvariantViolations(w);
    ASSERT_EQ(all.size(), 2u);
    // The identity comes first although the key was broken first: the order follows the checks,
    // not the damage.
    EXPECT_NE(all[0].find("identity 7 is used twice"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("_keyId names identity 42"), std::string::npos) << all[1];
}

// Links to records that are gone are dropped with the meaning of their kind;
// after that the world keeps every invariant and nothing else changed.
TEST(SaveCheck, MendDropsLinksToRecordsThatAreGone) {
    struct Case {
        const char* what;
        std::function<void(StoredWorld&)> breakIt;
        std::function<void(StoredWorld&)> expected;  // the sound world as the mend leaves it
        const char* line;
    };
    const Case cases[] = {
        {"inventory",
         [](StoredWorld& w) {
             // The links to 77 and 78 go and the 4 between them stays, which gives back the {4} of
             // SmallWorld. That is why this case needs no expected change.
             Rec(w, 1)._inventory->items = {77, 4, 78};
         },
         {},
         "_inventory names identity 77"},
        {"equipment slot",
         [](StoredWorld& w) {
             Rec(w, 0)._equipedAmmos->entries.push_back({4, 99});
         },
         {},
         "slot 4 is emptied"},
        {"owned object",
         [](StoredWorld& w) { Rec(w, 0)._humAiKnowelegeBase->_ownObjects->items.push_back(31); },
         {},
         "_ownObjects names identity 31"},
        {"kill-quest target",
         [](StoredWorld& w) {
             // Only 0 has a record, so {12, 0, 13} shrinks to the original {0}. The next case
             // loses its sole target and must end with an empty list, not an absent one.
             Rec(w, 8)._targetIds = std::vector<std::int32_t>{12, 0, 13};
         },
         {},
         "counts as dead"},
        {"every kill-quest target",
         [](StoredWorld& w) { Rec(w, 8)._targetIds = std::vector<std::int32_t>{12}; },
         [](StoredWorld& w) { Rec(w, 8)._targetIds->clear(); }, "_targetIds names identity 12"},
        {"arena fighter",
         [](StoredWorld& w) { Rec(w, 6).Fighters->items.push_back(13); },
         {},
         "Fighters names identity 13"},
        {"key of a chest", [](StoredWorld& w) { Rec(w, 1)._keyId = 42; },
         [](StoredWorld& w) { Rec(w, 1)._keyId = -1; }, "the chest opens without one"},
        {"object in use",
         [](StoredWorld& w) {
             // The expected world is the plain SmallWorld, so mending has to reset both this field
             // and the interaction below, not just the broken link.
             Rec(w, 0)._currentInterObject = 14;
             Rec(w, 0)._currentInterInteractionHum = 105;  // asleep in a bed that is gone
         },
         {},
         "the humanoid uses nothing"},
    };
    for (const auto& c : cases) {
        auto w = savetest::SmallWorld();
        c.breakIt(w);
        auto want = savetest::SmallWorld();
        // An empty function means that the mend restores SmallWorld exactly. Calling an empty
        // std::function would throw, hence the test.
        if (c.expected) c.expected(want);
        // MendWorld changes w in place and returns what it did.
        const auto mends = MendWorld(w);
        ASSERT_FALSE(mends.empty()) << c.what;
        // Only the first mend is examined, and the number is left open, as a case may break more
        // than one link.
        EXPECT_EQ(mends[0].kind, WorldMend::Kind::danglingReference) << c.what;
        EXPECT_NE(mends[0].text.find(c.line), std::string::npos) << c.what << ": " << mends[0].text;
        EXPECT_EQ(FindInvariantViolations(w), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(w, want) << c.what;
        EXPECT_TRUE(MendWorld(w).empty()) << c.what << ": a second mend finds nothing";
    }
    // A world without faults must come back without mends and unchanged.
    auto sound = savetest::SmallWorld();
    EXPECT_TRUE(MendWorld(sound).empty());
    EXPECT_EQ(sound, savetest::SmallWorld());
}

// Each case makes one value NaN or infinite and expects a single mend with a replacement that
// depends on the field.
TEST(SaveCheck, MendGivesNonFiniteFloatsSaneValues) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* what;
        std::function<void(StoredWorld&)> breakIt;
        std::function<void(StoredWorld&)> expected;
    };
    // The home case has no expected change because home and position are equal in SmallWorld, so
    // copying the position restores it. The life parameter is entries[1], key 2; its mend removes
    // the entry instead of writing a number.
    const Case cases[] = {
        {"player position goes home",
         [&](StoredWorld& w) {
             // Home and position start out equal, so home is moved to x 9 to show where the mended
             // position comes from.
             Rec(w, 0)._humAiKnowelegeBase->_homePosition->_posX = 9;
             Rec(w, 0)._serializeblePosition->_posY = nan;
         },
         [](StoredWorld& w) {
             Rec(w, 0)._humAiKnowelegeBase->_homePosition->_posX = 9;
             // Only y was lost, yet x becomes 9 too: the place is taken from home as a whole, not
             // coordinate by coordinate.
             Rec(w, 0)._serializeblePosition->_posX = 9;
         }},
        {"an item on the ground goes to the player's spawn",
         [&](StoredWorld& w) {
             Rec(w, 5)._serializeblePosition->_posZ = -inf;
             // A yaw unlike the spawn's 90.5, to show that the item keeps its own angle when it is
             // moved.
             Rec(w, 5)._serializeblePosition->_rotY = 15;
         },
         [](StoredWorld& w) {
             *Rec(w, 5)._serializeblePosition = *Rec(w, 0)._humAiKnowelegeBase->_homePosition;
             Rec(w, 5)._serializeblePosition->_rotY = 15;
         }},
        {"an angle becomes 0", [&](StoredWorld& w) { Rec(w, 2)._serializeblePosition->_rotY = nan; },
         [](StoredWorld& w) { Rec(w, 2)._serializeblePosition->_rotY = 0; }},
        {"a home becomes the position",
         [&](StoredWorld& w) { Rec(w, 0)._humAiKnowelegeBase->_homePosition->_posX = inf; },
         {}},
        {"a life parameter goes back to its default",
         [&](StoredWorld& w) { Rec(w, 0)._specifidParams->entries[1].second = nan; },
         [](StoredWorld& w) { Rec(w, 0)._specifidParams->entries.pop_back(); }},
        {"the roaming radius starts again",
         [&](StoredWorld& w) { Rec(w, 0)._humAiKnowelegeBase->_homePositionRandom = nan; },
         {}},
        {"a job's place is where the humanoid stands",
         [&](StoredWorld& w) {
             Rec(w, 0)._humAiKnowelegeBase->_currentAIJob->_position = Pose{};
             Rec(w, 0)._humAiKnowelegeBase->_currentAIJob->_position->_posX = nan;
         },
         [](StoredWorld& w) {
             // The job gets the player's coordinates 1, 2, 3 but not the yaw of 90.5; its angle
             // stays 0.
             auto& job = Rec(w, 0)._humAiKnowelegeBase->_currentAIJob->_position;
             job = *Rec(w, 0)._serializeblePosition;
             job->_rotY = 0;
         }},
    };
    for (const auto& c : cases) {
        auto w = savetest::SmallWorld();
        c.breakIt(w);
        auto want = savetest::SmallWorld();
        if (c.expected) c.expected(want);
        const auto mends = MendWorld(w);
        // One mend per case, even where several coordinates change together.
        ASSERT_EQ(mends.size(), 1u) << c.what;
        EXPECT_EQ(mends[0].kind, WorldMend::Kind::nonFiniteFloat) << c.what;
        EXPECT_EQ(w, want) << c.what << ": " << mends[0].text;
    }
    // An animal whose position and home are both lost stands at the player's spawn.
    auto w = savetest::SmallWorld();
    StoredRecord boar;
    boar.cls = RecordClass::AllEatAnimalObj;
    // The first identity SmallWorld leaves free.
    boar._uniqID = 9;
    boar._serializeblePosition = Pose{};
    boar._serializeblePosition->_posX = nan;
    boar._homePosX = nan;
    w.records.push_back(boar);
    // Position and home are mended separately, so there are two reports.
    EXPECT_EQ(MendWorld(w).size(), 2u);
    const auto& spawn = *Rec(w, 0)._humAiKnowelegeBase->_homePosition;
    EXPECT_EQ(Rec(w, 9)._serializeblePosition->_posX, spawn._posX);
    EXPECT_EQ(Rec(w, 9)._homePosX, spawn._posX);
    // Only the home's x was lost, yet z must match the spawn as well, so the home is replaced as a
    // whole.
    EXPECT_EQ(Rec(w, 9)._homePosZ, spawn._posZ);
}

// The value -1 passes both as a chest key and in an equipment slot, where 42 and 99 are violations
// above. Slot 2 is new, so no key is doubled.
TEST(SaveCheck, NoneIsAllowedWhereTheFieldMeansNone) {
    auto w = savetest::SmallWorld();
    Rec(w, 1)._keyId = -1;
    Rec(w, 0)._equipedAmmos->entries.push_back({2, -1});
    EXPECT_EQ(FindInvariantViolation(w), std::nullopt);
}

}  // namespace
