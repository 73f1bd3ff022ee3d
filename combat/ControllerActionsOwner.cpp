// The character controller seen from its action queue: the record, the selection, the
// surface state, the body's pose and pushes.
#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "engine/scene/Node.hpp"

namespace QVTPC {

namespace {

// Forwards the queue's calls to one controller and caches nothing, so a change of selection, pose
// or surface shows at the next call. The controller is borrowed through a plain pointer and must
// outlive this adapter.
class ControllerOwner final : public IActionsOwner {
  public:
    explicit ControllerOwner(CharacterController& cc) : _cc(&cc) {}
    CharacterController* Controller() override { return _cc; }
    // Checked on each call: a failed RecordAlive gives the queue nullptr, its sign for an unbound
    // body, instead of the controller's record.
    LifeObject* Params() override { return _cc->RecordAlive() ? _cc->Params() : nullptr; }
    int SelectedObjID() override { return _cc->SelectedObjID(); }
    void SetSelectedObjID(int id) override { _cc->SetSelectedObjID(id); }
    std::optional<engine::Vector3> SelectedObjectPosition() override {
        // Without a scene node the result is empty, whatever id SelectedObjID returns.
        if (engine::Node* n = _cc->SelectedObject()) return n->position();
        return std::nullopt;
    }
    bool OnGround() override { return _cc->CurSurfState() == SurfaseStates::onGround; }
    engine::Vector3 BodyPosition() override { return _cc->Position(); }
    engine::Vector3 BodyForward() override { return _cc->Forward(); }
    engine::Vector3 BodyRight() override { return _cc->Right(); }
    engine::Vector3 MoveVector() override { return _cc->MoveVector(); }
    void Push(const engine::Vector3& v, float duration) override { _cc->Push(v, duration); }
    void Push(const engine::Vector3& center, const engine::Vector3& v, float duration) override {
        _cc->Push(center, v, duration);
    }
    // Never nullptr here, so a non-null result does not prove that a hit took place.
    const DamageParameters* LastDamage() override { return &_cc->LastDamage; }
    // A static call: the clock does not depend on which controller is bound.
    float PhysicsTime() override { return CharacterController::PhysicsTime(); }
    float FixedStep() override { return CharacterController::FixedStep(); }

  private:
    CharacterController* _cc;
};

}  // namespace

std::unique_ptr<IActionsOwner> MakeControllerActionsOwner(CharacterController& controller) {
    return std::make_unique<ControllerOwner>(controller);
}

}  // namespace QVTPC
