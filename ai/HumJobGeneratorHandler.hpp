// The job generator of every humanoid: on each visit of its handler it drops failed and
// stale jobs and decides what the character does next (a self-starting dialog, sleep,
// eat, hunt or gather, go home, fight an enemy in sight), and it answers blows to the
// character and to those its faction protects. It only writes jobs into the knowledge
// base; the AI states that carry them out read the current job and complete it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/records/AIJobData.hpp"
#include "core/records/Event.hpp"
#include "engine/platform/Random.hpp"

namespace QVTPC {

class BaseObjectHandler;
class HumanoidObjectHandler;
class HumanoidObject;
class HumAIKnowelegeBase;
class DamageParameters;

// The dialogs that a character starts by itself, supplied by the dialog layer; until
// it installs itself nobody has any.
class ISelfStartingDialogs {
  public:
    struct Entry {
        int dialogId = -1;
        bool onlyIfVisible = false;  // autoStartIfVisible; otherwise autoStartEvryware
    };
    virtual ~ISelfStartingDialogs() = default;
    // The self-starting dialogs of the character's template, in data order.
    virtual std::vector<Entry> Collect(HumanoidObject& character) = 0;
    // Whether `player` can start the dialog with `partner` (repetition not forced).
    virtual bool CanStart(int dialogId, HumanoidObject& player, HumanoidObject& partner) = 0;
};

class HumJobGeneratorHandler {
  public:
    static constexpr float enemyDetectDist = 15.0f;
    static constexpr float kSleepEnergyShare = 0.2f;
    static constexpr float kEatHunger = -5.0f;
    static constexpr int kEnoughFood = 2;
    static constexpr float kHuntExclusion = 10.0f;
    static constexpr float kHuntScatter = 5.0f;
    static constexpr float kGatherScatter = 2.0f;
    static constexpr float kEatTimeout = 10.0f;
    static constexpr float kHuntTimeout = 120.0f;

    HumJobGeneratorHandler(BaseObjectHandler& handler, HumanoidObject& humanoid);
    ~HumJobGeneratorHandler();
    HumJobGeneratorHandler(const HumJobGeneratorHandler&) = delete;
    HumJobGeneratorHandler& operator=(const HumJobGeneratorHandler&) = delete;

    // One generation step with the time since the handler's previous visit.
    void Generate(float dt);
    // The reaction to a damage event of the character or of any living record.
    void OnDamage(const DamageParameters& damage);

    class HumanoidObject& Humanoid() const { return _humanoidObject; }
    float Timer() const { return _timer; }
    void SetTimer(float t) { _timer = t; }

    // Makes every new humanoid handler run a generator (idempotent).
    static void Install();
    // Gives `handler` a generator: its step on every visit, the damage reactions, and
    // their removal when the handler is destroyed.
    static std::shared_ptr<HumJobGeneratorHandler> Attach(HumanoidObjectHandler& handler);
    // The generator of the humanoid with identity `id`, or nullptr.
    static HumJobGeneratorHandler* For(int id);
    static void SetSelfStartingDialogs(ISelfStartingDialogs* dialogs);

  private:
    void Subscribe(const std::shared_ptr<HumJobGeneratorHandler>& self);
    void Unsubscribe();
    HumAIKnowelegeBase& Kb() const;
    bool DropBrokenJobs();
    bool IsBroken(AIJobData& job) const;
    void ClearJobs();
    void SelfStartingDialog();
    void Sleep();
    void Eat();
    void FindFood();
    void GoHome();
    void DetectEnemies();
    // A draw from this generator's own stream: where people wander must not shift the
    // rolls of the fights and spawns that follow on the game's stream.
    float Roll(float min, float max);

    BaseObjectHandler& _handler;
    class HumanoidObject& _humanoidObject;
    int _id;
    float _timer = 0.0f;
    engine::Random::State _random{};
    std::optional<std::vector<ISelfStartingDialogs::Entry>> _dialogs;
    Event<DamageParameters&>::Token _ownDamageToken = 0;
    Event<DamageParameters&>::Token _globalDamageToken = 0;
};

}  // namespace QVTPC
