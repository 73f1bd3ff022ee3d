// The registry's commands: making a record from a template, removing one, and showing
// records in the save inspector's JSON form.
#include "simulation/RecordCommands.hpp"

#include <optional>

#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/ObjSerializeblePosition.hpp"
#include "core/records/WeatherObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveJson.hpp"
#include "core/save/WorldSaver.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// A record in the save inspector's form, but with the pose it has now: the stored pose
// is only brought up to date when the world is saved. A record with a scene object is
// where that object is.
json DumpRecord(const BaseTPCGameObject& r) {
    save::StoredWorld w;
    w.records.emplace_back(save::CaptureRecord(r));
    json doc = json::parse(save::DumpJson(w));
    if (doc.contains("records") && doc["records"].is_array() && !doc["records"].empty()) doc = doc["records"][0];
    if (auto pose = doc.find("_serializeblePosition"); pose != doc.end() && pose->is_object()) {
        engine::Vector3 p = r.Position();
        engine::Quaternion q = r.Rotation();
        if (const engine::Node* body = ObjectsHandlers::Get(r.UniqID())) {
            p = body->position();
            q = body->rotation();
        }
        const ObjSerializeblePosition now(p, q);
        (*pose)["_posX"] = now._posX;
        (*pose)["_posY"] = now._posY;
        (*pose)["_posZ"] = now._posZ;
        (*pose)["_rotX"] = now._rotX;
        (*pose)["_rotY"] = now._rotY;
        (*pose)["_rotZ"] = now._rotZ;
    }
    return doc;
}

json Spawn(CommandContext&, const Args& a) {
    int templ = ParseInt(a[1], "template");
    const auto* data = GameDataBase::Get(templ);
    if (!data) throw CommandError("no template " + a[1]);
    engine::Vector3 p{ParseFloat(a[2], "x"), ParseFloat(a[3], "y"), ParseFloat(a[4], "z")};
    float yaw = a.size() == 6 ? ParseFloat(a[5], "yaw") : 0.0f;
    BaseTPCGameObject* r = data->GenerateNew(p, engine::Quaternion::Euler(0, yaw, 0));
    if (!r) throw CommandError("template " + a[1] + " makes no record");
    return {{"id", r->UniqID()}};
}

json Remove(CommandContext&, const Args& a) {
    auto& r = RecordArg<BaseTPCGameObject>(a[1], "a record");
    // The game cannot run without these.
    if (r.UniqID() == 0) throw CommandError("the player cannot be removed");
    if (dynamic_cast<WeatherObject*>(&r))
        throw CommandError("record " + a[1] + " is the world clock and weather; the world cannot run without it");
    const int id = r.UniqID();
    json out = {{"removed", id}};
    // A use in progress ends first, through the object's own rules, so nobody is left
    // asleep in a bed that is gone or using an object that no longer exists.
    if (auto* obj = dynamic_cast<InteractiveObject*>(&r); obj && obj->CurrentUserID() >= 0) {
        out["endedUse"] = {{"user", obj->CurrentUserID()}, {"object", id}};
        obj->StopUse(obj->CurrentUserID());
    }
    if (auto* hum = dynamic_cast<HumanoidObject*>(&r); hum && hum->CurrentInterObject() >= 0) {
        const int used = hum->CurrentInterObject();
        if (auto* obj = TPCObjectsManager::GetAs<InteractiveObject>(used))
            obj->StopUse(id);
        else
            hum->SetAvalibleInteractionOptions(-1, {});
        out["endedUse"] = {{"user", id}, {"object", used}};
    }
    TPCObjectsManager::Remove(id);
    return out;
}

json Dump(CommandContext&, const Args& a) {
    return DumpRecord(RecordArg<BaseTPCGameObject>(a[1], "a record"));
}

json List(CommandContext&, const Args& a) {
    std::optional<save::RecordClass> cls;
    if (a.size() == 2) {
        for (int c = 0; c < save::kRecordClassCount && !cls; ++c) {
            auto rc = static_cast<save::RecordClass>(c);
            if (save::ShortName(rc) == a[1] || save::StreamName(rc) == a[1]) cls = rc;
        }
        if (!cls) throw CommandError("no record class \"" + a[1] + "\"");
    }
    json out = json::array();
    for (int id : TPCObjectsManager::GetAll()) {
        BaseTPCGameObject* r = TPCObjectsManager::Get(id);
        if (cls && !save::IsA(save::CaptureRecord(*r).cls, *cls)) continue;
        out.push_back(DumpRecord(*r));
    }
    return {{"records", out}};
}

}  // namespace

void RegisterRecordCommands(CommandTable& t) {
    t.Add({"spawn", "spawn TEMPLATE X Y Z [YAW]", 4, 5, true, Spawn});
    t.Add({"remove", "remove ID", 1, 1, true, Remove});
    t.Add({"dump", "dump ID", 1, 1, true, Dump});
    t.Add({"list", "list [CLASS]", 0, 1, true, List});
}

}  // namespace QVTPC
