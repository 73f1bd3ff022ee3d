// Controller loading and the animator's state machine, blending and posing.
#include "engine/animation/Animator.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"

namespace engine {
namespace {

using Ctl = AnimatorController;

// A function-local static, so it exists by the first registration even when that runs during
// static initialisation.
std::map<std::string, AnimatorStateScript::Factory, std::less<>>& ScriptTypes() {
    static std::map<std::string, AnimatorStateScript::Factory, std::less<>> types;
    return types;
}

void Fields(const nlohmann::json& j, std::initializer_list<const char*> fields, const json::JsonPlace& place) {
    json::ExpectObject(j, place);
    for (const auto& [key, _] : j.items()) {
        bool known = false;
        for (const char* f : fields) known = known || key == f;
        if (!known) json::Fail(place / key, "unknown field");
    }
}

// Resolves a parameter name to its index, so the parameters must already be parsed when layers,
// motions and conditions are read.
int NeedParam(const Ctl& c, const nlohmann::json& j, const json::JsonPlace& place) {
    const std::string name = json::As<std::string>(j, place);
    const int p = c.ParameterIndex(name);
    if (p < 0) json::Fail(place, "no parameter \"" + name + "\"");
    return p;
}

// Builds a motion recursively: a string is a clip leaf, an object is a blend whose children are
// motions themselves. The depth starts at 0 for a state's motion, and the limit bounds the
// recursion here and later in Weights.
Ctl::Motion ParseMotion(const Ctl& c, const nlohmann::json& j, const json::JsonPlace& place, int depth) {
    if (depth > 8) json::Fail(place, "blend trees nested too deep");
    Ctl::Motion m;
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        m.clip = c.clips->IndexOf(name);
        if (m.clip < 0) json::Fail(place, "no clip \"" + name + "\"");
        return m;
    }
    Fields(j, {"blend1d", "blend2d"}, place);
    const bool one = j.contains("blend1d");
    // True when both keys are present and also when neither is, so one test covers both mistakes.
    if (one == j.contains("blend2d")) json::Fail(place, "a motion is a clip name, a blend1d or a blend2d");
    const auto bp = place / (one ? "blend1d" : "blend2d");
    const auto& b = j[one ? "blend1d" : "blend2d"];
    if (one) {
        Fields(b, {"parameter", "children"}, bp);
        m.kind = Ctl::Motion::Kind::Blend1D;
        m.paramX = NeedParam(c, json::RequireObject(j, "blend1d", place).at("parameter"), bp / "parameter");
    } else {
        Fields(b, {"x", "y", "children"}, bp);
        m.kind = Ctl::Motion::Kind::Blend2D;
        if (!b.contains("x") || !b.contains("y")) json::Fail(bp, "needs parameters x and y");
        m.paramX = NeedParam(c, b["x"], bp / "x");
        m.paramY = NeedParam(c, b["y"], bp / "y");
    }
    const auto& children = json::RequireArray(b, "children", bp);
    // Weights takes the first and last child without checking, so an empty blend must stop here.
    if (children.empty()) json::Fail(bp / "children", "needs at least one child");
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto cp = bp / "children" / i;
        Fields(children[i], {"motion", "threshold", "position"}, cp);
        if (!children[i].contains("motion")) json::Fail(cp, "missing field \"motion\"");
        m.children.push_back(ParseMotion(c, children[i]["motion"], cp / "motion", depth + 1));
        if (one) {
            const float t = json::Require<float>(children[i], "threshold", cp);
            // Weights scans for the first threshold at or above the value, which works only on a
            // list that does not fall. Equal neighbours are accepted.
            if (!m.thresholds.empty() && t < m.thresholds.back()) json::Fail(cp / "threshold", "thresholds must rise");
            m.thresholds.push_back(t);
        } else {
            if (!children[i].contains("position")) json::Fail(cp, "missing field \"position\"");
            const auto& p = children[i]["position"];
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                json::Fail(cp / "position", "expected [x, y]");
            // px, py and children grow together, so one index serves all three.
            m.px.push_back(p[0].get<float>());
            m.py.push_back(p[1].get<float>());
        }
    }
    return m;
}

std::map<std::string, std::shared_ptr<const Ctl>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const Ctl>, std::less<>> cache;
    return cache;
}

// The longest time a single Step covers. A layer takes at most one transition per step, so a long
// frame has to be cut up for several transitions to follow one another as they would at a steady
// frame rate.
constexpr float kMaxStep = 1.0f / 30.0f;

}  // namespace

// ---- scripts and controllers ------------------------------------------------------------------

void AnimatorStateScript::Register(std::string name, Factory factory) { ScriptTypes()[std::move(name)] = std::move(factory); }
bool AnimatorStateScript::Registered(std::string_view name) { return ScriptTypes().count(name) > 0; }

