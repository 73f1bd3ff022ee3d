// A use queued as the character's action runs half a second later; when it does not take
// there, the player is told why (the object's own refusals, a lock or another user, are
// raised as interaction failures the HUD shows, and not told twice), and nobody else is.
#include <functional>
#include <string>
#include <vector>

#include "objects/UseRules.hpp"
#include "tests/combat/ActionsFixture.hpp"

namespace {

using namespace skvtest;
using A = QVTPC::CCSingleActions;

struct UseCase {
    const char* what;
    // Makes the object to use (the player stands at the origin) and returns it; `after`
    // runs once the action is queued, before it runs.
    std::function<int()> make;
    std::function<void(int id)> after;
    bool takes;
    std::vector<std::string> told;  // what the use itself told the player
    std::vector<QVTPC::InteractiveObject::FailureTypes> raised;
};

class UseFailureTest : public ActionsTest {
  protected:
    QVTPC::HumanoidObject* Person(engine::Vector3 pos) { return Human(tmpl::merchant, pos); }
    QVTPC::LockedContainerObj* MakeChest(engine::Vector3 pos) { return Chest(pos); }
};

TEST_F(UseFailureTest, AQueuedUseThatDoesNotTakeTellsThePlayerWhy) {
    using FT = QVTPC::InteractiveObject::FailureTypes;
    auto* player = Human(tmpl::player);
    ASSERT_EQ(player->UniqID(), 0);
    std::vector<FT> raised;
    player->OnInteractionFailure.Subscribe([&](int, FT f, int) { raised.push_back(f); });
    auto a = Bind(player);

    const auto person = [this](bool talks, engine::Vector3 pos) {
        return [this, talks, pos] {
            conversation.converses = talks;
            return Person(pos)->UniqID();
        };
    };
    const UseCase cases[] = {
        {"a person with nothing to say", person(false, {1, 0, 0}), {}, false, {"<uiUseNothingToSay>"}, {}},
        {"a person who walked out of reach while the action ran",
         person(true, {1, 0, 0}),
         [](int id) {
             Mgr::Get(id)->SetPosition({10, 0, 0});
         },
         false,
         {"<uiUseTooFar>"},
         {}},
        {"a chest somebody else has open",
         [this] {
             auto* chest = MakeChest({1, 0, 0});
             chest->StartUse(Person({1, 0, 1})->UniqID());
             return chest->UniqID();
         },
         {},
         false,
         {},
         {FT::busy}},
        {"a locked chest whose key is not carried",
         [this] {
             auto* chest = MakeChest({1, 0, 0});
             chest->SetKeyId(
                 Mgr::CreatNewNoTradeble({5, 0, 5}, engine::Quaternion::identity(), tmpl::key)->UniqID());
             return chest->UniqID();
         },
         {},
         false,
         {},
         {FT::needKey}},
        {"bread that was eaten before the action ran",
         [] {
             return Mgr::CreatNewFood({0.5f, 0, 0}, engine::Quaternion::identity(), tmpl::bread)->UniqID();
         },
         [](int id) { Mgr::Remove(id); },
         false,
         {"<uiUseGone>"},
         {}},
        {"bread in reach",
         [] {
             return Mgr::CreatNewFood({0.5f, 0, 0}, engine::Quaternion::identity(), tmpl::bread)->UniqID();
         },
         {},
         true,
         {},
         {}},
        {"a free chest",
         [this] {
             return MakeChest({1, 0, 0})->UniqID();
         },
         {},
         true,
         {},
         {}},
    };
    for (const UseCase& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        raised.clear();
        const int id = c.make();
        a.body->selected = id;
        ASSERT_TRUE(a.q->DoActions(A::StartUseObject)) << a.q->LastRefusal();
        if (c.after) c.after(id);
        EXPECT_TRUE(messages.shown.empty()) << "nothing is told before the action runs";
        Run(1.1f, {a.q.get()});
        const bool took =
            player->CurrentInterObject() == id ||
            (Mgr::GetAs<QVTPC::TakebleObject>(id) && Mgr::GetAs<QVTPC::TakebleObject>(id)->TakedBy() == 0);
        EXPECT_EQ(took, c.takes);
        std::vector<std::string> told;
        for (const auto& m : messages.shown) told.push_back(m.text);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(raised, c.raised);
        // The next case starts with the player's hands free.
        if (auto* used = Mgr::GetAs<QVTPC::InteractiveObject>(player->CurrentInterObject())) used->StopUse(0);
        conversation.converses = true;
    }
}

TEST_F(UseFailureTest, OnlyThePlayerIsToldAndTheCheckChangesNothing) {
    auto* player = Human(tmpl::player);
    auto* trader = Person({20, 0, 0});
    auto* silent = Person({21, 0, 0});
    conversation.converses = false;
    // Another person's use that does not take tells the player nothing.
    EXPECT_EQ(QVTPC::UseRules::StartAndTell(*trader, silent->UniqID()), "uiUseNothingToSay");
    EXPECT_TRUE(messages.shown.empty());
    // The check only asks: a chest out of reach stays free and nobody hears of it.
    auto* chest = MakeChest({2.5f, 0, 0});
    chest->StartUse(Person({2.5f, 0, 1})->UniqID());
    EXPECT_EQ(QVTPC::UseRules::Obstacle(*player, *chest), "busy");
    EXPECT_NE(chest->CurrentUserID(), player->UniqID());
    auto* far = MakeChest({9, 0, 0});
    EXPECT_EQ(QVTPC::UseRules::Obstacle(*player, *far), "uiUseTooFar");
    EXPECT_EQ(far->CurrentUserID(), -1);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
