/*
 * Turns a frame's touches into virtual axis values and button presses. Each control claims a
 * finger that begins inside its area and follows it by id, even outside the area, until it ends,
 * is cancelled or drops out of the list. Swipes are summed and written once per Feed, the pad
 * writes a direction, and buttons press and release their names. The results land in VirtualInput,
 * where readers look them up by name, so Feed needs the complete touch list once per frame.
 */
#include "character/TouchControls.hpp"

#include <cmath>
#include <sstream>

#include "character/VirtualInput.hpp"

namespace QVTPC {

using engine::TouchPhase;

// ---- swipe joystick -----------------------------------------------------------------------

void MobileSwipeJoystick::OnEnable() {
    if (AxesToUse != AxisOption::OnlyVertical) VirtualInput::RegisterAxis(HorizontalAxisName);
    if (AxesToUse != AxisOption::OnlyHorizontal) VirtualInput::RegisterAxis(VerticalAxisName);
}

void MobileSwipeJoystick::OnDisable() {
    // The zeroed delta goes through Update, so the axes don't keep the last swipe while the
    // control is off.
    _pressed = false;
    _finger = -1;
    Delta[0] = Delta[1] = 0;
    Update();
}

void MobileSwipeJoystick::OnPointerDown(float x, float y) {
    _pressed = true;
    _pressPos[0] = x;
    _pressPos[1] = y;
}

void MobileSwipeJoystick::OnDrag(float dx, float dy, float screenWidth) {
    // The negated comparison also rejects a NaN width, and zero never reaches the division.
    if (!(screenWidth > 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    // Both directions are divided by the width, so a diagonal swipe keeps its angle: 108 pixels on
    // a 1080-pixel screen are 0.1 either way.
    const float sx = dx / screenWidth, sy = dy / screenWidth;
    Delta[0] += sx;
    Delta[1] += sy;
    OnDragJoystick(sx, sy);
}

void MobileSwipeJoystick::Update() {
    if (AxesToUse != AxisOption::OnlyVertical) VirtualInput::SetAxis(HorizontalAxisName, Delta[0]);
    if (AxesToUse != AxisOption::OnlyHorizontal) VirtualInput::SetAxis(VerticalAxisName, Delta[1]);
    Delta[0] = Delta[1] = 0;
}

void MobileSwipeJoystick::Feed(const std::vector<engine::Touch>& touches, float screenWidth) {
    bool seen = false;
    for (const engine::Touch& t : touches) {
        if (_finger < 0 && t.phase == TouchPhase::Began && area.Contains(t.position.x, t.position.y)) {
            _finger = t.fingerId;
            OnPointerDown(t.position.x, t.position.y);
        }
        // After a release _finger is -1, so the remaining touches are skipped unless one of them
        // begins a new press in the area.
        if (t.fingerId != _finger) continue;
        seen = true;
        if (t.phase == TouchPhase::Moved) OnDrag(t.deltaPosition.x, t.deltaPosition.y, screenWidth);
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            OnPointerUp();
            _finger = -1;
        }
    }
    // The held finger is gone from the list without an Ended or Canceled phase. Letting go here
    // allows a later touch to claim the control.
    if (!seen && _finger >= 0) {
        OnPointerUp();
        _finger = -1;
    }
    // Runs even with no touches, so a resting or lifted finger brings the axes back to 0.
    Update();
}

// ---- touch pad ------------------------------------------------------------------------------

void QVTouchPad::Write(float h, float v) {
    if (axesToUse != AxisOption::OnlyVertical) VirtualInput::SetAxis(horizontalAxisName, h);
    if (axesToUse != AxisOption::OnlyHorizontal) VirtualInput::SetAxis(verticalAxisName, v);
}

void QVTouchPad::Feed(const std::vector<engine::Touch>& touches) {
    const engine::Touch* mine = nullptr;
    for (const engine::Touch& t : touches) {
        if (_finger < 0 && t.phase == TouchPhase::Began && area.Contains(t.position.x, t.position.y)) {
            _finger = t.fingerId;
            if (controlStyle == ControlStyle::Absolute) {
                _ref[0] = area.x + area.w / 2;
                _ref[1] = area.y + area.h / 2;
            } else {
                _ref[0] = t.position.x;
                _ref[1] = t.position.y;
            }
            _last[0] = t.position.x;
            _last[1] = t.position.y;
        }
        if (t.fingerId == _finger) mine = &t;
    }
    if (!mine || mine->phase == TouchPhase::Ended || mine->phase == TouchPhase::Canceled) {
        // Only a pad that was held zeroes the axes; an idle one leaves alone values that another
        // control wrote under the same names.
        if (_finger >= 0) Write(0, 0);
        _finger = -1;
        return;
    }
    // Must run before _last is overwritten, so that the reference is the previous frame's
    // position.
    if (controlStyle == ControlStyle::Swipe) {
        _ref[0] = _last[0];
        _ref[1] = _last[1];
    }
    _last[0] = mine->position.x;
    _last[1] = mine->position.y;
    float dx = _last[0] - _ref[0], dy = _last[1] - _ref[1];
    // A finger within a few pixels of the reference is a stick at rest.
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 4.0f)) {
        Write(0, 0);
        return;
    }
    // The result is normalised again, so the sensitivities bend the direction but don't change the
    // strength. An offset of (30, 40) with sensitivities 2 and 1 becomes (1.2, 0.8), then about
    // (0.83, 0.55).
    dx = dx / len * Xsensitivity;
    dy = dy / len * Ysensitivity;
    const float len2 = std::sqrt(dx * dx + dy * dy);
    if (len2 > 0) Write(dx / len2, dy / len2);
}

// ---- virtual buttons ----------------------------------------------------------------------

std::vector<std::string> UniversalButtonHandler::Names() const {
    std::vector<std::string> out;
    std::istringstream in(Name);
    // Splits on any whitespace: "Jump Submit" yields two names.
    for (std::string n; in >> n;) out.push_back(n);
    return out;
}

void UniversalButtonHandler::OnEnable() {
    // If two handlers share a name, the one enabled last holds the entry.
    for (const std::string& n : Names()) lockedKeys[n] = this;
}

void UniversalButtonHandler::OnDisable() {
    // Releasing first keeps a button from staying held after its control has gone; the entries are
    // then erased only where they still point to this handler.
    OnPointerUp();
    for (const std::string& n : Names())
        if (auto it = lockedKeys.find(n); it != lockedKeys.end() && it->second == this) lockedKeys.erase(it);
}

void UniversalButtonHandler::OnPointerDown() {
    if (OnPCModeOnly) return;
    _held = true;
    for (const std::string& n : Names()) VirtualInput::SetButtonDown(n);
}

void UniversalButtonHandler::OnPointerUp() {
    // Without a press of its own the handler releases nothing, so it can't let go of a name that
    // another control holds.
    if (OnPCModeOnly || !_held) return;
    _held = false;
    for (const std::string& n : Names()) VirtualInput::SetButtonUp(n);
}

void UniversalButtonHandler::Feed(const std::vector<engine::Touch>& touches) {
    bool seen = false;
    for (const engine::Touch& t : touches) {
        if (_finger < 0 && t.phase == TouchPhase::Began && area.Contains(t.position.x, t.position.y)) {
            _finger = t.fingerId;
            OnPointerDown();
        }
        if (t.fingerId != _finger) continue;
        seen = true;
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            OnPointerUp();
            _finger = -1;
        }
    }
    if (!seen && _finger >= 0) {
        OnPointerUp();
        _finger = -1;
    }
}

}  // namespace QVTPC