int Ctl::ParameterIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Gives -1 for a layer out of range as well as for an unknown name.
int Ctl::StateIndex(int layer, std::string_view name) const {
    if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
    const auto& st = layers[static_cast<std::size_t>(layer)].states;
    for (std::size_t i = 0; i < st.size(); ++i)
        if (st[i].name == name) return static_cast<int>(i);
    return -1;
}

// The order matters: clips, then parameters, then each layer's states, then its transitions. Each
// part turns names from the earlier ones into indices, and the finished controller is shared as
// const, so what changes at run time lives in the Animator.
std::shared_ptr<const Ctl> Ctl::FromJson(const nlohmann::json& doc, const json::JsonPlace& place) {
    Fields(doc, {"clips", "parameters", "layers", "comment"}, place);
    auto c = std::make_shared<Ctl>();
    const std::string clipsName = json::Require<std::string>(doc, "clips", place);
    if (!Resources::Exists(clipsName)) json::Fail(place / "clips", "no clip set \"" + clipsName + "\"");
    // Goes through the cache, so controllers that name the same clip set share one copy.
    c->clips = ClipSet::Load(clipsName);
    if (doc.contains("parameters")) {
        const auto& arr = json::RequireArray(doc, "parameters", place);
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const auto pp = place / "parameters" / i;
            Fields(arr[i], {"name", "type", "default"}, pp);
            Parameter p;
            p.name = json::Require<std::string>(arr[i], "name", pp);
            if (c->ParameterIndex(p.name) >= 0) json::Fail(pp / "name", "parameter \"" + p.name + "\" twice");
            const std::string type = json::Optional<std::string>(arr[i], "type", "float", pp);
            if (type == "float") p.type = AnimatorParameterType::Float;
            else if (type == "int") p.type = AnimatorParameterType::Int;
            else if (type == "bool") p.type = AnimatorParameterType::Bool;
            else if (type == "trigger") p.type = AnimatorParameterType::Trigger;
            else json::Fail(pp / "type", "must be float, int, bool or trigger");
            // Stored as a float whatever the type; for a bool, any value but 0 reads as true.
            // SetController ignores it for triggers.
            p.defaultValue = json::Optional<float>(arr[i], "default", 0.0f, pp);
            c->parameters.push_back(std::move(p));
        }
    }
    const auto& layers = json::RequireArray(doc, "layers", place);
    if (layers.empty()) json::Fail(place / "layers", "needs at least one layer");
    const Skeleton& sk = *c->clips->skeleton;
    for (std::size_t li = 0; li < layers.size(); ++li) {
        const auto lp = place / "layers" / li;
        const auto& lj = layers[li];
        Fields(lj, {"name", "weight", "mask", "defaultState", "states", "transitions"}, lp);
        Layer layer;
        layer.name = json::Optional<std::string>(lj, "name", "Layer " + std::to_string(li), lp);
        layer.weight = json::Optional<float>(lj, "weight", 1.0f, lp);
        if (!(layer.weight >= 0 && layer.weight <= 1)) json::Fail(lp / "weight", "must be 0 to 1");
        if (lj.contains("mask")) {
            // One flag per bone. A layer without a mask keeps this empty, which means all bones,
            // while a mask with no names leaves all flags at 0 and shuts out the whole body.
            layer.mask.assign(sk.bones().size(), 0);
            const auto& mask = json::RequireArray(lj, "mask", lp);
            for (std::size_t i = 0; i < mask.size(); ++i) {
                const std::string bone = json::As<std::string>(mask[i], lp / "mask" / i);
                const int b = sk.IndexOf(bone);
                if (b < 0) json::Fail(lp / "mask" / i, "no bone \"" + bone + "\" in the skeleton");
                // Naming a bone takes in the bones below it, so an upper arm brings its hand
                // along.
                for (int d : sk.Subtree(b)) layer.mask[static_cast<std::size_t>(d)] = 1;
            }
        }
        const auto& states = json::RequireArray(lj, "states", lp);
        if (states.empty()) json::Fail(lp / "states", "needs at least one state");
        for (std::size_t si = 0; si < states.size(); ++si) {
            const auto sp = lp / "states" / si;
            Fields(states[si], {"name", "motion", "speed", "speedParameter", "scripts"}, sp);
            State s;
            s.name = json::Require<std::string>(states[si], "name", sp);
            for (const State& o : layer.states)
                if (o.name == s.name) json::Fail(sp / "name", "state \"" + s.name + "\" twice");
            if (!states[si].contains("motion")) json::Fail(sp, "missing field \"motion\"");
            s.motion = ParseMotion(*c, states[si]["motion"], sp / "motion", 0);
            s.speed = json::Optional<float>(states[si], "speed", 1.0f, sp);
            if (!std::isfinite(s.speed)) json::Fail(sp / "speed", "must be finite");
            if (states[si].contains("speedParameter")) s.speedParameter = NeedParam(*c, states[si]["speedParameter"], sp / "speedParameter");
            if (states[si].contains("scripts")) {
                const auto& scripts = json::RequireArray(states[si], "scripts", sp);
                for (std::size_t k = 0; k < scripts.size(); ++k) {
                    const std::string type = json::Require<std::string>(scripts[k], "type", sp / "scripts" / k);
                    if (!AnimatorStateScript::Registered(type)) json::Fail(sp / "scripts" / k / "type", "no state script \"" + type + "\"");
                    // A throwaway instance that only tests the settings. SetController makes
                    // separate scripts for each animator, so their state is not shared.
                    auto probe = ScriptTypes().find(type)->second();
                    probe->Configure(scripts[k], sp / "scripts" / k);  // its errors surface at load
                }
                // The raw JSON is kept because SetController configures a fresh script from it for
                // each animator.
                s.scripts = scripts;
            }
            layer.states.push_back(std::move(s));
        }
        // The layer goes in before its transitions are read because StateIndex searches c->layers.
        // The reference L stays good until the next layer is pushed.
        c->layers.push_back(std::move(layer));
        Layer& L = c->layers.back();
        const int li2 = static_cast<int>(li);
        // Without a defaultState the first state listed is the one the layer starts in.
        const std::string def = json::Optional<std::string>(lj, "defaultState", L.states.front().name, lp);
        L.defaultState = c->StateIndex(li2, def);
        if (L.defaultState < 0) json::Fail(lp / "defaultState", "no state \"" + def + "\"");
        if (lj.contains("transitions")) {
            const auto& arr = json::RequireArray(lj, "transitions", lp);
            for (std::size_t ti = 0; ti < arr.size(); ++ti) {
                const auto tp = lp / "transitions" / ti;
                Fields(arr[ti], {"from", "to", "conditions", "exitTime", "duration", "canTransitionToSelf"}, tp);
                Transition t;
                const std::string from = json::Require<std::string>(arr[ti], "from", tp);
                const std::string to = json::Require<std::string>(arr[ti], "to", tp);
                // "Any" is reserved here and becomes -1, so a state of that name cannot be picked
                // as a source.
                t.from = from == "Any" ? -1 : c->StateIndex(li2, from);
                if (from != "Any" && t.from < 0) json::Fail(tp / "from", "no state \"" + from + "\"");
                t.to = c->StateIndex(li2, to);
                if (t.to < 0) json::Fail(tp / "to", "no state \"" + to + "\"");
                // Measured in lengths of the state's motion, not seconds: 0.9 allows leaving after
                // nine tenths of it. A negative value means no exit time.
                t.exitTime = json::Optional<float>(arr[ti], "exitTime", -1.0f, tp);
                t.duration = json::Optional<float>(arr[ti], "duration", 0.1f, tp);
                if (!(t.duration >= 0 && t.duration <= 10)) json::Fail(tp / "duration", "must be 0 to 10 seconds");
                t.canTransitionToSelf = json::Optional<bool>(arr[ti], "canTransitionToSelf", false, tp);
                if (arr[ti].contains("conditions")) {
                    const auto& conds = json::RequireArray(arr[ti], "conditions", tp);
                    for (std::size_t k = 0; k < conds.size(); ++k) {
                        const auto cp = tp / "conditions" / k;
                        Fields(conds[k], {"parameter", "mode", "value"}, cp);
                        Condition cond;
                        if (!conds[k].contains("parameter")) json::Fail(cp, "missing field \"parameter\"");
                        cond.parameter = NeedParam(*c, conds[k]["parameter"], cp / "parameter");
                        const std::string mode = json::Optional<std::string>(conds[k], "mode", "if", cp);
                        using M = Condition::Mode;
                        const std::pair<const char*, M> modes[] = {{"if", M::If},         {"ifNot", M::IfNot},
                                                                   {"greater", M::Greater}, {"less", M::Less},
                                                                   {"equals", M::Equals},   {"notEqual", M::NotEqual}};
                        bool found = false;
                        for (auto [n, m] : modes)
                            if (mode == n) {
                                cond.mode = m;
                                found = true;
                            }
                        if (!found) json::Fail(cp / "mode", "unknown mode \"" + mode + "\"");
                        cond.value = json::Optional<float>(conds[k], "value", 0.0f, cp);
                        t.conditions.push_back(cond);
                    }
                }
                // ConditionsHold is true for an empty list, so a transition with neither would
                // fire on the first step in its source state.
                if (t.conditions.empty() && t.exitTime < 0) json::Fail(tp, "a transition needs conditions or an exit time");
                L.transitions.push_back(std::move(t));
            }
        }
        // Any-state transitions are tried first.
        std::stable_partition(L.transitions.begin(), L.transitions.end(), [](const Transition& t) { return t.from < 0; });
    }
    return c;
}

