/*
 * Keeps named virtual axes and buttons and combines them with the hardware when they are read.
 * Button calls only leave pending marks; the first button access in a new frame runs Advance,
 * which turns the marks into held states and edge frame numbers. A press therefore shows from the
 * next frame on and looks the same to every reader in it. Axis values take effect at once and stay
 * until they are overwritten.
 */
#include "character/VirtualInput.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/input/Input.hpp"
#include "engine/time/Time.hpp"

namespace QVTPC {

// The setters don't consult these lists, so controls may use other names as well.
const std::vector<std::string>& VirtualInput::AxisNames() {
    static const std::vector<std::string> names{"Horizontal", "Vertical", "Mouse X", "Mouse Y"};
    return names;
}
const std::vector<std::string>& VirtualInput::ButtonNames() {
    static const std::vector<std::string> names{"Jump", "Fire1", "Fire2", "Fire3", "Submit", "Cancel"};
    return names;
}
bool VirtualInput::IsAxisName(std::string_view name) {
    const auto& n = AxisNames();
    return std::find(n.begin(), n.end(), name) != n.end();
}
bool VirtualInput::IsButtonName(std::string_view name) {
    const auto& n = ButtonNames();
    return std::find(n.begin(), n.end(), name) != n.end();
}

void VirtualInput::Advance() {
    const std::int64_t now = engine::Time::frameCount();
    // Later calls in the same frame change nothing, which keeps the edges stable while that frame
    // is being read.
    if (now == frame_) return;
    frame_ = now;
    for (auto& [name, b] : buttons_) {
        if (b.pendingDown) {
            // Pressing a button that is already held makes no second down edge.
            if (!b.held) b.downFrame = now;
            b.held = true;
            b.pendingDown = false;
            if (b.pendingTapUp) {
                b.pendingTapUp = false;
                b.pendingUp = true;  // seen released in the following frame
                // Skips the release below, which would otherwise end the press in the same frame.
                // A tap in frame 10, with buttons read every frame, is down in 11 and up in 12.
                continue;
            }
        }
        if (b.pendingUp) {
            if (b.held) b.upFrame = now;
            b.held = false;
            b.pendingUp = false;
        }
    }
}

VirtualInput::Button* VirtualInput::Find(std::string_view name) {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : &it->second;
}

void VirtualInput::RegisterAxis(std::string_view name) {
    // Registering again keeps the current value.
    if (!axes_.contains(name)) axes_.emplace(std::string(name), 0.0f);
}
void VirtualInput::UnRegisterAxis(std::string_view name) {
    if (auto it = axes_.find(name); it != axes_.end()) axes_.erase(it);
}
bool VirtualInput::AxisExists(std::string_view name) {
    return axes_.contains(name);
}
void VirtualInput::SetAxis(std::string_view name, float value) {
    // A NaN or infinite value is ignored and the previous one stays.
    if (!std::isfinite(value)) return;
    RegisterAxis(name);
    axes_.find(name)->second = value;
}
float VirtualInput::VirtualAxisValue(std::string_view name) {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

namespace {
float HardwareAxis(std::string_view name) {
    // A name unknown to the hardware layer reads as 0, so purely virtual axes can be queried too.
    try {
        return engine::Input::GetAxis(name);
    } catch (const std::invalid_argument&) {
        return 0.0f;
    }
}
template <typename F>
bool HardwareButton(F f) {
    try {
        return f();
    } catch (const std::invalid_argument&) {
        return false;
    }
}
}  // namespace

float VirtualInput::GetAxis(std::string_view name) {
    const float v = VirtualAxisValue(name);
    // A non-zero virtual value wins even if it is smaller: 0.2 from the pad beats 1 from the
    // keyboard. At 0 the hardware decides.
    if (v != 0.0f || !UseHardware) return v;
    return HardwareAxis(name);
}

void VirtualInput::SetButtonDown(std::string_view name) {
    Advance();
    auto [it, made] = buttons_.try_emplace(std::string(name));
    it->second.pendingDown = true;
    // A new press overrides a release that is still waiting, so a held button simply stays held.
    it->second.pendingUp = it->second.pendingTapUp = false;
}
void VirtualInput::SetButtonUp(std::string_view name) {
    Advance();
    auto [it, made] = buttons_.try_emplace(std::string(name));
    if (it->second.pendingDown)
        it->second.pendingTapUp = true;  // a press and release between two frames still counts
    else
        it->second.pendingUp = true;
}
void VirtualInput::Tap(std::string_view name) {
    SetButtonDown(name);
    SetButtonUp(name);
}

bool VirtualInput::VirtualButtonHeld(std::string_view name) {
    Advance();
    const Button* b = Find(name);
    return b && b->held;
}
bool VirtualInput::GetButton(std::string_view name) {
    if (VirtualButtonHeld(name)) return true;
    return UseHardware && HardwareButton([&] { return engine::Input::GetButton(name); });
}
bool VirtualInput::GetButtonDown(std::string_view name) {
    Advance();
    const Button* b = Find(name);
    // Reading doesn't use up the edge; several callers in one frame all see it.
    if (b && b->downFrame == frame_) return true;
    return UseHardware && HardwareButton([&] { return engine::Input::GetButtonDown(name); });
}
bool VirtualInput::GetButtonUp(std::string_view name) {
    Advance();
    const Button* b = Find(name);
    if (b && b->upFrame == frame_) return true;
    return UseHardware && HardwareButton([&] { return engine::Input::GetButtonUp(name); });
}

void VirtualInput::Reset() {
    axes_.clear();
    buttons_.clear();
    // No frame counted from 0 equals -1, so the next access runs Advance.
    frame_ = -1;
}

void MouseCursorHider::AddBlocker(const void* owner) {
    // Each owner is listed once, so a single RemoveBlocker undoes repeated calls. The pointer
    // serves only as a key.
    if (std::find(blockers.begin(), blockers.end(), owner) == blockers.end()) blockers.push_back(owner);
}
void MouseCursorHider::RemoveBlocker(const void* owner) {
    blockers.erase(std::remove(blockers.begin(), blockers.end(), owner), blockers.end());
}

}  // namespace QVTPC
