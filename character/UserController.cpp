/*
 * Turns virtual input into orders for the player's CharacterController. OnEnable takes the static
 * handles, listens to the controller and its record and aims the camera; OnDisable gives back what
 * is still its own. Each Tick builds a camera-relative move vector and, in the air, on the ground
 * or in an interaction, lets FightAndUse choose targets and request actions. The time of the last
 * fighting activity is shared by these steps and decides when weapons are put away. Attackers are
 * kept as plain pointers, so they are dropped when their controllers are disabled.
 */
#include "character/UserController.hpp"

#include <algorithm>
#include <cmath>

#include "character/CameraController.hpp"
#include "character/CharacterController.hpp"
#include "character/VirtualInput.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "ui/base/UIScreens.hpp"

namespace QVTPC {

using engine::Vector3;
using FS = enums::FightingStates;
using A = CCSingleActions;

namespace {

bool InGameScreen() {
    using baseLogic::uiScreens::UIScreen;
    using baseLogic::uiScreens::UIScreensManager;
    // Without a screen layer (headless) the game is always in play.
    return !UIScreensManager::CurrentScreen() || UIScreensManager::CurrentType() == UIScreen::ScreenTypes::gameController;
}

// Dropping the height before normalising keeps walking speed independent of camera pitch. A camera
// looking straight up or down has no flat direction and gives zero, which avoids dividing by
// almost nothing.
Vector3 Flat(const Vector3& v) {
    Vector3 f(v.x, 0.0f, v.z);
    return f.sqrMagnitude() < 1e-12f ? Vector3::zero() : f.normalized();
}

bool KeyDown(engine::KeyCode key) {
    return VirtualInput::UseHardware && engine::Input::GetKeyDown(key);
}

}  // namespace

// ---- static handles -------------------------------------------------------------------

LifeObject* UserController::PlayerLifeObj() {
    return _cc && _cc->RecordAlive() ? _cc->Params() : nullptr;
}

// More than a query: entries at the front that are gone or dead are erased until a living attacker
// is found. Entries behind that one aren't checked.
bool UserController::AnyAttackPlayer() {
    while (!_playerAttackers.empty()) {
        CharacterController* front = _playerAttackers.front();
        bool gone = true;
        // Compares addresses only. The pointer may be used below only after it has been found
        // among the existing controllers.
        for (const auto& [record, controller] : CharacterController::_allControllers)
            if (controller == front) gone = false;
        if (!gone && front->RecordAlive() && !front->Params()->IsDead()) return true;
        _playerAttackers.erase(_playerAttackers.begin());
    }
    return false;
}

void UserController::AddAttacker(CharacterController* controller) {
    if (!controller) return;
    if (std::find(_playerAttackers.begin(), _playerAttackers.end(), controller) == _playerAttackers.end())
        _playerAttackers.push_back(controller);
    // Whichever comes first, this or OnEnable, makes the one shared subscription; a non-zero token
    // marks it as made.
    if (!_disabledToken)
        _disabledToken = CharacterController::GlobalOnDisabled.Subscribe(
            [](CharacterController& c) { RemoveAttacker(&c); });
}

void UserController::RemoveAttacker(CharacterController* controller) {
    _playerAttackers.erase(std::remove(_playerAttackers.begin(), _playerAttackers.end(), controller),
                           _playerAttackers.end());
}

// ---- lifecycle ------------------------------------------------------------------------

float UserController::Now() {
    return engine::Time::time();
}

void UserController::OnEnable() {
    CharacterController* cc = node()->GetComponent<CharacterController>();
    if (!cc) return;
    LastWeaponType = 0;
    _inst = this;
    _cc = _mine = cc;
    // Starting the clock now gives a hero who enters with a drawn weapon the full delay before it
    // is put away.
    _lastAttackTime = Now();
    _surfToken = cc->OnCurrentSurfStateChanged.Subscribe([cc](SurfaseStates) {
        OnCurrentSurfStateChanged(cc->CurSurfState());
    });
    if (LifeObject* record = cc->RecordAlive() ? cc->Params() : nullptr) {
        // Pointer and id are kept together so that OnDisable can tell whether the record still
        // exists.
        _subscribedRecord = record;
        _subscribedId = record->UniqID();
        _fightToken = record->OnFightingStateChanged.Subscribe([cc, record](FS state) {
            // Outside a fight the selection is a usable object. It has to be cleared on drawing a
            // weapon, because DetectTargetForFight does nothing while something is selected.
            if ((state == FS::melee || state == FS::shoot) && cc->SelectedObjID() >= 0) cc->SetSelectedObjID(-1);
            OnCurrentFightingStateChanged(record->CurrentFightState());
        });
        _damageToken = record->OnDamage.Subscribe([this](DamageParameters&) { _lastAttackTime = Now(); });
        // Sends out the current states once, so listeners already subscribed don't have to wait
        // for the first change.
        OnCurrentSurfStateChanged(cc->CurSurfState());
        OnCurrentFightingStateChanged(record->CurrentFightState());
    }
    if (!_disabledToken)
        _disabledToken = CharacterController::GlobalOnDisabled.Subscribe(
            [](CharacterController& c) { RemoveAttacker(&c); });
    CameraController::Ensure();
    CameraController::SetTarget(node());
}

void UserController::OnDisable() {
    // The handles are cleared only if they still belong to this component; a brain enabled later
    // keeps its own.
    if (_inst == this) _inst = nullptr;
    if (_mine) _mine->OnCurrentSurfStateChanged.Unsubscribe(_surfToken);
    // The record may have been destroyed already. The registry lookup by id confirms the pointer
    // before it is dereferenced.
    if (_subscribedRecord && TPCObjectsManager::Get(_subscribedId) == _subscribedRecord) {
        _subscribedRecord->OnFightingStateChanged.Unsubscribe(_fightToken);
        _subscribedRecord->OnDamage.Unsubscribe(_damageToken);
    }
    _subscribedRecord = nullptr;
    _surfToken = _fightToken = _damageToken = 0;
    if (_cc == _mine) {
        _cc = nullptr;
        if (CameraController::Target() == node()) CameraController::SetTarget(nullptr);
    }
    _mine = nullptr;
}

void UserController::InstallViewStep() {
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node& character, engine::Node*, LifeObject& record) {
        // The controller must already be on the node when this step runs, otherwise the player
        // gets no brain.
        if (record.UniqID() == GlobalSettings::PlayerUniqID && character.GetComponent<CharacterController>())
            character.AddComponent<UserController>();
    });
}

