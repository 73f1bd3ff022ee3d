// The invariants of a saved world: a sound world passes, and each kind of
// breakage is found and named.
#include <gtest/gtest.h>

#include <functional>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC::save;

StoredRecord& Rec(StoredWorld& w, std::int32_t id) {
    for (auto& r : w.records)
        if (r && r->_uniqID == id) return *r;
    throw std::logic_error("no record");
}

TEST(SaveCheck, SoundWorldPasses) {
    auto w = savetest::SmallWorld();
    EXPECT_EQ(FindInvariantViolation(w), std::nullopt);
    EXPECT_NO_THROW(CheckInvariants(w));
}

TEST(SaveCheck, EachBrokenInvariantIsNamed) {
    struct Case {
        const char* what;
        std::function<void(StoredWorld&)> breakIt;
        const char* message;
    };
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
             Rec(w, 0)._equipedAmmos->entries.push_back({4, 99});
         },
         "_equipedAmmos names identity 99"},
        {"duplicate dictionary key",
         [](StoredWorld& w) {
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
        {"clock with pose", [](StoredWorld& w) { Rec(w, 7)._serializeblePosition = Pose{}; },
         "never stores one"},
        {"two clocks",
         [](StoredWorld& w) {
             auto c = Rec(w, 7);
             c._uniqID = 70;
             w.records.push_back(c);
         },
         "2 world clock records"},
        {"two arenas",
         [](StoredWorld& w) {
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
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_NE(v->find(c.message), std::string::npos) << c.what << ": " << *v;
        EXPECT_THROW(CheckInvariants(w), SaveError) << c.what;
    }
}

TEST(SaveCheck, NoneIsAllowedWhereTheFieldMeansNone) {
    auto w = savetest::SmallWorld();
    Rec(w, 1)._keyId = -1;
    Rec(w, 0)._equipedAmmos->entries.push_back({2, -1});
    EXPECT_EQ(FindInvariantViolation(w), std::nullopt);
}

}  // namespace
