// A queue bound to a stand-in body: the test sets the surface, the selection, the pose,
// the move vector and the clock, and reads back the pushes the queue asked for. The
// records come from the objects fixture's catalogue and the real registry.
#pragma once

#include <optional>
#include <vector>

#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/WorldRecords.hpp"
#include "tests/objects/ObjectsFixture.hpp"

namespace skvtest {

struct RecordedPush {
    std::optional<engine::Vector3> center;
    engine::Vector3 v;
    float duration;
};

class StandInBody : public QVTPC::IActionsOwner {
  public:
    QVTPC::LifeObject* Params() override { return record; }
    int SelectedObjID() override { return selected; }
    void SetSelectedObjID(int id) override { selected = id; }
    std::optional<engine::Vector3> SelectedObjectPosition() override { return selectedPos; }
    bool OnGround() override { return onGround; }
    engine::Vector3 BodyPosition() override { return position; }
    engine::Vector3 BodyForward() override { return forward; }
    engine::Vector3 BodyRight() override { return right; }
    engine::Vector3 MoveVector() override { return move; }
    void Push(const engine::Vector3& v, float d) override { pushes.push_back({std::nullopt, v, d}); }
    void Push(const engine::Vector3& c, const engine::Vector3& v, float d) override {
        pushes.push_back({c, v, d});
    }
    const QVTPC::DamageParameters* LastDamage() override { return lastDamage ? &*lastDamage : nullptr; }
    float PhysicsTime() override { return *clock; }
    float FixedStep() override { return 0.03f; }

    QVTPC::LifeObject* record = nullptr;
    int selected = -1;
    std::optional<engine::Vector3> selectedPos;
    bool onGround = true;
    engine::Vector3 position{0, 0, 0};
    engine::Vector3 forward{0, 0, 1};
    engine::Vector3 right{1, 0, 0};
    engine::Vector3 move{0, 0, 0};
    std::optional<QVTPC::DamageParameters> lastDamage;
    std::vector<RecordedPush> pushes;
    const float* clock = nullptr;
};

class ActionsTest : public ObjectsTest {
  protected:
    using A = QVTPC::CCSingleActions;
    using FS = QVTPC::LifeObject::FightingStates;

    void SetUp() override {
        ObjectsTest::SetUp();
        QVTPC::CharContrActions::ResetStaticEvents();
        // The blows here land on nobody; a miss costing time would blur the queue's own
        // timing (the melee tests cover what a miss costs).
        QVTPC::GlobalSettings::Inst().GPSettings.DelayOnMissChance = 0.0f;
    }
    void TearDown() override {
        QVTPC::CharContrActions::ResetStaticEvents();
        ObjectsTest::TearDown();
    }

    // A queue for `record` on a stand-in body; the body stays reachable through `body`.
    struct Actor {
        StandInBody* body;
        std::unique_ptr<QVTPC::CharContrActions> q;
    };
    Actor Bind(QVTPC::LifeObject* record) {
        auto owner = std::make_unique<StandInBody>();
        owner->record = record;
        owner->clock = &now;
        StandInBody* raw = owner.get();
        return {raw, std::make_unique<QVTPC::CharContrActions>(std::move(owner))};
    }

    // Physics steps of 0.03 s for `seconds`, advancing every queue given.
    void Run(float seconds, std::initializer_list<QVTPC::CharContrActions*> queues) {
        const int steps = static_cast<int>(seconds / 0.03f + 0.5f);
        for (int i = 0; i < steps; ++i) {
            now += 0.03f;
            for (auto* q : queues) q->Update();
        }
    }

    // Well past the start, so the first dodge is not within a second of "never".
    float now = 10.0f;
};

}  // namespace skvtest
