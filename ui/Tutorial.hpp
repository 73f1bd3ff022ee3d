// The tutorial and the guide arrows. On the very first start the application opens the
// tutorial scene: its controller makes the hero strong, keeps healing him, shows three
// timed hints and records that the tutorial has been seen; trigger volumes along the
// course show the hints of each lesson, switch scene objects on and off and finally lead
// back to the main menu. In the game world, chains of small guide arrows lead a new player
// from one point to the next and remember, per arrow, that they were reached. The hint
// fade and the pulse of an arrow are the two presentation pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"
#include "ui/base/Widget.hpp"

namespace engine {
class Collider;
class Node;
}  // namespace engine

// Once-per-user analytics events of the tutorial, handed to the analytics controller;
// `Sent` keeps every name asked for in this run, in order (the tutorial command shows them).
class TutorialAnalytics {
  public:
    static void OnSinglePerUserEvent(const std::string& name);
    static const std::vector<std::string>& Sent() { return sent_; }
    static void Reset() { sent_.clear(); }

  private:
    static inline std::vector<std::string> sent_;
};

// The timed steps of the tutorial scene.
class TutorialController : public engine::Component {
  public:
    static constexpr const char* kCompletedPref = "TutorialComplited";
    static constexpr float HealPeriod = 5.0f;
    static constexpr float StartExperience = 50000.0f;
    static constexpr float StartDexterity = 10.0f;
    static constexpr float StartStrength = 10.0f;

    static TutorialController* Inst() { return inst_; }
    void Start() override;
    void OnDestroy() override;

    // How many of the three hints have been shown.
    int HintsShown() const { return hintsShown_; }
    bool Strengthened() const { return strengthened_; }
    int Deaths() const { return deaths_; }

  private:
    void Strengthen();
    void Hint(int number);
    static inline TutorialController* inst_ = nullptr;
    int hintsShown_ = 0;
    bool strengthened_ = false;
    int deaths_ = 0;
    std::uint64_t deathToken_ = 0;
    int boundPlayer_ = -1;
};

// Scene objects shown only in tutorial mode, and others hidden in it.
class TutorialElements : public engine::Component {
  public:
    void Configure(const nlohmann::json& config) override;
    void Start() override;
    void OnEnable() override;

    std::vector<std::string> ShowedTutorialObject;
    std::vector<std::string> HidedTutorialObject;

  private:
    void Apply();
};

// A lesson's trigger volume (its node carries a trigger collider): fires once, for the
// player only.
class TutorialTrigger : public engine::Component {
  public:
    static constexpr float ExitDelay = 4.0f;
    void Configure(const nlohmann::json& config) override;
    void OnTriggerEnter(engine::Collider& other) override;

    std::string TextMessage;
    std::string AnalyticEvent;
    bool ExitFromTutorial = false;
    std::string ObjectToActivate;
    std::string ObjectToDeactivate;

    bool Fired() const { return fired_; }
    // Every trigger of the loaded scene, for the tutorial command.
    static std::vector<TutorialTrigger*> All();

  private:
    bool fired_ = false;
};

// The act a lesson of the course asks for. Its trigger volume (on the same node) starts
// the lesson when the player walks in and shows what to do; the lesson is done only when
// the player has done that very thing. Then the next lesson's node is switched on (until
// then its volume is off, so the course is taken in order) and the lesson's guide arrow
// shows, turned toward the next lesson's volume; it hides again when that one starts.
class TutorialStep : public engine::Component {
  public:
    enum class Tasks {
        enter,      // walking into the volume is the lesson
        camera,     // turning the camera by `Count` degrees in all
        take,       // carrying an item of the template `Target`
        inventory,  // opening the bag on its own (not a chest or a body)
        openChest,  // opening a container of the template `Target`
        // With `Target`, blocking and dodging are learnt on a being of that template; once
        // none is left alive they count as done, so the course never sticks.
        block,      // blocking a melee blow
        dodge,      // dodging aside
        hit,        // landing `Count` melee blows on a being of the template `Target`
        kill,       // no being of the template `Target` left alive
        shoot,      // landing an arrow or bolt on a being of the template `Target`
        sleep,      // sleeping in a bed (of the template `Target`, when given)
    };
    enum class States { waiting, current, done };

    void Configure(const nlohmann::json& config) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    Tasks Task = Tasks::enter;
    int Target = -1;
    int Count = 1;
    std::string Next;         // the next lesson's node
    std::string Arrow;        // the guide arrow toward the next lesson's volume

    // The player walked into the lesson's volume.
    void Begin();
    States State() const { return state_; }
    // How far the lesson is: blows landed, degrees turned.
    float Progress() const { return progress_; }
    engine::Node* ArrowNode() const;
    engine::Node* NextNode() const;
    static std::vector<TutorialStep*> All();
    static std::string_view TaskName(Tasks t);
    static std::string_view StateName(States s);

  private:
    void Complete();
    void Unsubscribe();
    bool Done();
    States state_ = States::waiting;
    float progress_ = 0;
    float lastYaw_ = 0;
    std::uint64_t damageToken_ = 0, blockToken_ = 0, actionToken_ = 0;
    bool dodged_ = false, blocked_ = false;
};

enum class MiniTutorStates : int { inActive = 0, Active = 1, Completed = 2 };

// A guide arrow: a trigger volume with a visible arrow, active once its parent arrow has
// been reached, completed when the player (and nobody else) walks into it.
class MiniTutorArrow : public engine::Component {
  public:
    static std::string PrefKey(int id) { return "MiniTutorArrow" + std::to_string(id); }

    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

    int Id = 0;
    std::string NotificationKey;
    std::string ParentName;  // the arrow that must be completed first; empty for none
    std::string ArrowName;   // the visible arrow, a child node

    // Read once from the stored preferences and cached.
    MiniTutorStates GetState();
    // Caches, stores and applies.
    void SetState(MiniTutorStates s);
    MiniTutorArrow* Parent() const { return parent_.get(); }
    static std::vector<MiniTutorArrow*> All();
    static std::string_view StateName(MiniTutorStates s);

  private:
    void ApplyState();
    std::optional<MiniTutorStates> state;
    engine::Handle<MiniTutorArrow> parent_;
    engine::Node* arrow_ = nullptr;
    bool checking_ = false;
};

// A pulse of the node's scale: every 2 s a pair of pulses, each up to 1.35 and back.
class ScaleLoopAnim : public engine::Component {
  public:
    static constexpr float Period = 2.0f;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    float CurrentScale() const { return scale_; }
    // Advances by `unscaledDelta` (the frame's own step calls it).
    void Step(float unscaledDelta);

  private:
    void SetScale(float s);
    float untilNext_ = Period;
    int pulsesLeft_ = 0;
    float timer_ = -0.5f;
    float scale_ = 1;
    engine::Vector3 base_ = engine::Vector3::one();
};

// The delayed fade of a hint graphic: transparent white when enabled, in after `delay`
// seconds of real time (one second up), out after `duration` more.
class HideAnFadeOnEnableUIEffect {
  public:
    explicit HideAnFadeOnEnableUIEffect(ui::Widget& graphic, float delay = 2, float duration = 5)
        : graphic_(graphic), delay(delay), duration(duration) {}
    void OnEnable();
    // Unscaled frame time.
    void Update(float unscaledDelta);
    bool Running() const { return step_ != Step::done; }
    float Alpha() const { return graphic_.color.a; }

    ui::Widget& graphic_;
    float delay;
    float duration;

  private:
    enum class Step { waitIn, fadeIn, hold, fadeOut, done };
    Step step_ = Step::done;
    float wait_ = 0;
};

void RegisterTutorialComponents();