void UserController::ResetStatics() {
    _playerAttackers.clear();
    _cc = nullptr;
    _inst = nullptr;
    _disabledToken = 0;
    LastWeaponType = 0;
    SaveGame = nullptr;
}

// ---- the frame ------------------------------------------------------------------------

bool UserController::TurnByJoystick() const {
    if (!_mine || !_mine->RecordAlive()) return false;
    const FS fight = _mine->Params()->CurrentFightState();
    const bool selected = _mine->SelectedObjID() >= 0;
    switch (GameplaySettings::JoystickWalkModes()) {
        case JoystickWalkModes::Strafe:
            return false;
        case JoystickWalkModes::StrafeInShootingOnly:
            if (fight == FS::shoot) return false;
            return fight == FS::none || !selected;
        case JoystickWalkModes::Turn:
            return fight == FS::none || !selected;
    }
    return false;
}

void UserController::Tick() {
    CharacterController* cc = _mine;
    // Only the brain whose controller is the current player handle acts.
    if (!cc || !cc->RecordAlive() || _cc != cc) return;
    CameraController* cam = CameraController::Inst();
    // 1. No camera, another screen or a dialog box holding the pointer: stand still.
    if (!cam || !cam->node() || !InGameScreen() || MouseCursorHider::HasBlockers()) {
        cc->SetMoveVector(Vector3::zero());
        return;
    }
    const Vector3 F = Flat(cam->node()->forward()), R = Flat(cam->node()->right());
    float v = VirtualInput::GetAxis(_vAxis), h = VirtualInput::GetAxis(_hAxis);
    // A NaN here would spread through the whole move vector.
    if (!std::isfinite(v)) v = 0.0f;
    if (!std::isfinite(h)) h = 0.0f;
    // 2.
    if (CharacterController::DialogInProgress()) _lastAttackTime = Now();
    // 3. The move vector.
    Vector3 move;
    if (TurnByJoystick()) {
        // Squaring while keeping the sign makes small deflections gentle: half a stick gives 1, a
        // full one gives 4.
        CameraController::AddTurnAxis(h * std::fabs(h) * 4.0f);
        move = F * v;
    } else {
        if (h != 0.0f || v != 0.0f) {
            // Directions near an axis snap onto it. The angle from forward is unsigned, so left
            // and right behave alike. Stick (0.3, 1) is about 17 degrees off and becomes straight
            // ahead, (1, 0.3) is about 73 degrees and becomes purely sideways, and (1, 1) stays
            // diagonal.
            const float a = Vector3::Angle(Vector3::forward(), Vector3(h, 0.0f, v));
            if (a < 22.5f || a > 157.5f)
                h = 0.0f;
            else if (a > 67.5f && a < 112.5f)
                v = 0.0f;
        }
        move = F * v + R * h;
        // Called before the vertical part is added, and only when strafing, since a turning stick
        // gives no sideways motion.
        DodgeHandler(move);
    }
    // 4.
    const SurfaseStates surf = cc->CurSurfState();
    if (InGameScreen()) {
        const bool jump = VirtualInput::GetButton(_jumpInpStr);
        // Height in the move vector is a request to the controller: Jump asks for up. In the water
        // or climbing states Fire1 asks for down instead of a blow, and holding both under water
        // cancels out to 0.
        if (jump && (surf == SurfaseStates::onGround || surf == SurfaseStates::underWater ||
                     surf == SurfaseStates::onConerClimb || surf == SurfaseStates::onVStair))
            move = move + Vector3::up();
        if (surf == SurfaseStates::inAir || surf == SurfaseStates::onGround || surf == SurfaseStates::Interaction)
            FightAndUse(F);
        else if (VirtualInput::GetButton(_fire1))
            move = move + Vector3::down();
    }
    cc->SetMoveVector(move);
    // 5. Walking faces the camera direction.
    if (move.x != 0.0f || move.z != 0.0f) cc->SetLookVector(F);
}

