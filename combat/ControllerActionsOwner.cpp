// The character controller seen from its action queue: the record, the selection, the
// surface state, the body's pose and pushes. Until the controller's code is part of the
// build the adapter is an unbound owner, so the queue refuses everything but revival.
#include "combat/CharContrActions.hpp"

#if __has_include("character/CharacterController.hpp")
#include "character/CharacterController.hpp"
#define SKV_HAS_CHARACTER_CONTROLLER 1
#endif

namespace QVTPC {

namespace {

class UnboundOwner final : public IActionsOwner {
  public:
    LifeObject* Params() override { return nullptr; }
    int SelectedObjID() override { return -1; }
    void SetSelectedObjID(int) override {}
    std::optional<engine::Vector3> SelectedObjectPosition() override { return std::nullopt; }
    bool OnGround() override { return false; }
    engine::Vector3 BodyPosition() override { return engine::Vector3::zero(); }
    engine::Vector3 BodyForward() override { return engine::Vector3::forward(); }
    engine::Vector3 BodyRight() override { return {1, 0, 0}; }
    engine::Vector3 MoveVector() override { return engine::Vector3::zero(); }
    void Push(const engine::Vector3&, float) override {}
    void Push(const engine::Vector3&, const engine::Vector3&, float) override {}
    const DamageParameters* LastDamage() override { return nullptr; }
};

}  // namespace

std::unique_ptr<IActionsOwner> MakeControllerActionsOwner(CharacterController& /*controller*/) {
    return std::make_unique<UnboundOwner>();
}

}  // namespace QVTPC
