/*
 * Turns two text commands into calls on the virtual input layer and the camera rig, and answers in
 * JSON. Input works out the name, which may span two words, then treats it as an axis or a button
 * and passes the value or state to VirtualInput. Camera changes nothing: it reads the rig's pose
 * and derives angles from its forward vector. Bad arguments and a missing rig end in a
 * CommandError. Both handlers are reached through the command table, which must be filled by
 * RegisterInputCommands first.
 */
#include "character/InputCommands.hpp"

#include <cmath>
#include <string>

#include "character/CameraController.hpp"
#include "character/VirtualInput.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// Rounds to three decimals in double, so the float 0.1 is printed as 0.1 and not as 0.10000000149.
double Round(float v) {
    return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
}

std::string Names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
    return out;
}

// "Mouse X" arrives as two words on the channel.
std::string NameArg(const Args& a, std::size_t& next) {
    // For "input Mouse X 5" the name is "Mouse X" and next is 3, the position of the value; for a
    // one-word name next is 2.
    if (a[1] == "Mouse" && a.size() > 2) {
        next = 3;
        return "Mouse " + a[2];
    }
    next = 2;
    return a[1];
}

json Input(CommandContext&, const Args& a) {
    std::size_t next = 0;
    const std::string name = NameArg(a, next);
    // Exactly one word must follow the name. This also keeps a[next] within the list.
    if (next + 1 != a.size())
        throw CommandError("usage: input AXIS VALUE | input BUTTON down|up|tap");
    const std::string& what = a[next];
    if (VirtualInput::IsAxisName(name)) {
        const float value = ParseFloat(what, "axis value");
        const bool stick = name == "Horizontal" || name == "Vertical";
        // The limits themselves are allowed: 1 passes for a stick axis and 100 for the others.
        if (stick ? std::fabs(value) > 1.0f : std::fabs(value) > 100.0f)
            throw CommandError("axis \"" + name + "\" takes values from " + (stick ? "-1 to 1" : "-100 to 100"));
        VirtualInput::SetAxis(name, value);
        // Only the answer is rounded: 0.12345 is set as given and reported as 0.123.
        return {{"axis", name}, {"value", Round(value)}};
    }
    if (VirtualInput::IsButtonName(name)) {
        if (what == "down")
            VirtualInput::SetButtonDown(name);
        else if (what == "up")
            VirtualInput::SetButtonUp(name);
        else if (what == "tap")
            VirtualInput::Tap(name);
        else
            throw CommandError("button \"" + name + "\" takes down, up or tap, not \"" + what + "\"");
        return {{"button", name}, {"state", what}};
    }
    throw CommandError("unknown input \"" + name + "\": axes are " + Names(VirtualInput::AxisNames()) +
                       ", buttons are " + Names(VirtualInput::ButtonNames()));
}

json Camera(CommandContext&, const Args&) {
    CameraController* cam = CameraController::Inst();
    if (!cam || !cam->node()) throw CommandError("no camera rig: the player has not been shown yet");
    const engine::Node& rig = *cam->node();
    const engine::Vector3 p = rig.position(), f = rig.forward();
    // Yaw is 0 along +z and 90 along +x. Facing -x gives atan2(-1, 0), which is -90, and is
    // reported as 270.
    float yaw = std::atan2(f.x, f.z) * engine::Mathf::Rad2Deg;
    if (yaw < 0.0f) yaw += 360.0f;
    // Negated so that looking down is positive: a forward y of -0.5 gives 30. The clamp is needed
    // because rounding can push y slightly past 1, where asin yields NaN.
    const float pitch = -std::asin(engine::Mathf::Clamp(f.y, -1.0f, 1.0f)) * engine::Mathf::Rad2Deg;
    engine::Node* target = CameraController::Target();
    return {{"pos", json::array({Round(p.x), Round(p.y), Round(p.z)})},
            {"yaw", Round(yaw)},
            {"pitch", Round(pitch)},
            {"fov", Round(cam->fieldOfView)},
            {"target", target ? json(ObjectsHandlers::GetID(target)) : json(nullptr)},
            {"underWater", cam->underWaterLook}};
}

}  // namespace

void RegisterInputCommands(CommandTable& t) {
    // Up to three arguments, because a mouse axis takes two words before its value.
    t.Add({"input", "input AXIS VALUE | input BUTTON down|up|tap", 2, 3, true, Input});
    t.Add({"camera", "camera", 0, 0, true, Camera});
}

}  // namespace QVTPC
