// effects: the live counts of blood sprays (by size), block sparks, ground decals and
// blood spots painted on characters.
#include "combat/EffectsCommands.hpp"

#include "combat/HitEffects.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

// Walks the live HitEffectLife list with the same test that Count uses (kind, node present, not
// being destroyed), so the four spray sizes add up to the `sprays` total.
json Effects(CommandContext&, const std::vector<std::string>&) {
    // These keys must match what EnumName returns: a size missing here would be inserted as null,
    // and get<int>() on null throws.
    json sizes = {{"small", 0}, {"medium", 0}, {"big", 0}, {"veryBig", 0}};
    for (const HitEffectLife* e : HitEffectLife::All())
        if (e->kind == HitEffectLife::Kinds::spray && e->node() && !e->node()->isDestroying())
            sizes[EnumName(e->size)] = sizes[EnumName(e->size)].get<int>() + 1;
    return {{"sprays", HitEffectLife::Count(HitEffectLife::Kinds::spray)},
            {"spraySizes", std::move(sizes)},
            {"sparks", HitEffectLife::Count(HitEffectLife::Kinds::spark)},
            {"decals", static_cast<int>(DecalDropper::Decals().size())},
            {"decalLimit", static_cast<int>(DecalDropper::DecalMaxCount)},
            {"spots", CharacterUVPaintController::LiveSpots()},
            {"useBlood", GameplaySettings::UseBlood()}};
}

}  // namespace

void RegisterEffectsCommands(CommandTable& t) {
    // Names that are already registered are skipped, so scenes may have had these components made
    // known earlier.
    RegisterHitEffectComponents();
    t.Add({"effects", "effects", 0, 0, true, Effects});
}

}  // namespace QVTPC
