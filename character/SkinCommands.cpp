// skin ID
#include "character/SkinCommands.hpp"

#include <cstdio>

#include "character/ClothPreloader.hpp"
#include "character/SkinTextureController.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

std::string Hex(const engine::Color& c) {
    // The "#", six hex digits and the terminator fill the 8 bytes exactly, as in "#ff8000"; a
    // longer format would be cut short.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", engine::ToByte(c.r), engine::ToByte(c.g), engine::ToByte(c.b));
    return buf;
}

json Skin(CommandContext&, const std::vector<std::string>& a) {
    auto& life = RecordArg<LifeObject>(a[1], "a living being");
    // A record can exist while its character has no body, so the lookup is checked before any
    // component is asked for.
    engine::Node* body = ObjectsHandlers::Get(life.UniqID());
    if (!body) throw CommandError("record " + a[1] + " has no body near the player");
    auto* skin = body->GetComponentInChildren<SkinTextureController>(true);
    if (!skin) throw CommandError("record " + a[1] + " has no skin to tint");
    // The switches sit on the character's own node, not on the model below it. They may be absent:
    // every tint then reads as off and "wetFor" as 0.
    const auto* tints = body->GetComponent<SkinTints>();
    json out = {{"id", life.UniqID()}};
    json list = json::array();
    for (const auto& d : skin->Tints())
        list.push_back({{"id", d.id}, {"group", d.group}, {"on", tints && tints->IsOn(d.id)}});
    out["tints"] = list;
    out["wetFor"] = tints ? tints->DryLeft() : 0.0f;
    const auto* pre = body->GetComponentInChildren<ClothPreloader>(true);
    // Without a preloader the answer is -1.
    out["cloth"] = pre ? pre->Shown() : -1;
    // What is seen: every body mesh showing now, each with the colours of its parts.
    json shown = json::array();
    for (auto* mesh : body->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        if (!mesh->visible()) continue;
        json colours = json::object();
        // Colours are keyed by part name, so if two parts of a mesh share a name, only the later
        // one is listed.
        for (std::size_t i = 0; i < mesh->parts().size(); ++i) colours[mesh->parts()[i].name] = Hex(mesh->PartColor(i));
        shown.push_back({{"mesh", mesh->node()->name()}, {"bound", mesh->bound()}, {"colors", colours}});
    }
    out["shown"] = shown;
    return out;
}

}  // namespace

void RegisterSkinCommands(CommandTable& t) {
    t.Add({"skin", "skin ID", 1, 1, true, Skin});
}

}  // namespace QVTPC