// The selected id has two meanings here: an opponent while a weapon is drawn, a usable object
// otherwise. Tick has already checked that the controller and its record exist.
void UserController::FightAndUse(const Vector3& F) {
    CharacterController* cc = _mine;
    LifeObject& record = *cc->Params();
    CharContrActions& actions = cc->AvalibleActions();
    DetectTargetForFight(3.0f, 45.0f);
    if (record.CurrentFightState() != FS::none) {
        // Submit changes weapon during a fight: shooting is tried first, melee only if shooting
        // isn't available. The choice is remembered for the next draw.
        if (VirtualInput::GetButtonDown(_submit)) {
            _lastAttackTime = Now();
            if (actions.IsAvalible(A::ToShooting)) {
                LastWeaponType = 1;
                actions.DoActions(A::ToShooting);
            } else if (actions.IsAvalible(A::ToMeleeFight)) {
                LastWeaponType = 0;
                actions.DoActions(A::ToMeleeFight);
            }
        }
        // A selected target keeps restarting the clock, so weapons stay out. Once it is dead it is
        // deselected, and the next frame's search can choose another.
        if (cc->SelectedObjID() >= 0) {
            _lastAttackTime = Now();
            auto* life = dynamic_cast<LifeObject*>(TPCObjectsManager::Get(cc->SelectedObjID()));
            if (life && life->IsDead()) cc->SetSelectedObjID(-1);
        }
        if (VirtualInput::GetButtonDown(_fire1)) Attack(F, false);
        if (VirtualInput::GetButtonDown(_fire2)) Attack(F, true);
        // The stance is read again because the actions requested above may have changed it. The
        // aim uses the unflattened camera direction and so includes pitch.
        if (record.CurrentFightState() == FS::shoot && !CameraController::BlockCameraController) {
            if (CameraController* cam = CameraController::Inst()) cc->SetLookVector(cam->node()->forward());
        }
        // With the option on and the last activity at 100 s, weapons go away once the clock passes
        // 110 s. Fire3 does it at once.
        if (record.CurrentFightState() != FS::none &&
            (VirtualInput::GetButtonDown(_fire3) ||
             (GameplaySettings::UseAutoNoFightMode() && _lastAttackTime + AutoNoFightDelay < Now())))
            actions.DoActions(A::ToNoFight);
    } else {
        // The selection is rebuilt every frame, so an object that is no longer usable drops out by
        // itself. The first id in the list wins.
        cc->SetSelectedObjID(-1);
        const std::vector<int> usable = TPCObjectsManager::GetObjectsForUse(record.UniqID());
        if (!usable.empty()) cc->SetSelectedObjID(usable.front());
        if (VirtualInput::GetButtonDown(_submit) && cc->SelectedObjID() >= 0 &&
            actions.IsAvalible(A::StartUseObject)) {
            if (dynamic_cast<BedRepairIntrObj*>(TPCObjectsManager::Get(cc->SelectedObjID()))) {
                if (SaveGame)
                    SaveGame(0);
                else
                    RootInitializer::Save(0);
            }
            actions.DoActions(A::StartUseObject);
        }
        // This press only draws the weapon; a blow takes another press once the stance has
        // changed. If shooting was last used but isn't available, melee is drawn.
        if (VirtualInput::GetButtonDown(_fire1)) {
            _lastAttackTime = Now();
            if (LastWeaponType == 0)
                actions.DoActions(A::ToMeleeFight);
            else if (actions.IsAvalible(A::ToShooting))
                actions.DoActions(A::ToShooting);
            else
                actions.DoActions(A::ToMeleeFight);
        }
    }
    // Number keys of the main row choose the stance directly.
    if (KeyDown(engine::KeyCode::Alpha1)) {
        _lastAttackTime = Now();
        actions.DoActions(A::ToMeleeFight);
    } else if (KeyDown(engine::KeyCode::Alpha2)) {
        _lastAttackTime = Now();
        actions.DoActions(A::ToShooting);
    } else if (KeyDown(engine::KeyCode::Alpha0)) {
        _lastAttackTime = Now();
        actions.DoActions(A::ToNoFight);
    }
}

