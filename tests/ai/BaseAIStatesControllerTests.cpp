// The slot switching both forms of the AI share: which states a job wants, that a state
// is broken off only when its slot changes type, that `attackTarget` leaves the slots
// alone, that the dead do nothing, and that Release breaks off both states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/BaseAIStatesController.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"

namespace {

using namespace QVTPC;
using J = AIJobTypes;
using S = AiStateTypes;

// A state that writes what happens to it into a shared log.
class LoggingState : public EntityAIState {
  public:
    LoggingState(S type, std::vector<std::string>& log) : _log(log) { _aiStateType = type; }
    void Start() override { _log.push_back(std::string("start ") + TypeName(_aiStateType)); }
    void Update(float) override { _log.push_back(std::string("update ") + TypeName(_aiStateType)); }
    void Breack() override { _log.push_back(std::string("breack ") + TypeName(_aiStateType)); }

  private:
    std::vector<std::string>& _log;
};

class LoggingController : public BaseAIStatesController {
  public:
    using BaseAIStatesController::BaseAIStatesController;
    std::unique_ptr<EntityAIState> CreateStates(S type) override {
        ++created;
        return std::make_unique<LoggingState>(type, log);
    }
    std::vector<std::string> log;
    int created = 0;
};

class BaseAIStatesControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TPCObjectsManager::ResetForTests();
        GameDataBase::SetInstance(GameDataBase::FromJson(
            nlohmann::json::parse(R"({"_chars": [{"name": "player"}, {"name": "villager"}]})"), "states test"));
        TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0.0f, 0);
        human = TPCObjectsManager::CreatNewHuman({3, 0, 0}, 0.0f, 1);
    }
    void TearDown() override {
        TPCObjectsManager::ResetForTests();
        GameDataBase::Destroy();
    }
    void Give(J type) {
        auto& kb = human->HumAiKnowelegeBase();
        while (kb.CurrentAiJob().JobType() != J::none) kb.CompleteCurrentAIJob();
        if (type != J::none) kb.SetCurrentAIJob(AIJobData(type, 0));
    }
    HumanoidObject* human = nullptr;
};

TEST_F(BaseAIStatesControllerTest, EveryJobWantsItsPairOfStates) {
    struct Case {
        J job;
        std::optional<S> move, action;
    };
    const std::vector<Case> cases = {
        {J::none, S::entity, S::entity},
        {J::attackTarget, std::nullopt, std::nullopt},
        {J::sleep, S::walkTo, S::sleepAction},
        {J::goToHunting, S::walkTo, S::entity},
        {J::kill, S::fightingMove, S::fighting},
        {J::takeItem, S::walkTo, S::take},
        {J::lootContainer, S::walkTo, S::lootAction},
        {J::eat, S::entity, S::eat},
        {J::moveTo, S::walkTo, S::walkinToComleter},
        {J::autoActivateDialog, S::walkTo, S::autoUse},
        {static_cast<J>(42), S::entity, S::entity},
    };
    for (const auto& c : cases) {
        const auto w = BaseAIStatesController::StatesForJob(c.job);
        EXPECT_EQ(w.move, c.move) << static_cast<int>(c.job);
        EXPECT_EQ(w.action, c.action) << static_cast<int>(c.job);
    }
}

TEST_F(BaseAIStatesControllerTest, SlotsChangeOnlyWhenTheJobWantsAnotherType) {
    LoggingController c(*human);
    EXPECT_EQ(BaseAIStatesController::For(human->UniqID()), &c);
    EXPECT_EQ(c.CurrentMoveState().AiStateType(), S::entity);

    // The first step makes the form's own idle states for a none job; later ones keep them.
    c.Update(0.03f);
    c.Update(0.03f);
    EXPECT_EQ(c.created, 2);
    EXPECT_EQ(c.log, (std::vector<std::string>{"start entity", "start entity", "update entity", "update entity",
                                               "update entity", "update entity"}));
    c.log.clear();

    Give(J::moveTo);
    c.Update(0.03f);
    c.Update(0.03f);
    EXPECT_EQ(c.log, (std::vector<std::string>{"breack entity", "start walkTo", "breack entity",
                                               "start walkinToComleter", "update walkTo", "update walkinToComleter",
                                               "update walkTo", "update walkinToComleter"}));
    c.log.clear();

    // sleep keeps the walk (the same state object) and swaps the action.
    EntityAIState* walk = &c.CurrentMoveState();
    Give(J::sleep);
    c.Update(0.03f);
    EXPECT_EQ(&c.CurrentMoveState(), walk);
    EXPECT_EQ(c.log, (std::vector<std::string>{"breack walkinToComleter", "start sleepAction", "update walkTo",
                                               "update sleepAction"}));
    c.log.clear();

    // attackTarget leaves both slots running as they are.
    Give(J::attackTarget);
    c.Update(0.03f);
    EXPECT_EQ(c.log, (std::vector<std::string>{"update walkTo", "update sleepAction"}));
    c.log.clear();

    c.Release();
    EXPECT_EQ(c.log, (std::vector<std::string>{"breack walkTo", "breack sleepAction"}));
    EXPECT_EQ(c.CurrentActionState().AiStateType(), S::entity);
    // After a release the next step adopts the job's states afresh.
    c.log.clear();
    Give(J::eat);
    c.Update(0.03f);
    EXPECT_EQ(c.log, (std::vector<std::string>{"start entity", "start eat", "update entity", "update eat"}));
}

TEST_F(BaseAIStatesControllerTest, AStandInOfAnotherTypeIsNotRemadeEveryStep) {
    // The base makes plain idle states for every type.
    BaseAIStatesController c(*human);
    Give(J::kill);
    c.Update(0.03f);
    EntityAIState* first = &c.CurrentMoveState();
    c.Update(0.03f);
    EXPECT_EQ(&c.CurrentMoveState(), first);
}

TEST_F(BaseAIStatesControllerTest, TheDeadDoNothingAndTheTableForgetsAGoneController) {
    {
        LoggingController c(*human);
        Give(J::kill);
        human->SetParametr(LifeObject::SpecifedParams::currentHealth, 0);
        ASSERT_TRUE(human->IsDead());
        c.Update(0.03f);
        EXPECT_TRUE(c.log.empty());
        {
            LoggingController newer(*human);
            EXPECT_EQ(BaseAIStatesController::For(human->UniqID()), &newer);
        }
        EXPECT_EQ(BaseAIStatesController::For(human->UniqID()), &c);
    }
    EXPECT_EQ(BaseAIStatesController::For(human->UniqID()), nullptr);
}

}  // namespace