// Parsed once per name and stored only after parsing succeeds, so a failed load is tried again
// next time.
std::shared_ptr<const Ctl> Ctl::Load(std::string_view name) {
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string key(name);
    auto c = FromJson(Resources::LoadJson(key), json::JsonPlace(key + ".json"));
    cache.emplace(key, c);
    return c;
}

// Clears the clip sets too, so the next Load reads both kinds of content again. Animators keep the
// controller they hold.
void Ctl::ClearCache() {
    Cache().clear();
    ClipSet::ClearCache();
}

// ---- the animator ---------------------------------------------------------------------------

Animator::Animator() = default;
Animator::~Animator() = default;

// Starts over with a new controller: parameter values, layer states, scripts and pose are all
// rebuilt. With null they stay empty, and Apply then writes nothing because the pose has no bones.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    values_.clear();
    layers_.clear();
    scripts_.clear();
    pose_.clear();
    if (!controller_) return;
    // Values line up with the parameters by index. A trigger starts unset even if the content
    // gives it a default.
    for (const auto& p : controller_->parameters)
        values_.push_back(p.type == AnimatorParameterType::Trigger ? 0.0f : p.defaultValue);
    const std::size_t bones = controller_->clips->skeleton->bones().size();
    pose_.assign(bones, BonePose{});
    for (const auto& L : controller_->layers) {
        std::vector<std::vector<std::unique_ptr<AnimatorStateScript>>> perState;
        for (const auto& s : L.states) {
            std::vector<std::unique_ptr<AnimatorStateScript>> list;
            for (std::size_t k = 0; k < s.scripts.size(); ++k) {
                // The at calls rely on FromJson having checked each script's type. The lists are
                // indexed by layer, then state, as Enter and Exit expect.
                auto script = ScriptTypes().at(s.scripts[k].at("type").get<std::string>())();
                script->Configure(s.scripts[k], json::JsonPlace("controller"));
                list.push_back(std::move(script));
            }
            perState.push_back(std::move(list));
        }
        scripts_.push_back(std::move(perState));
        LayerState ls;
        ls.state = L.defaultState;
        layers_.push_back(ls);
    }
    // An animator not yet on a node cannot find its bones; Start binds them later.
    if (node()) Bind();
    // Comes last because scripts receive this animator and may read states or set parameters, so
    // all layers must exist by then.
    for (std::size_t l = 0; l < layers_.size(); ++l) Enter(static_cast<int>(l), layers_[l].state);
}

