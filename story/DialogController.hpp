// Conversations between the player and non-player humanoids. The rules (which dialogs a
// character offers, addressing it, choosing an answer, the options it shows) are
// installed into the records' and the AI's seams by InstallStoryRules; the runtime,
// `DialogController`, is one scene component whose state is static (one conversation at
// a time): it speaks the lines one after another with their timing, places the dialog
// camera on the speaker, writes the journal and applies the dialog's actions after the
// last line. While a conversation is open (`DialogInProgress`) the rest of the world
// waits: nobody is hurt, nobody acts, no jobs are made and nothing is saved.
#pragma once

#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class DialogData;
class HumanoidObject;

class DialogController : public engine::Component {
  public:
    static inline bool TalkingNow = false;
    static inline bool DialogInProgress = false;
    static inline float DelayToNextStep = 0.0f;
    static int CurrentStep() { return _currentStep; }
    // The partner, or nullptr when there is none (or it left the world).
    static HumanoidObject* DialogebleNpc();
    static int DialogebleNpcId() { return _dialogebleNpc; }
    // Raised after each new line starts.
    static inline Event<> OnNextStep;
    // (speaker's identity, seconds): the speaker's face talks for that long.
    static inline Event<int, float> OnSpeak;
    // A conversation was closed because it could not go on (the reason as a short text).
    static inline Event<const std::string&> OnClosedStuck;

    // The localised text's length in characters / 10, at least 2 s.
    static float GetReplicaDuration(const std::string& key);

    // The dialog camera: enabled during conversations, placed on the speaker.
    static bool CameraEnabled() { return _cameraOn; }
    static const engine::Vector3& CameraPosition() { return _cameraPos; }
    static const engine::Vector3& CameraLookAt() { return _cameraLook; }
    static inline engine::Vector3 defCamOffset{0.6f, 0.0f, 0.6f};

    static DialogController* Inst() { return _inst; }
    // A tap on the line: the next one starts in the next frame.
    static void SkipLine();
    // Ends the conversation wherever it stands: flags off, camera off, the player lets go
    // of the partner. `reason` is logged and raised on OnClosedStuck when not empty.
    static void CloseConversation(const std::string& reason);
    // Resets every static field (tests, scene teardown).
    static void ResetStatics();
    // The runtime's subscriptions, made by the scene component when it wakes (and by
    // tests that drive the runtime without a scene): dialog starts, and the player's
    // interaction failures once the player exists.
    static void AttachRuntime();
    static void DetachRuntime();
    static void BindPlayer();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // The step that the runtime runs when a line's time is over (public for tests that
    // drive the runtime without frames).
    static void NextStep();
    static void OnDialogStart(HumanoidObject& npc);
    // The frame's part of the runtime, with the frame's time.
    static void Tick(float dt);

  private:
    static void SetCamera(bool on);
    static void PlaceCameraOn(HumanoidObject& speaker);
    static void SetTalking(int id, bool on);
    static void FaceEachOther(HumanoidObject& player, HumanoidObject& npc);
    static void EndOfLines(HumanoidObject& player, HumanoidObject& npc);
    static void PlayerStopsUse(HumanoidObject& player, HumanoidObject* npc);

    static inline int _currentStep = 0;
    static inline int _dialogebleNpc = -1;
    static inline int _lastSpeaker = -1;
    static inline bool _cameraOn = false;
    static inline bool _blockedRig = false;
    static inline engine::Vector3 _cameraPos;
    static inline engine::Vector3 _cameraLook;
    static inline engine::Vector3 vecToNpc;
    static inline DialogController* _inst = nullptr;
    static inline std::uint64_t _dialogStartToken = 0;
    static inline std::uint64_t _failureToken = 0;
    static inline std::uint64_t _stateToken = 0;
    static inline int _boundPlayer = -1;
    static inline HumanoidObject* _boundRecord = nullptr;
    float _checkTimer = 0.1f;
};

// The dialogs of `npc`'s template that `user` can start (repetition not forced), in
// data order.
std::vector<const DialogData*> StartableDialogs(HumanoidObject& npc, HumanoidObject& user);
// The answers of `npc`'s running dialog whose next dialog `user` can start (repetition
// forced), in data order; empty without a running dialog.
std::vector<const DialogData*> VisibleAnswerTargets(HumanoidObject& npc, HumanoidObject& user,
                                                    std::vector<int>* answerIndices = nullptr);

// Installs the conversation rules into the records, the option builder, the job
// generator and the save conditions (idempotent), and registers the story's components.
void InstallStoryRules();
void RegisterStoryComponents();

}  // namespace QVTPC
