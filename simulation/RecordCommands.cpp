// The registry's commands: making a record from a template, removing one, and showing
// records in the save inspector's JSON form.
#include "simulation/RecordCommands.hpp"

#include <optional>

#include "core/database/GameDataBase.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveJson.hpp"
#include "core/save/WorldSaver.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

json DumpRecord(const BaseTPCGameObject& r) {
    save::StoredWorld w;
    w.records.emplace_back(save::CaptureRecord(r));
    json doc = json::parse(save::DumpJson(w));
    if (doc.contains("records") && doc["records"].is_array() && !doc["records"].empty())
        return doc["records"][0];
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
    if (r.UniqID() == 0) throw CommandError("the player cannot be removed");
    int id = r.UniqID();
    TPCObjectsManager::Remove(id);
    return {{"removed", id}};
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