// Finds the node for each bone and records its current local transform as the rest pose. Apply
// puts the clip values on top of that, so the nodes should stand at rest when this runs.
void Animator::Bind() {
    boneNodes_.clear();
    restPositions_.clear();
    restRotations_.clear();
    if (!controller_ || !node()) return;
    for (const auto& b : controller_->clips->skeleton->bones()) {
        // The animator's own node can be a bone as well. A bone without a node keeps a null entry
        // so that indices still match the skeleton, and Apply skips it.
        Node* n = node()->name() == b.name ? node() : node()->FindChild(b.name);
        boneNodes_.push_back(n);
        restPositions_.push_back(n ? n->localPosition() : Vector3{});
        restRotations_.push_back(n ? n->localRotation() : Quaternion::identity());
    }
}

// Common lookup for the setters and getters: gives the index only if the name exists with the type
// asked for, otherwise -1. A setter then does nothing and a getter returns 0 or false.
int Animator::Param(std::string_view name, AnimatorParameterType type) const {
    const int p = controller_ ? controller_->ParameterIndex(name) : -1;
    const bool ok = p >= 0 && controller_->parameters[static_cast<std::size_t>(p)].type == type;
    if (!ok) {
        const std::string key(name);
        // Warns once per name, since animators are usually driven each frame and the log would
        // fill up.
        if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
            warned_.push_back(key);
            Debug::LogWarning(p < 0 ? "Animator: no parameter \"" + key + "\""
                                    : "Animator: parameter \"" + key + "\" is of another type");
        }
        return -1;
    }
    return p;
}

