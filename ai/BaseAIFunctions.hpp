// The steps of the take, loot and sleep jobs that the on-screen and the off-screen
// states share. Each answers whether it completed the current job. Starting to use a
// bed goes through `startUse`, so the on-screen form can request it of the character's
// action queue (as the player's input does) while the off-screen form uses the record
// directly (the default).
#pragma once

#include <functional>

namespace QVTPC {

class HumanoidObject;
class InteractiveObject;

struct BaseAIFunctions {
    // Asks for `human` to start using `target`.
    using StartUseFn = std::function<void(HumanoidObject& human, InteractiveObject& target)>;

    // A takeable item with this identity lies in the world (in no container).
    static bool ObjectExistAndNoTaked(int id);

    // When the job's target is among the records the human can use now (within reach,
    // in front, in sight): a container it may open is opened, everything but food is
    // put back from what it offers, the food is taken, the container is let go; the job
    // is completed in every such case. Nothing while the target is not within reach.
    static bool LootJobTryComlete(HumanoidObject& human);

    // Above 0.9 of its maximum energy the sleeper gets up and the job is done. Else an
    // offered sleepToRepair is chosen, and the human starts using its first own bed that
    // is free or its own when that bed is the job's target; without such a bed the job
    // is given up.
    static bool SleepJobTryComplete(HumanoidObject& hum, const StartUseFn& startUse = {});

    // The share of the maximal energy above which a sleeper gets up.
    static constexpr float kRestedShare = 0.9f;
};

}  // namespace QVTPC
