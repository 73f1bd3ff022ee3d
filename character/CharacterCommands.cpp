// pos ID, teleport ID X Y Z, steer ID MX MY MZ [LX LY LZ] | steer ID off.
#include "character/CharacterCommands.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "character/CharacterController.hpp"
#include "core/records/BaseTPCGameObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;
using engine::Vector3;

// Millimetres are plenty and keep the answers free of float noise.
double Round(float v) {
    // Widening to double before rounding matters: 0.1f on its own would print as 0.10000000149,
    // while this gives 100 / 1000 = 0.1.
    return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
}
json Triple(const Vector3& v) {
    return json::array({Round(v.x), Round(v.y), Round(v.z)});
}
// Heading about world up in degrees, measured from +Z toward +X. Facing +X gives atan2(1, 0) = 90;
// facing -X gives -90, which is shifted to 270 so that answers are not negative.
float Yaw(const engine::Quaternion& q) {
    const Vector3 f = q * Vector3::forward();
    float yaw = std::atan2(f.x, f.z) * 57.29578f;
    if (yaw < 0.0f) yaw += 360.0f;
    return yaw;
}
// Reads three arguments in a row from index first. Nothing here checks the count, so the caller
// must have made sure that a[first + 2] exists.
Vector3 VectorArgs(const Args& a, std::size_t first, const char* what) {
    return {ParseFloat(a[first], what), ParseFloat(a[first + 1], what), ParseFloat(a[first + 2], what)};
}
// Null means either that the record is not a living being or that it has no controller at present;
// callers treat both as "no body".
CharacterController* BodyOf(BaseTPCGameObject& record) {
    auto* life = dynamic_cast<LifeObject*>(&record);
    return life ? CharacterController::GetController(life) : nullptr;
}

json Pos(CommandContext&, const Args& a) {
    BaseTPCGameObject& record = RecordArg<BaseTPCGameObject>(a[1], "a record");
    json out{{"id", record.UniqID()}};
    // A body is the fresher source, since the record only receives a copy of its pose in the
    // physics step. Without one the record answers, with zero velocity and a null surface.
    if (CharacterController* cc = BodyOf(record)) {
        out["pos"] = Triple(cc->Position());
        out["yaw"] = Round(Yaw(cc->node()->rotation()));
        out["velocity"] = Triple(cc->RigBody() ? cc->RigBody()->velocity() : Vector3::zero());
        out["surface"] = std::string(EnumName(cc->CurSurfState()));
    } else {
        out["pos"] = Triple(record.Position());
        out["yaw"] = Round(Yaw(record.Rotation()));
        out["velocity"] = Triple(Vector3::zero());
        out["surface"] = nullptr;
    }
    return out;
}

json Teleport(CommandContext&, const Args& a) {
    BaseTPCGameObject& record = RecordArg<BaseTPCGameObject>(a[1], "a record");
    const Vector3 p = VectorArgs(a, 2, "coordinate");
    CharacterController* cc = BodyOf(record);
    // The controller's Teleport leaves a ledge by itself but does not leave Interaction, so this
    // state is refused before anything moves.
    if (cc && cc->CurSurfState() == SurfaseStates::Interaction)
        throw CommandError("record " + std::to_string(record.UniqID()) + " is lying in a bed: stop using it first");
    // Only beings need room to stand; an item may lie anywhere in the world.
    const std::string why = dynamic_cast<LifeObject*>(&record) ? CharacterController::WhyCannotStandAt(p)
                            : (std::fabs(p.x) > 1e5f || std::fabs(p.y) > 1e5f || std::fabs(p.z) > 1e5f)
                                ? std::string("the position is far outside the world")
                                : std::string();
    if (!why.empty()) throw CommandError("cannot teleport to " + Triple(p).dump() + ": " + why);
    // The controller writes the record as well as the body. Without a controller the record and
    // its scene node, if there is one, are moved separately.
    if (cc) {
        cc->Teleport(p);
    } else {
        record.SetPosition(p);
        if (engine::Node* n = ObjectsHandlers::Get(record.UniqID())) n->SetPosition(p);
    }
    return {{"id", record.UniqID()}, {"pos", Triple(p)}, {"body", cc != nullptr}};
}

json Steer(CommandContext&, const Args& a) {
    auto& life = RecordArg<LifeObject>(a[1], "a living being");
    CharacterController* cc = CharacterController::GetController(&life);
    if (!cc) throw CommandError("record " + std::to_string(life.UniqID()) + " has no body near the player");
    // Element 0 is the command word, so "steer ID off" has size 3.
    if (a.size() == 3) {
        if (a[2] != "off") throw CommandError("usage: steer ID MX MY MZ [LX LY LZ] | steer ID off");
        const bool was = cc->Steered();
        cc->ClearSteering();
        return {{"id", life.UniqID()}, {"steered", false}, {"was", was}};
    }
    // The table only bounds the argument count from 2 to 7, so the sizes between the two valid
    // forms (4, 6 and 7) are caught here.
    if (a.size() != 5 && a.size() != 8) throw CommandError("usage: steer ID MX MY MZ [LX LY LZ] | steer ID off");
    // Checked after the "off" form, so a being that died while steered can still be released.
    if (life.IsDead()) throw CommandError("record " + std::to_string(life.UniqID()) + " is dead and cannot move");
    const Vector3 move = VectorArgs(a, 2, "move component");
    std::optional<Vector3> look;
    if (a.size() == 8) {
        look = VectorArgs(a, 5, "look component");
        // SetSteering would refuse this too, but only with the general message below.
        if (look->sqrMagnitude() < 1e-12f) throw CommandError("the look vector must not be zero");
    }
    if (!cc->SetSteering(move, look)) throw CommandError("bad steering vector");
    // Reports the vector as stored, not as typed: a move of 3 0 4 has length 5 and comes back as
    // 0.6 0 0.8.
    json out{{"id", life.UniqID()}, {"steered", true}, {"move", Triple(cc->MoveVector())}};
    if (look) out["look"] = Triple(cc->LookVector());
    return out;
}

}  // namespace

void RegisterCharacterCommands(CommandTable& t) {
    // The two numbers are the least and greatest argument counts, without the command word.
    t.Add({"pos", "pos ID", 1, 1, true, Pos});
    t.Add({"teleport", "teleport ID X Y Z", 4, 4, true, Teleport});
    t.Add({"steer", "steer ID MX MY MZ [LX LY LZ] | steer ID off", 2, 7, true, Steer});
}

}  // namespace QVTPC