void UserController::Attack(const Vector3& cameraForward, bool isBlock) {
    if (!_mine) return;
    // Even a refused blow counts as activity. The hero turns and looks for a target only if the
    // action was accepted.
    _lastAttackTime = Now();
    if (_mine->AvalibleActions().DoActions(isBlock ? A::AttackToBlock : A::SimpleAttack)) {
        _mine->SetLookVector(cameraForward);
        // Wider but shorter than the per-frame search: twice the attack distance instead of three
        // times, and the whole front half instead of 45 degrees to either side.
        DetectTargetForFight(2.0f, 90.0f);
    }
}

// An existing selection is never replaced. Otherwise the first visible living body within reach
// and angle is taken, without comparing distances.
void UserController::DetectTargetForFight(float distMultiplier, float angle) {
    CharacterController* cc = _mine;
    if (!cc || !cc->RecordAlive() || cc->SelectedObjID() >= 0) return;
    LifeObject& me = *cc->Params();
    if (me.CurrentFightState() != FS::melee) return;
    // An attack distance of 1.5 with multiplier 3 reaches 4.5; a body exactly that far away is
    // left out.
    const float reach = me.GetParametr(LifeObject::DependetParams::attackDistCurrent) * distMultiplier;
    for (int id : TPCObjectsManager::GetVisible(me.UniqID(), 5)) {
        auto* life = dynamic_cast<LifeObject*>(TPCObjectsManager::Get(id));
        if (!life || life == &me) continue;
        const Vector3 offset = life->Position() - cc->Position();
        if (offset.magnitude() >= reach) continue;
        if (Vector3::Angle(cc->LookVector(), offset) > angle) continue;
        if (life->IsDead()) continue;
        cc->SetSelectedObjID(id);
        return;
    }
}

void UserController::DodgeHandler(const Vector3& move) {
    CharacterController* cc = _mine;
    if (cc->Params()->CurrentFightState() != FS::melee) return;
    engine::Node* selected = cc->SelectedObject();
    if (!selected || Vector3::Distance(selected->position(), cc->Position()) > 3.0f) return;
    // Measures the move along the hero's own right side, not the camera's. Facing the camera
    // direction, a sideways stick of 0.5 dodges right, while 0.3 is just a step.
    const float sideways = Vector3::Dot(move, cc->Right());
    if (sideways > 0.4f)
        cc->AvalibleActions().DoActions(A::DodgeRight);
    else if (sideways < -0.4f)
        cc->AvalibleActions().DoActions(A::DodgeLeft);
}

}  // namespace QVTPC
