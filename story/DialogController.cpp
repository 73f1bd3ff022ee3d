// The conversation rules (addressing, choosing, options, self-starting dialogs) and the
// runtime that speaks the lines.
#include "story/DialogController.hpp"

#include <algorithm>
#include <cmath>

#include "ai/HumJobGeneratorHandler.hpp"
#include "ai/HumanoidInterGenerator.hpp"
#include "character/CameraController.hpp"
#include "character/CharacterController.hpp"
#include "character/CharacterFace.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/platform/Log.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "objects/ObjectsLinks.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "story/Comix.hpp"
#include "story/DialogsData.hpp"
#include "story/QuestKillEventHandlerCreator.hpp"

namespace QVTPC {

namespace {

using enums::InteractionType;

// The record is looked up at each call instead of being kept, because the player may leave the
// world; callers check for nullptr.
HumanoidObject* Player() {
    return lookup::FindAs<HumanoidObject>(GlobalSettings::PlayerUniqID);
}

// This number is the key under which DialogsData lists a character's dialogs, so characters made
// from one template share them.
int TemplateOf(const HumanoidObject& h) {
    return h.PrefubId();
}

// The one object that answers the seams of the records, the option builder, the job
// generator and saving.
class StoryRules final : public IConversationRules,
                         public IDialogOptionSource,
                         public ISelfStartingDialogs,
                         public ISaveDialogs {
  public:
    // ---- IConversationRules -----------------------------------------------------------
    bool DialogInProgress() override { return DialogController::DialogInProgress; }

    // Opens a conversation in three steps: the user takes hold of the target, the first
    // self-starting dialog in data order is set if there is one, and the user then enters the
    // dialog interaction. Without a startable dialog nothing is touched.
    void StartConversation(HumanoidObject& target, HumanoidObject& user) override {
        const auto dialogs = QVTPC::StartableDialogs(target, user);
        if (dialogs.empty()) return;
        // The user becomes the character's user (and the character its object in use).
        target.InteractiveObject::StartUse(user.UniqID());
        // The use may not have been granted; going on would set a dialog on a character held by
        // somebody else.
        if (target.CurrentUserID() != user.UniqID()) return;
        // A dialog left from an earlier conversation must not carry over, or its answers would be
        // offered in place of the startable dialogs.
        target.SetCurrentDialog(nullptr);
        for (const DialogData* d : dialogs)
            if (d->IsSelfStarting()) {
                target.SetCurrentDialog(d);
                break;
            }
        // The self-starting dialog may already have closed the conversation (a dialog
        // ended by a fight); then there is nothing left to show.
        if (target.CurrentUserID() != user.UniqID() || user.CurrentInterObject() != target.UniqID()) return;
        user.StartActionOnActiveObject(InteractionType::dialogInteraction);
    }

    // Asks the same list as StartConversation, so a yes here means that StartConversation will not
    // stop for want of a dialog.
    bool WouldConverse(HumanoidObject& target, HumanoidObject& user) override {
        return !QVTPC::StartableDialogs(target, user).empty();
    }

    std::vector<ActionAndDescription> GenerateOptions(HumanoidObject& target, int userID) override {
        auto* user = lookup::FindAs<HumanoidObject>(userID);
        if (!user) return {};
        return HumanoidInterGenerator::Generate(target, *user);
    }

    // The index means one of two things: with a running dialog it counts the visible answers,
    // without one it counts the startable dialogs. Both lists are rebuilt here in the order in
    // which the options were made, and an index past the end is ignored.
    void ChooseAnswer(HumanoidObject& target, int answerIndex) override {
        auto* user = lookup::FindAs<HumanoidObject>(target.CurrentUserID());
        if (!user || answerIndex < 0) return;
        const DialogData* next = nullptr;
        if (target.CurrentDialog()) {
            // Lines still being spoken have no answers yet.
            if (DialogController::TalkingNow) return;
            const auto kept = VisibleAnswerTargets(target, *user);
            if (answerIndex >= static_cast<int>(kept.size())) return;
            // The index counts visible answers only. If the second of three answers is hidden,
            // index 1 picks the third one in the data.
            next = kept[static_cast<std::size_t>(answerIndex)];
            if (!next->CheckActionsPosobility(*user, target)) {
                // The partner's dialog is cleared before the flags are looked at, so neither way
                // of closing leaves it set.
                target.SetCurrentDialog(nullptr);
                // Experience and gold shortages have closed the conversation through the
                // failure they raised; any other shortage closes it here.
                if (DialogController::DialogInProgress || DialogController::TalkingNow)
                    DialogController::CloseConversation("dialog " + std::to_string(next->id) +
                                                        " cannot be afforded");
                // CloseConversation may only have queued the player's letting go, or not have run
                // at all, so the partner is released directly as well.
                target.StopUse(user->UniqID());
                return;
            }
        } else {
            const auto list = QVTPC::StartableDialogs(target, *user);
            if (answerIndex >= static_cast<int>(list.size())) return;
            next = list[static_cast<std::size_t>(answerIndex)];
        }
        // Setting the dialog is all that is done here; speaking its lines is the runtime's part,
        // begun in OnDialogStart.
        target.SetCurrentDialog(next);
        if (!next) target.StopUse(user->UniqID());
    }

    std::vector<const DialogData*> AvailableDialogs(HumanoidObject& target, HumanoidObject& hum) override {
        return QVTPC::StartableDialogs(target, hum);
    }

    // ---- IDialogOptionSource -----------------------------------------------------------
    std::vector<std::string> VisibleAnswers(HumanoidObject& human, HumanoidObject& user) override {
        std::vector<int> indices;
        VisibleAnswerTargets(human, user, &indices);
        std::vector<std::string> keys;
        // The indices lead back to the answers in the data, where the text key is. Without a
        // running dialog the list is empty, so CurrentDialog() is not followed when null.
        for (int i : indices) keys.push_back(human.CurrentDialog()->answers[static_cast<std::size_t>(i)].replicKey);
        return keys;
    }
    std::vector<std::string> StartableDialogs(HumanoidObject& human, HumanoidObject& user) override {
        std::vector<std::string> keys;
        // A dialog without lines still gets an entry, an empty key. Leaving it out would shift
        // later entries against the index that ChooseAnswer takes.
        for (const DialogData* d : QVTPC::StartableDialogs(human, user))
            keys.push_back(d->dialog.empty() ? std::string() : d->dialog.front().replicKey);
        return keys;
    }
    bool HasDialog(HumanoidObject& human) override { return human.CurrentDialog() != nullptr; }

    // ---- ISelfStartingDialogs ----------------------------------------------------------
    std::vector<Entry> Collect(HumanoidObject& character) override {
        std::vector<Entry> out;
        // Two start types count as self-starting here. The flag in each entry is true for the one
        // that needs the partners to see each other.
        for (const DialogData* d : DialogsData::GetCharDialogs(TemplateOf(character)))
            if (d->StartType == DialogData::StartTypes::autoStartIfVisible ||
                d->StartType == DialogData::StartTypes::autoStartEvryware)
                out.push_back({d->id, d->StartType == DialogData::StartTypes::autoStartIfVisible});
        return out;
    }
    bool CanStart(int dialogId, HumanoidObject& player, HumanoidObject& partner) override {
        const DialogData* d = DialogsData::GetDialog(dialogId);
        // An unknown identity gives false. The last argument, false, means that repetition is not
        // forced, as in StartableDialogs.
        return d && d->CanBeStartedBy(player, partner, false);
    }

    // ---- ISaveDialogs ------------------------------------------------------------------
    bool DialogInProgress() const override { return DialogController::DialogInProgress; }
    bool TalkingNow() const override { return DialogController::TalkingNow; }
};

StoryRules& Rules() {
    // Made at the first call and kept until the program ends, so the pointers handed out by
    // InstallStoryRules stay valid across scenes.
    static StoryRules rules;
    return rules;
}

}  // namespace

// The order matters: options are shown and chosen by their position in this list, so both sides
// must get it from here.
std::vector<const DialogData*> StartableDialogs(HumanoidObject& npc, HumanoidObject& user) {
    std::vector<const DialogData*> out;
    for (const DialogData* d : DialogsData::GetCharDialogs(TemplateOf(npc)))
        if (d->CanBeStartedBy(user, npc, false)) out.push_back(d);
    return out;
}

// Answers that lead to no dialog, or to one the user cannot start, are left out. Found indices are
// appended to answerIndices, which is not cleared first, so the caller passes an empty list to
// keep both lists in step.
std::vector<const DialogData*> VisibleAnswerTargets(HumanoidObject& npc, HumanoidObject& user,
                                                    std::vector<int>* answerIndices) {
    std::vector<const DialogData*> out;
    const DialogData* d = npc.CurrentDialog();
    if (!d) return out;
    for (std::size_t i = 0; i < d->answers.size(); ++i) {
        const DialogData* next = d->answers[i].nextDialog();
        if (!next || !next->CanBeStartedBy(user, npc, true)) continue;
        out.push_back(next);
        if (answerIndices) answerIndices->push_back(static_cast<int>(i));
    }
    return out;
}

// Each seam gets the address of the same object, so running this again for every dialog controller
// that wakes changes nothing.
void InstallStoryRules() {
    RegisterStoryComponents();
    ObjectsLinks::SetConversation(&Rules());
    HumanoidInterGenerator::SetDialogSource(&Rules());
    HumJobGeneratorHandler::SetSelfStartingDialogs(&Rules());
    SaveConditions::dialogs = &Rules();
}

void RegisterStoryComponents() {
    // The null pointer only carries the component's type into the template and is never followed.
    // The check by name lets the registration run repeatedly.
    auto add = []<typename T>(const char* name, T*) {
        if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
    };
    add("DialogController", static_cast<DialogController*>(nullptr));
    add("ComixQuestController", static_cast<ComixQuestController*>(nullptr));
    add("QuestKillEventHandlerCreator", static_cast<QuestKillEventHandlerCreator*>(nullptr));
}

// ---- runtime ----------------------------------------------------------------------------

HumanoidObject* DialogController::DialogebleNpc() {
    // Only the identity is kept between lines, so a partner who has left the world shows up as
    // nullptr, not as a dangling pointer.
    return _dialogebleNpc < 0 ? nullptr : lookup::FindAs<HumanoidObject>(_dialogebleNpc);
}

float DialogController::GetReplicaDuration(const std::string& key) {
    const std::string text = ObjectsLinks::Messages().GetText(key);
    // Characters, not bytes: a Russian line is as long as it reads.
    std::size_t chars = 0;
    // In UTF-8 every byte after a character's first has the form 10xxxxxx. Masking with 0xC0
    // leaves 0x80 for those, and they are not counted.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    // 45 characters last 4.5 s. Twelve Cyrillic letters take 24 bytes but count as 12, which gives
    // 1.2 s and is raised to 2 s.
    return std::max(2.0f, static_cast<float>(chars) / 10.0f);
}

void DialogController::ResetStatics() {
    TalkingNow = false;
    DialogInProgress = false;
    _currentStep = 0;
    DelayToNextStep = 0.0f;
    _dialogebleNpc = -1;
    _lastSpeaker = -1;
    // The camera block is shared with other code, so it is lifted only when this controller set
    // it.
    if (_blockedRig) CameraController::BlockCameraController = false;
    _blockedRig = false;
    _cameraOn = false;
}

void DialogController::Awake() {
    InstallStoryRules();
    // The state is static, so a second component must not attach or tick: lines would run at
    // double speed. It stays idle because Update compares itself with _inst.
    if (_inst && _inst != this) {
        engine::Debug::LogWarning("A second dialog controller; the first one stays");
        return;
    }
    _inst = this;
    AttachRuntime();
    _checkTimer = 0.1f;
}

void DialogController::OnDestroy() {
    // An idle second controller must not take down the subscriptions of the first.
    if (_inst != this) return;
    DetachRuntime();
    _inst = nullptr;
}

void DialogController::AttachRuntime() {
    // A token of 0 stands for no subscription, so a repeated call does not make each dialog start
    // arrive twice.
    if (_dialogStartToken == 0)
        _dialogStartToken = HumanoidObject::OnDialogStart.Subscribe([](HumanoidObject& npc) { OnDialogStart(npc); });
}

void DialogController::DetachRuntime() {
    if (_dialogStartToken) HumanoidObject::OnDialogStart.Unsubscribe(_dialogStartToken);
    // The player's events belong to the record, so the tokens mean something only on the very
    // record they came from. _boundRecord is only compared, never followed, since that record may
    // be gone.
    if (auto* p = Player(); p && p->UniqID() == _boundPlayer && _boundRecord == p) {
        p->OnInteractionFailure.Unsubscribe(_failureToken);
        p->OnInteractionStateChanged.Unsubscribe(_stateToken);
    }
    _boundPlayer = -1;
    _boundRecord = nullptr;
    _failureToken = _stateToken = _dialogStartToken = 0;
    ResetStatics();
}

void DialogController::BindPlayer() {
    HumanoidObject* p = Player();
    // Binding the same record twice would run the failure handler twice for one failure.
    if (!p || _boundRecord == p) return;
    _boundPlayer = p->UniqID();
    _boundRecord = p;
    // Any failure of the player's interaction closes an open conversation (the HUD says
    // why); outside a conversation it is none of this controller's business.
    _failureToken = p->OnInteractionFailure.Subscribe([](int, enums::FailureTypes, int) {
        if (!DialogInProgress && !TalkingNow) return;
        HumanoidObject* player = Player();
        // ChooseAnswer looks at these flags after a failed check: when they are already down, it
        // knows the conversation was closed here and does not close it again.
        DialogInProgress = false;
        TalkingNow = false;
        SetCamera(false);
        if (player) PlayerStopsUse(*player, DialogebleNpc());
    });
    _stateToken = p->OnInteractionStateChanged.Subscribe([] {});
}

void DialogController::Update() {
    if (_inst != this) return;
    // The player may appear after this component wakes, so until then it is looked for every 0.1 s
    // instead of in each frame.
    if (_boundPlayer < 0) {
        _checkTimer -= engine::Time::deltaTime();
        if (_checkTimer <= 0.0f) {
            _checkTimer = 0.1f;
            BindPlayer();
        }
    }
    Tick(engine::Time::deltaTime());
}

// The delay is tested before it is reduced, so a line ends in the tick after its time has run out.
// With 2 s and ticks of 0.5 s, four ticks bring it to 0 and the fifth starts the next line.
void DialogController::Tick(float dt) {
    if (!TalkingNow) return;
    if (DelayToNextStep <= 0.0f)
        NextStep();
    else
        DelayToNextStep -= dt;
}

void DialogController::SkipLine() {
    // Ends only the wait: Tick does the step, so the end of a dialog is handled just as when the
    // time runs out.
    if (TalkingNow) DelayToNextStep = 0.0f;
}

void DialogController::OnDialogStart(HumanoidObject& npc) {
    HumanoidObject* player = Player();
    // The event is shared by all humanoids; a dialog that somebody other than the player is having
    // is not spoken here.
    if (!player || npc.CurrentUserID() != player->UniqID()) return;
    engine::Vector3 v = npc.Position() - player->Position();
    // Height is dropped so that nobody tilts on a slope: an offset of (3, 1, 4) becomes (0.6, 0,
    // 0.8). Two bodies on the same spot have no direction between them, so forward stands in.
    v.y = 0.0f;
    vecToNpc = v.magnitude() > 1e-4f ? v.normalized() : engine::Vector3::forward();
    if (npc.CurrentDialog()) {
        // The partner is recorded first because NextStep finds it through this identity.
        _dialogebleNpc = npc.UniqID();
        SetCamera(true);
        TalkingNow = true;
        DialogInProgress = true;
        // NextStep raises the step before using it, so -1 makes the first line step 0. The call
        // right after starts that line at once instead of at the next tick.
        _currentStep = -1;
        NextStep();
    } else {
        // Without a dialog set there is nothing to speak, so only the camera and the talking flag
        // are put back.
        SetCamera(false);
        TalkingNow = false;
    }
}

void DialogController::SetTalking(int id, bool on) {
    // -1 means nobody has spoken yet, so there is no animation to switch off.
    if (id < 0) return;
    engine::Node* n = ObjectsHandlers::Get(id);
    if (!n) return;
    auto* a = n->GetComponent<engine::Animator>();
    // The animator may sit on a node below the character's own, such as its model.
    if (!a) a = n->GetComponentInChildren<engine::Animator>();
    if (a) a->SetBool("Talking", on);
}

// The direction goes to the record, to the character controller and to the scene node, so that all
// three agree. The last two may not exist, for instance without a scene, and are then passed over.
void DialogController::FaceEachOther(HumanoidObject& player, HumanoidObject& npc) {
    const engine::Quaternion toNpc = engine::Quaternion::LookRotation(vecToNpc);
    const engine::Quaternion toPlayer = engine::Quaternion::LookRotation(-vecToNpc);
    player.SetRotation(toNpc);
    npc.SetRotation(toPlayer);
    if (auto* cc = CharacterController::GetController(&player)) cc->SetLookVector(vecToNpc);
    if (auto* cc = CharacterController::GetController(&npc)) cc->SetLookVector(-vecToNpc);
    if (engine::Node* n = ObjectsHandlers::Get(player.UniqID())) n->SetRotation(toNpc);
    if (engine::Node* n = ObjectsHandlers::Get(npc.UniqID())) n->SetRotation(toPlayer);
}

// Ends the line that was spoken and starts the next one, or hands over to EndOfLines after the
// last. With two lines, steps 0 and 1 are spoken and step 2 ends the dialog.
void DialogController::NextStep() {
    HumanoidObject* player = Player();
    HumanoidObject* npc = DialogebleNpc();
    // The partner or the player left the world mid-line: nothing is left to speak to.
    if (!player || !npc || !npc->CurrentDialog()) {
        // When both people are there and only the dialog was cleared, the reason is empty and the
        // conversation closes without a warning or OnClosedStuck.
        CloseConversation(player && npc ? "" : "the partner is gone");
        return;
    }
    const DialogData& d = *npc->CurrentDialog();
    FaceEachOther(*player, *npc);
    // The previous speaker is stopped before the new one starts; the other way round, two lines in
    // a row by one person would leave that person still.
    SetTalking(_lastSpeaker, false);
    ++_currentStep;
    if (_currentStep >= 0 && _currentStep < static_cast<int>(d.dialog.size())) {
        const auto& line = d.dialog[static_cast<std::size_t>(_currentStep)];
        HumanoidObject& speaker = line.isPlayersReplic ? *player : *npc;
        _lastSpeaker = speaker.UniqID();
        SetTalking(_lastSpeaker, true);
        PlaceCameraOn(speaker);
        // This one duration times the line, the OnSpeak event and the face, so the mouth stops
        // when the line does.
        DelayToNextStep = GetReplicaDuration(line.replicKey);
        OnSpeak(speaker.UniqID(), DelayToNextStep);
        // The speaker's jaw and mouth move for as long as the line is shown.
        CharacterFace::StartTalkOf(speaker.UniqID(), DelayToNextStep);
        if (line.addToLog) {
            player->HumAiKnowelegeBase().AddToLog(speaker.PrefubId(), line.replicKey);
            auto& m = ObjectsLinks::Messages();
            m.ShowCenterNotification(m.GetText("LogEntry"), CenterNotificationTypes::basic, false);
        }
        // Raised last, so listeners find the step, the delay and the camera already set for the
        // new line.
        OnNextStep();
        return;
    }
    EndOfLines(*player, *npc);
}

// Applies the dialog's actions and then takes one of four ways: wait for an answer, leave a trade
// open, open a follow-up conversation, or let go of the partner.
void DialogController::EndOfLines(HumanoidObject& player, HumanoidObject& npc) {
    const DialogData& d = *npc.CurrentDialog();
    d.ApplyActions(player, npc);
    TalkingNow = false;
    _lastSpeaker = -1;
    // The actions may themselves have ended the conversation or set another dialog. Answers are
    // offered only if this dialog is still the current one and the conversation is open.
    if (!d.answers.empty() && npc.CurrentDialog() == &d && DialogInProgress) {
        // The actions may have changed what can be answered: the options follow.
        if (!VisibleAnswerTargets(npc, player).empty()) {
            PlaceCameraOn(player);
            // The options are made anew because the actions may have changed them, and only while
            // the player still holds this partner.
            if (player.CurrentInterObject() == npc.UniqID())
                player.SetAvalibleInteractionOptions(npc.UniqID(), HumanoidInterGenerator::Generate(npc, player));
            return;
        }
        // No answer can be chosen: the answer phase would have no way out.
        engine::Debug::LogWarning("Dialog " + std::to_string(d.id) +
                                  ": none of its answers can be chosen now; the conversation ends");
        // From here the code goes on to the ordinary ending below, so a dialog without a usable
        // answer closes like one that has none.
        OnClosedStuck("dialog " + std::to_string(d.id) + " has no answer that can be chosen");
    }
    SetCamera(false);
    // An action may have opened a trade. Returning here keeps DialogInProgress and the current
    // dialog as they are, and the player does not let go of the partner.
    if (player.CurrentInterInteractionHum() == InteractionType::tradeContainer) return;
    DialogInProgress = false;
    // Cleared before a follow-up opens, so that it begins with no dialog set.
    npc.SetCurrentDialog(nullptr);
    if (npc.CurrentUserID() == player.UniqID() && !StartableDialogs(npc, player).empty()) {
        // A follow-up conversation opens.
        npc.StopUse(player.UniqID());
        npc.StartUse(player.UniqID());
        return;
    }
    PlayerStopsUse(player, &npc);
}

// With a body, letting go is queued as a character action, so the use may still be in place when
// this returns.
void DialogController::PlayerStopsUse(HumanoidObject& player, HumanoidObject* npc) {
    if (auto* cc = CharacterController::GetController(&player))
        if (cc->AvalibleActions().DoActions(CCSingleActions::StopUseObject)) return;
    // Without a body (or when the queue would not take it) the use ends directly.
    const int obj = player.CurrentInterObject();
    // What the player holds now comes first, since it need not be the partner; the partner is
    // released only when no such object is found.
    if (auto* io = lookup::FindAs<InteractiveObject>(obj))
        io->StopUse(player.UniqID());
    else if (npc)
        npc->StopUse(player.UniqID());
}

void DialogController::CloseConversation(const std::string& reason) {
    // Remembered before the flags are cleared, because the player lets go only if a conversation
    // was really open.
    const bool open = DialogInProgress || TalkingNow;
    HumanoidObject* npc = DialogebleNpc();
    DialogInProgress = false;
    TalkingNow = false;
    SetTalking(_lastSpeaker, false);
    _lastSpeaker = -1;
    SetCamera(false);
    // Without this the partner would keep the broken-off dialog, and ChooseAnswer would still read
    // an index as one of its answers.
    if (npc) npc->SetCurrentDialog(nullptr);
    if (HumanoidObject* player = Player(); player && open) PlayerStopsUse(*player, npc);
    // The listeners are told at the end, when the flags, the camera and the partner have already
    // been put back.
    if (!reason.empty()) {
        engine::Debug::LogWarning("Conversation closed: " + reason);
        OnClosedStuck(reason);
    }
}

void DialogController::SetCamera(bool on) {
    _cameraOn = on;
    // If other code already blocks the camera, the block is not claimed, and so switching off
    // later does not lift it. _cameraOn still reports the dialog camera as on.
    if (on && !_blockedRig && !CameraController::BlockCameraController) {
        CameraController::BlockCameraController = true;
        _blockedRig = true;
    } else if (!on && _blockedRig) {
        CameraController::BlockCameraController = false;
        _blockedRig = false;
    }
}

void DialogController::PlaceCameraOn(HumanoidObject& speaker) {
    const float height = speaker.GetParametr(LifeObject::SpecifedParams::height);
    // The camera looks at nine tenths of the speaker's height: a person 1.8 high is looked at from
    // a height of 1.62.
    const engine::Vector3 up = engine::Vector3::up() * (0.9f * height);
    // The offset is turned with the speaker, so the camera stands at the same side of the face
    // whichever way the speaker looks.
    _cameraPos = speaker.Position() + speaker.Rotation() * defCamOffset + up;
    _cameraLook = speaker.Position() + up;
    // The position and the look-at point are worked out even when the rig is not held, so
    // CameraPosition and CameraLookAt stay current; the rig itself is moved only under this
    // controller's own block.
    if (!_blockedRig) return;
    engine::Node* rig = CameraController::MainCameraVirtualT();
    // Without a virtual camera node the main camera is moved instead; with neither, there is
    // nothing to place.
    if (!rig) rig = engine::MainCamera::Current();
    if (!rig) return;
    rig->SetPosition(_cameraPos);
    rig->LookAt(_cameraLook);
}

}  // namespace QVTPC
