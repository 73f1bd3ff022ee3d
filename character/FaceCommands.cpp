// face ID [talk SECONDS]
#include "character/FaceCommands.hpp"

#include "character/CharacterFace.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

// With "talk" it starts the talking first and then reports, so both forms give the same kind of
// answer.
json Face(CommandContext&, const std::vector<std::string>& a) {
    auto& life = RecordArg<LifeObject>(a[1], "a living being");
    // The command table lets three words through, such as "face 12 talk" without the seconds; they
    // are turned away here.
    if (a.size() != 2 && !(a.size() == 4 && a[2] == "talk")) throw CommandError("usage: face ID [talk SECONDS]");
    engine::Node* body = ObjectsHandlers::Get(life.UniqID());
    if (!body) throw CommandError("record " + a[1] + " has no body near the player");
    const auto faces = body->GetComponentsInChildren<CharacterFace>();
    if (faces.empty()) throw CommandError("record " + a[1] + " has no face");
    if (a.size() == 4) {
        const float seconds = ParseFloat(a[3], "seconds");
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(seconds > 0 && seconds <= 60)) throw CommandError("bad seconds \"" + a[3] + "\": above 0, at most 60");
        // A dead being is an ordinary answer with a reason, not an error, and no talk is started.
        if (life.IsDead())
            return {{"talking", false}, {"reason", "dead"}, {"message", "record " + a[1] + " is dead and cannot talk"}};
        CharacterFace::StartTalkOf(life.UniqID(), seconds);
    }
    json out = {{"id", life.UniqID()}, {"talking", false}};
    // One talking face is enough for "talking" to be true; with several jaws the last one's value
    // stands.
    for (CharacterFace* f : faces) {
        if (f->Talking()) out["talking"] = true;
        if (auto* jaw = dynamic_cast<JawBoneController*>(f)) out["jaw"] = jaw->Vol();
    }
    // "chewing" and "mouth" appear only if the body has the component, so a reader must allow for
    // their absence.
    if (auto* chew = body->GetComponentInChildren<EatingBlandShapeAnimator>()) out["chewing"] = chew->Chewing();
    if (auto* mesh = body->GetComponentInChildren<BlendShapeMesh>()) {
        json weights = json::array();
        for (std::size_t i = 0; i < mesh->shapes.size(); ++i) weights.push_back(mesh->GetBlendShapeWeight(static_cast<int>(i)));
        out["mouth"] = weights;
    }
    return out;
}

}  // namespace

void RegisterFaceCommands(CommandTable& t) {
    t.Add({"face", "face ID [talk SECONDS]", 1, 3, true, Face});
}

}  // namespace QVTPC
