// A random death pose.
#include "character/RandomBlandeTree.hpp"

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Random.hpp"

namespace QVTPC {

void RandomBlandeTree::Configure(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    // A state that does not set RandomMax gets 3.
    RandomMax = engine::json::Optional<int>(config, "RandomMax", 3, place);
    if (RandomMax < 1) engine::json::Fail(place / "RandomMax", "must be 1 or more");
}

// Draws anew on every entry into the state, so the pose number is not kept from an earlier one.
void RandomBlandeTree::OnStateEnter(engine::Animator& animator, int) {
    animator.SetInteger("AnimNumDeath", engine::Random::Range(0, RandomMax));
}

void RandomBlandeTree::RegisterType() {
    // The factory makes a new object on each call, so RandomMax configured on one is not shared
    // with another.
    if (!engine::AnimatorStateScript::Registered("RandomBlandeTree"))
        engine::AnimatorStateScript::Register("RandomBlandeTree", [] { return std::make_unique<RandomBlandeTree>(); });
}

}  // namespace QVTPC