// A NaN or infinity is dropped and the old value kept, because it would otherwise reach the blend
// weights and the state times.
void Animator::SetFloat(std::string_view n, float v) {
    if (int p = Param(n, AnimatorParameterType::Float); p >= 0 && std::isfinite(v)) values_[static_cast<std::size_t>(p)] = v;
}
// Moves towards v by an exponential share that depends on dt / damp, so two half steps land where
// one full step does. From 0 towards 10 with damp 0.1 and dt 0.1 the share is 1 - e^-1, about
// 0.63, giving about 6.3. No damping sets v at once, and a negative dt changes nothing.
void Animator::SetFloat(std::string_view n, float v, float damp, float dt) {
    const int p = Param(n, AnimatorParameterType::Float);
    if (p < 0 || !std::isfinite(v)) return;
    float& cur = values_[static_cast<std::size_t>(p)];
    cur = damp <= 0 ? v : cur + (v - cur) * (1.0f - std::exp(-std::max(dt, 0.0f) / damp));
}
// Kept as a float like the other types, which is exact for whole numbers up to 16777216.
void Animator::SetInteger(std::string_view n, int v) {
    if (int p = Param(n, AnimatorParameterType::Int); p >= 0) values_[static_cast<std::size_t>(p)] = static_cast<float>(v);
}
void Animator::SetBool(std::string_view n, bool v) {
    if (int p = Param(n, AnimatorParameterType::Bool); p >= 0) values_[static_cast<std::size_t>(p)] = v ? 1.0f : 0.0f;
}
// Stays set until a transition that tests it is taken, or until ResetTrigger. Setting it twice
// before then counts once.
void Animator::SetTrigger(std::string_view n) {
    if (int p = Param(n, AnimatorParameterType::Trigger); p >= 0) values_[static_cast<std::size_t>(p)] = 1.0f;
}
void Animator::ResetTrigger(std::string_view n) {
    if (int p = Param(n, AnimatorParameterType::Trigger); p >= 0) values_[static_cast<std::size_t>(p)] = 0.0f;
}
float Animator::GetFloat(std::string_view n) const {
    const int p = Param(n, AnimatorParameterType::Float);
    return p < 0 ? 0.0f : values_[static_cast<std::size_t>(p)];
}
int Animator::GetInteger(std::string_view n) const {
    const int p = Param(n, AnimatorParameterType::Int);
    return p < 0 ? 0 : static_cast<int>(values_[static_cast<std::size_t>(p)]);
}
bool Animator::GetBool(std::string_view n) const {
    const int p = Param(n, AnimatorParameterType::Bool);
    return p >= 0 && values_[static_cast<std::size_t>(p)] != 0.0f;
}
bool Animator::GetTrigger(std::string_view n) const {
    const int p = Param(n, AnimatorParameterType::Trigger);
    return p >= 0 && values_[static_cast<std::size_t>(p)] != 0.0f;
}

// During a cross-fade this is still the state being left. A bad layer gives a reference to a
// static empty string, so the result can be read without a check.
const std::string& Animator::CurrentStateName(int layer) const {
    static const std::string none;
    if (!controller_ || layer < 0 || layer >= static_cast<int>(layers_.size())) return none;
    return controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(layers_[static_cast<std::size_t>(layer)].state)].name;
}
// The pointer leads into the controller's data, so it holds only as long as that controller does.
const std::string* Animator::NextStateName(int layer) const {
    if (!IsInTransition(layer)) return nullptr;
    const auto& ls = layers_[static_cast<std::size_t>(layer)];
    return &controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(ls.next)].name;
}
bool Animator::IsInTransition(int layer) const {
    return controller_ && layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[static_cast<std::size_t>(layer)].next >= 0;
}
// Not wrapped for looping motions: 2.5 means halfway through the third round. The length follows
// the current blend, so the result can change with a parameter while the time stands still.
float Animator::NormalizedTime(int layer) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(layers_.size())) return 0;
    const auto& ls = layers_[static_cast<std::size_t>(layer)];
    const float len = MotionLength(controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(ls.state)].motion);
    return len > 0 ? ls.time / len : 0;
}

void Animator::Enter(int layer, int state) {
    for (auto& s : scripts_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(state)]) s->OnStateEnter(*this, layer);
}
void Animator::Exit(int layer, int state) {
    for (auto& s : scripts_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(state)]) s->OnStateExit(*this, layer);
}

// All conditions must hold, and an empty list holds, which leaves the decision to the exit time.
// Triggers are only read here; Step clears them once the transition is really taken.
bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
    using M = AnimatorController::Condition::Mode;
    for (const auto& c : t.conditions) {
        const float v = values_[static_cast<std::size_t>(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case M::If: ok = v != 0; break;
            case M::IfNot: ok = v == 0; break;
            case M::Greater: ok = v > c.value; break;
            case M::Less: ok = v < c.value; break;
            case M::Equals: ok = v == c.value; break;
            case M::NotEqual: ok = v != c.value; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Flattens a blend tree into clips with weights by handing each child its share of w, so the
// shares add up to w. Branches without weight are left out, and one clip may appear several times.
void Animator::Weights(const AnimatorController::Motion& m, float w, std::vector<std::pair<int, float>>& out) const {
    using K = AnimatorController::Motion::Kind;
    if (w <= 0) return;
    if (m.kind == K::Clip) {
        out.emplace_back(m.clip, w);
        return;
    }
    const std::size_t n = m.children.size();
    if (m.kind == K::Blend1D) {
        const float v = values_[static_cast<std::size_t>(m.paramX)];
        // Outside the thresholds the nearest end child gets all the weight.
        if (n == 1 || v <= m.thresholds.front()) return Weights(m.children.front(), w, out);
        if (v >= m.thresholds.back()) return Weights(m.children.back(), w, out);
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (v <= m.thresholds[i + 1]) {
                // With thresholds 0, 2 and 6 and a value of 3, the span is 4 and f is 0.25, so the
                // second child gets 0.75 of the weight and the third 0.25.
                const float span = m.thresholds[i + 1] - m.thresholds[i];
                const float f = span > 0 ? (v - m.thresholds[i]) / span : 1.0f;
                Weights(m.children[i], w * (1 - f), out);
                Weights(m.children[i + 1], w * f, out);
                return;
            }
        return;
    }
    const float x = values_[static_cast<std::size_t>(m.paramX)], y = values_[static_cast<std::size_t>(m.paramY)];
    float total = 0;
    std::vector<float> ws(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float d2 = (x - m.px[i]) * (x - m.px[i]) + (y - m.py[i]) * (y - m.py[i]);
        // The point is practically on this child, so it takes the whole weight. This also keeps
        // the division below away from zero.
        if (d2 < 1e-8f) return Weights(m.children[i], w, out);
        // Weighs by one over the distance to the fourth power, so near children dominate. At
        // distances 1 and 2 the raw weights are 1 and 1/16, which come to about 0.94 and 0.06
        // after dividing by the total.
        ws[i] = 1.0f / (d2 * d2);
        total += ws[i];
    }
    for (std::size_t i = 0; i < n; ++i) Weights(m.children[i], w * ws[i] / total, out);
}

// The average clip length by weight: 1.0 at 0.75 and 0.6 at 0.25 give 0.9. It also leaves the clip
// weights in weights_, which SampleState and FireEvents read next; another call overwrites them.
float Animator::MotionLength(const AnimatorController::Motion& m) const {
    weights_.clear();
    Weights(m, 1.0f, weights_);
    float len = 0;
    for (auto [clip, w] : weights_) len += w * controller_->clips->clips[static_cast<std::size_t>(clip)].length();
    // The fallback keeps callers that divide by the length away from zero.
    return len > 0 ? len : 1.0f;
}

// The animator's speed, the state's speed and the optional parameter multiply, so a parameter at 0
// freezes the state. A negative product runs its time backwards.
float Animator::StateSpeed(int layer, int state) const {
    const auto& s = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
    float v = s.speed * speed;
    if (s.speedParameter >= 0) v *= values_[static_cast<std::size_t>(s.speedParameter)];
    return v;
}

void Animator::SampleState(int layer, int state, float time, std::vector<BonePose>& pose, std::vector<char>& touched) const {
    const auto& s = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
    const float len = MotionLength(s.motion);
    // All clips of a blend are read at the same fraction of their own length, which keeps gaits in
    // step. At time 0.45 in a motion of length 0.9 the fraction is 0.5: a clip of 1.0 is read at
    // 0.5 and one of 0.6 at 0.3.
    const float norm = time / len;
    std::vector<std::pair<int, float>> weights = weights_;  // MotionLength left them here
    // Starts from the rest pose, so a bone that no clip keys comes out at rest and untouched.
    std::fill(pose.begin(), pose.end(), BonePose{});
    std::fill(touched.begin(), touched.end(), 0);
    float total = 0;
    thread_local std::vector<BonePose> one;
    one.assign(pose.size(), BonePose{});
    for (auto [clipIndex, w] : weights) {
        const AnimationClip& clip = controller_->clips->clips[static_cast<std::size_t>(clipIndex)];
        // A clip that does not loop is held at its end even while others in the blend go on; a
        // looping one is wrapped by Sample.
        const float t = clip.loop() ? norm * clip.length() : std::min(norm, 1.0f) * clip.length();
        // Cleared for each clip, so a bone this clip does not key counts as at rest and does not
        // keep the previous clip's value.
        std::fill(one.begin(), one.end(), BonePose{});
        clip.Sample(t, one, &touched);
        const float f = w / (total + w);
        for (std::size_t b = 0; b < pose.size(); ++b) {
            pose[b].rotation = total == 0 ? one[b].rotation : Quaternion::Slerp(pose[b].rotation, one[b].rotation, f);
            pose[b].offset = pose[b].offset + (one[b].offset - pose[b].offset) * f;
        }
        total += w;
    }
}

// Calls onEvent for events after from and up to and including to. As one step's end is the next
// one's start, an event on the border fires once. A state that stands still or runs backwards
// fires none.
void Animator::FireEvents(int layer, int state, float from, float to) {
    if (!onEvent || to <= from) return;
    const auto& s = controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
    const float len = MotionLength(s.motion);
    // The events of the clip that weighs most.
    int best = -1;
    float bestW = 0;
    // Only a greater weight replaces the choice, so on a tie the first clip in the blend wins.
    for (auto [clip, w] : weights_)
        if (w > bestW) {
            best = clip;
            bestW = w;
        }
    if (best < 0) return;
    const AnimationClip& clip = controller_->clips->clips[static_cast<std::size_t>(best)];
    if (clip.events().empty()) return;
    // Converts state time to clip time: with motion length 0.9 and clip length 1.0, 0.45 becomes
    // 0.5.
    const float a = from / len * clip.length(), b = to / len * clip.length();
    // The lower bound is exclusive, so a state's first step starts just below zero; otherwise an
    // event at time 0 would be missed on entry.
    const float start = from <= 0 ? -1e-6f : a;
    if (!clip.loop()) {
        for (const auto& e : clip.events())
            if (e.time > start && e.time <= b) onEvent(e.function);
        return;
    }
    const float L = clip.length();
    // Goes through the rounds the step touches. For length 1, a step from 0.9 to 1.3 and an event
    // at 0.25, round 0 puts it at 0.25, too early, and round 1 at 1.25, which fires.
    for (float cycle = std::floor(a / L) * L; cycle <= b; cycle += L)
        for (const auto& e : clip.events()) {
            const float t = cycle + e.time;
            if (t > start && t <= b) onEvent(e.function);
        }
}

// Advances each layer by one short step: either it carries on a running cross-fade, or it plays
// its state and then looks for a transition. Layers go in order and share the parameters.
void Animator::Step(float dt) {
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        const int li = static_cast<int>(l);
        LayerState& ls = layers_[l];
        const auto& L = controller_->layers[l];
        // During a cross-fade both states keep playing, but only the incoming one fires events. No
        // other transition is considered until the fade is over.
        if (ls.next >= 0) {
            ls.time += dt * StateSpeed(li, ls.state);
            const float before = ls.nextTime;
            ls.nextTime += dt * StateSpeed(li, ls.next);
            FireEvents(li, ls.next, before, ls.nextTime);
            ls.transition += dt;
            // The incoming state takes over with the time it has already played, so its motion
            // does not restart. The old state's exit scripts run only now, after the new state's
            // enter scripts ran at the start of the fade.
            if (ls.transition >= ls.transitionDuration) {
                Exit(li, ls.state);
                ls.state = ls.next;
                ls.time = ls.nextTime;
                ls.next = -1;
            }
            continue;
        }
        const float before = ls.time;
        ls.time += dt * StateSpeed(li, ls.state);
        FireEvents(li, ls.state, before, ls.time);
        // Read after the time has moved on, so an exit time reached in this step counts at once.
        const float norm = NormalizedTime(li);
        // The first transition that fits wins, so their order is their priority.
        for (const auto& t : L.transitions) {
            if (t.from >= 0 && t.from != ls.state) continue;
            // Without this, an any-state transition whose condition stays true would restart its
            // own target again and again. A transition that names the state as its source is not
            // held back by the flag.
            if (t.from < 0 && t.to == ls.state && !t.canTransitionToSelf) continue;
            // Since the normalized time is not wrapped, an exit time once reached stays reached:
            // 0.9 is still met at 1.5 in a looping state.
            if (t.exitTime >= 0 && norm < t.exitTime) continue;
            if (!ConditionsHold(t)) continue;
            // Uses up the triggers this transition tested; others stay set. The values are shared,
            // so a later layer waiting for the same trigger no longer sees it in this step.
            for (const auto& c : t.conditions)
                if (controller_->parameters[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
                    values_[static_cast<std::size_t>(c.parameter)] = 0;
            if (t.duration <= 0) {
                // With no duration the switch is immediate: the old state exits first, then the
                // new one is entered from time 0. The state is changed before Enter, so scripts
                // asking for the current state get the new one.
                Exit(li, ls.state);
                ls.state = t.to;
                ls.time = 0;
                Enter(li, t.to);
            } else {
                // Starts the cross-fade. Scripts run by Enter see the new state as the next one,
                // while the current one is still the old.
                ls.next = t.to;
                ls.nextTime = 0;
                ls.transition = 0;
                ls.transitionDuration = t.duration;
                Enter(li, t.to);
            }
            // One transition per layer and step. A new state is examined in the next step, so a
            // ring of transitions cannot loop here forever.
            break;
        }
    }
}

// Moves the state machine on in short steps and then poses the bones once, from the final state.
// This is also the call to make by hand in manual mode.
void Animator::Advance(float seconds) {
    // The negated comparison turns away NaN along with zero and negative times.
    if (!controller_ || !(seconds > 0) || !std::isfinite(seconds)) return;
    // Bounds the work for a huge time to about 18000 steps.
    seconds = std::min(seconds, 600.0f);
    while (seconds > 0) {
        // A frame of 0.05 seconds becomes a step of 1/30 and a rest of about 0.017.
        const float dt = std::min(seconds, kMaxStep);
        Step(dt);
        seconds -= dt;
    }
    // Pose: each layer's state (cross-faded in a transition), layers over the first by weight.
    const std::size_t n = pose_.size();
    // SampleState fills these buffers but does not size them, so they must match the pose here. As
    // members they keep their memory between frames.
    layerPose_.resize(n);
    a_.resize(n);
    b_.resize(n);
    touched_.resize(n);
    touchedB_.resize(n);
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        const int li = static_cast<int>(l);
        const LayerState& ls = layers_[l];
        SampleState(li, ls.state, ls.time, a_, touched_);
        if (ls.next >= 0) {
            SampleState(li, ls.next, ls.nextTime, b_, touchedB_);
            // The share of the incoming state: 0.025 seconds into a fade of 0.1 gives 0.25.
            const float f = ls.transitionDuration > 0 ? std::clamp(ls.transition / ls.transitionDuration, 0.0f, 1.0f) : 1.0f;
            for (std::size_t b = 0; b < n; ++b) {
                a_[b].rotation = Quaternion::Slerp(a_[b].rotation, b_[b].rotation, f);
                a_[b].offset = a_[b].offset + (b_[b].offset - a_[b].offset) * f;
                // A bone keyed by just one of the two states still counts, and fades from or to
                // its rest pose.
                touched_[b] = touched_[b] || touchedB_[b];
            }
        }
        const auto& L = controller_->layers[l];
        // The first layer replaces the whole pose; its weight and mask play no part. Bones it does
        // not key go to rest, so nothing is left over from the last frame.
        if (l == 0) {
            pose_ = a_;
            continue;
        }
        for (std::size_t b = 0; b < n; ++b) {
            // An upper layer leaves alone the bones its states do not key or its mask shuts out,
            // so the layers below show through.
            if (!touched_[b] || (!L.mask.empty() && !L.mask[b])) continue;
            // Weight 1 replaces what lies below and 0 changes nothing. For an offset of 0.2 below,
            // 0.6 here and weight 0.5 the result is 0.4.
            pose_[b].rotation = Quaternion::Slerp(pose_[b].rotation, a_[b].rotation, L.weight);
            pose_[b].offset = pose_[b].offset + (a_[b].offset - pose_[b].offset) * L.weight;
        }
    }
    Apply();
}

// Always computed from the recorded rest transform and not from the node's current one, so frames
// do not add up. The double bound covers bones not yet bound and an emptied pose.
void Animator::Apply() {
    for (std::size_t b = 0; b < boneNodes_.size() && b < pose_.size(); ++b) {
        Node* n = boneNodes_[b];
        if (!n) continue;
        // The order matters: the rest rotation stands on the left, so the clip's rotation acts
        // within the bone's rest frame.
        n->SetLocalRotation(restRotations_[b] * pose_[b].rotation);
        n->SetLocalPosition(restPositions_[b] + pose_[b].offset);
    }
}

// Covers a controller set before the animator had a node. If bones are already bound, the recorded
// rest pose is kept.
void Animator::Start() {
    if (controller_ && boneNodes_.empty()) Bind();
}

// Update and FixedUpdate test for different modes, so time is not counted twice. In manual mode
// neither of them advances.
void Animator::Update() {
    if (updateMode == UpdateMode::Normal) Advance(Time::deltaTime());
}

void Animator::FixedUpdate() {
    if (updateMode == UpdateMode::AnimatePhysics) Advance(Time::fixedDeltaTime());
}

// Reads the component's settings from content. The controller is required; the update mode
// defaults to normal.
void Animator::ConfigureAt(const nlohmann::json& c, const json::JsonPlace& place) {
    Fields(c, {"type", "controller", "updateMode", "enabled"}, place);
    const std::string mode = json::Optional<std::string>(c, "updateMode", "normal", place);
    if (mode == "normal") updateMode = UpdateMode::Normal;
    else if (mode == "physics") updateMode = UpdateMode::AnimatePhysics;
    else if (mode == "manual") updateMode = UpdateMode::Manual;
    else json::Fail(place / "updateMode", "must be normal, physics or manual");
    SetController(AnimatorController::Load(json::Require<std::string>(c, "controller", place)));
    // Comes after SetController, so the animator has its states and pose before it is switched on
    // or off.
    if (c.contains("enabled")) SetEnabled(json::As<bool>(c["enabled"], place / "enabled"));
}

void RegisterAnimationComponents() {
    // The check lets this be called more than once without registering the type twice.
    if (!ComponentRegistry::Contains("Animator")) ComponentRegistry::Register<Animator>("Animator");
}

}  // namespace engine
