// Clip building from poses and oscillators, and sampling.
#include "engine/animation/AnimationClip.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"

namespace engine {
namespace {

// Fails on a key that is not in the list, so a misspelt optional field is reported instead of
// quietly taking its default.
void Fields(const nlohmann::json& j, std::initializer_list<const char*> fields, const json::JsonPlace& place) {
    json::ExpectObject(j, place);
    for (const auto& [key, _] : j.items()) {
        bool known = false;
        for (const char* f : fields) known = known || key == f;
        if (!known) json::Fail(place / key, "unknown field");
    }
}

// Reads an optional number and refuses NaN and infinity, which would otherwise spread through the
// oscillator sum into the bone's keys.
float Finite(const nlohmann::json& j, const char* field, float def, const json::JsonPlace& place) {
    const float v = json::Optional<float>(j, field, def, place);
    if (!std::isfinite(v)) json::Fail(place / field, "must be finite");
    return v;
}

// One authored value at a time. The position keys use the same struct, so there euler holds an
// offset and not angles.
struct Key {
    float time;
    Vector3 euler;
};

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

// Piecewise linear value at t, held before the first key and after the last. No keys give zero, so
// a bone with oscillators alone swings about its rest pose.
Vector3 ValueAt(const std::vector<Key>& keys, float t) {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().euler;
    if (t >= keys.back().time) return keys.back().euler;
    // Finds the first key later than t. The two checks above rule out both ends, so it - 1 is a
    // valid key. With keys at 0.4 and 0.8 and t = 0.5 the blend factor is 0.1 / 0.4 = 0.25.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    const float span = b.time - a.time;
    return Lerp(a.euler, b.euler, span > 0 ? (t - a.time) / span : 1.0f);
}

// Turns a bone name into its index at load, so sampling works with indices and never looks up
// names.
int BoneOf(const Skeleton& sk, const std::string& name, const json::JsonPlace& place) {
    const int b = sk.IndexOf(name);
    if (b < 0) json::Fail(place, "no bone \"" + name + "\" in the skeleton");
    return b;
}

}  // namespace

// ---- skeleton ---------------------------------------------------------------------------

std::shared_ptr<const Skeleton> Skeleton::FromJson(const nlohmann::json& doc, const json::JsonPlace& place) {
    Fields(doc, {"bones", "comment"}, place);
    auto sk = std::make_shared<Skeleton>();
    const auto& arr = json::RequireArray(doc, "bones", place);
    if (arr.empty() || arr.size() > 256) json::Fail(place / "bones", "needs 1 to 256 bones");
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const auto bp = place / "bones" / i;
        Fields(arr[i], {"name", "parent"}, bp);
        Bone b;
        b.name = json::Require<std::string>(arr[i], "name", bp);
        // Checked before the bone is added. IndexOf returns the first match, so a second bone of
        // the same name could not be reached by name.
        if (sk->IndexOf(b.name) >= 0) json::Fail(bp / "name", "bone \"" + b.name + "\" twice");
        const std::string parent = json::Optional<std::string>(arr[i], "parent", "", bp);
        if (!parent.empty()) {
            // Looks among the bones added so far, so a parent's index is below its child's. That
            // rules out cycles and lets Subtree work in one pass.
            b.parent = sk->IndexOf(parent);
            if (b.parent < 0) json::Fail(bp / "parent", "no earlier bone \"" + parent + "\"");
        }
        sk->bones_.push_back(std::move(b));
    }
    return sk;
}

int Skeleton::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].name == name) return static_cast<int>(i);
    return -1;
}

// One forward pass is enough because parents precede children. With Hips 0, Spine 1 (under 0), Leg
// 2 (under 0) and Head 3 (under 1), Subtree(1) marks 1, passes over 2 and takes 3 through its
// marked parent, giving {1, 3}.
std::vector<int> Skeleton::Subtree(int bone) const {
    std::vector<int> out;
    std::vector<char> in(bones_.size(), 0);
    // Must come before the write below, which indexes with bone. A bad index gives an empty list.
    if (bone < 0 || bone >= static_cast<int>(bones_.size())) return out;
    in[static_cast<std::size_t>(bone)] = 1;
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        const int p = bones_[i].parent;
        if (static_cast<int>(i) == bone || (p >= 0 && in[static_cast<std::size_t>(p)])) {
            in[i] = 1;
            out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

// ---- clips ---------------------------------------------------------------------------------

AnimationClip AnimationClip::FromJson(const nlohmann::json& c, const Skeleton& sk, const json::JsonPlace& place) {
    Fields(c, {"name", "length", "loop", "poses", "oscillators", "events", "comment"}, place);
    AnimationClip clip;
    clip.name_ = json::Require<std::string>(c, "name", place);
    clip.length_ = json::Require<float>(c, "length", place);
    // The length is a divisor in the oscillator phase and in fmod when sampling, so zero must not
    // get through.
    if (!std::isfinite(clip.length_) || clip.length_ <= 0 || clip.length_ > 600)
        json::Fail(place / "length", "must be above 0 and at most 600 seconds");
    clip.loop_ = json::Optional<bool>(c, "loop", false, place);

    // Keyed by bone index. Rotations and positions are kept apart because a pose may key one
    // without the other.
    std::map<int, std::vector<Key>> rotKeys, posKeys;
    if (c.contains("poses")) {
        const auto& poses = json::RequireArray(c, "poses", place);
        float last = -1;
        for (std::size_t i = 0; i < poses.size(); ++i) {
            const auto pp = place / "poses" / i;
            Fields(poses[i], {"time", "bones"}, pp);
            const float t = json::Require<float>(poses[i], "time", pp);
            // Written as a negated range so that NaN fails too. Equal times pass; a falling time
            // does not.
            if (!(t >= 0 && t <= clip.length_) || t < last) json::Fail(pp / "time", "times must rise within the length");
            last = t;
            const auto& bones = json::RequireObject(poses[i], "bones", pp);
            for (const auto& [name, value] : bones.items()) {
                const auto bp = pp / "bones" / name;
                const int b = BoneOf(sk, name, bp);
                // A bare array is the short form for a rotation; the object form can give rot, pos
                // or both.
                if (value.is_array()) {
                    rotKeys[b].push_back({t, json::As<Vector3>(value, bp)});
                } else {
                    Fields(value, {"rot", "pos"}, bp);
                    if (value.contains("rot")) rotKeys[b].push_back({t, json::As<Vector3>(value["rot"], bp / "rot")});
                    if (value.contains("pos")) posKeys[b].push_back({t, json::As<Vector3>(value["pos"], bp / "pos")});
                }
            }
        }
    }
    // A sine wave on one bone: it turns the bone about axis by amplitude * wave + offset degrees
    // and shifts it by move * wave. The phase counts in whole turns, so 0.25 starts at the crest.
    struct Osc {
        int bone;
        Vector3 axis, move;
        float amplitude, phase, offset;
        int harmonic;
    };
    std::vector<Osc> oscs;
    if (c.contains("oscillators")) {
        const auto& arr = json::RequireArray(c, "oscillators", place);
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const auto op = place / "oscillators" / i;
            Fields(arr[i], {"bone", "axis", "amplitude", "phase", "offset", "move", "harmonic"}, op);
            Osc o;
            o.bone = BoneOf(sk, json::Require<std::string>(arr[i], "bone", op), op / "bone");
            o.axis = arr[i].contains("axis") ? json::As<Vector3>(arr[i]["axis"], op / "axis") : Vector3{1, 0, 0};
            o.move = arr[i].contains("move") ? json::As<Vector3>(arr[i]["move"], op / "move") : Vector3{};
            o.amplitude = Finite(arr[i], "amplitude", 0, op);
            o.phase = Finite(arr[i], "phase", 0, op);
            o.offset = Finite(arr[i], "offset", 0, op);
            // A whole number of cycles per length makes the wave end where it began, so a looping
            // clip closes without a jump. At the limit of 8, the 24 intervals below still give
            // three per cycle.
            o.harmonic = json::Optional<int>(arr[i], "harmonic", 1, op);
            if (o.harmonic < 1 || o.harmonic > 8) json::Fail(op / "harmonic", "must be 1 to 8");
            oscs.push_back(o);
        }
    }
    if (c.contains("events")) {
        const auto& arr = json::RequireArray(c, "events", place);
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const auto ep = place / "events" / i;
            Fields(arr[i], {"time", "function"}, ep);
            Event e{json::Require<float>(arr[i], "time", ep), json::Require<std::string>(arr[i], "function", ep)};
            if (!(e.time >= 0 && e.time <= clip.length_)) json::Fail(ep / "time", "must be within the length");
            clip.events_.push_back(std::move(e));
        }
        // Puts events in time order, so firing them in list order follows the clip whatever order
        // the content used.
        std::sort(clip.events_.begin(), clip.events_.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    }

    // Key times: the poses' own, and 24 a length where oscillators move the bone.
    std::set<int> bones;
    for (const auto& [b, _] : rotKeys) bones.insert(b);
    for (const auto& [b, _] : posKeys) bones.insert(b);
    for (const Osc& o : oscs) bones.insert(o.bone);
    constexpr int kSamples = 24;
    for (int b : bones) {
        std::set<float> times;
        // This count must come before posKeys[b] is used below, because operator[] creates an
        // empty entry and the count would then be 1 for a bone with no position keys.
        bool oscillates = false, moves = posKeys.count(b) > 0;
        for (const Osc& o : oscs)
            if (o.bone == b) {
                oscillates = true;
                moves = moves || o.move.sqrMagnitude() > 0;
            }
        // The set merges equal times, so two poses at one time yield a single key.
        for (const auto* keys : {&rotKeys[b], &posKeys[b]})
            for (const Key& k : *keys) times.insert(k.time);
        // Both ends are included, giving 25 times. A clip of 1.2 seconds gets one every 0.05
        // seconds, besides the poses' own times.
        if (oscillates)
            for (int i = 0; i <= kSamples; ++i) times.insert(clip.length_ * static_cast<float>(i) / kSamples);
        if (times.empty()) continue;
        Track tr;
        tr.bone = b;
        for (float t : times) {
            // The poses give the base value and the oscillators are added on top, summed as Euler
            // angles before the one conversion to a quaternion.
            Vector3 euler = ValueAt(rotKeys[b], t), offset = ValueAt(posKeys[b], t);
            for (const Osc& o : oscs) {
                if (o.bone != b) continue;
                // With harmonic 2, length 1, phase 0 and t = 0.125 this is sin(2 pi * 0.25) = 1,
                // the crest, so a move of 0.03 upwards is applied in full.
                const float wave = std::sin(2 * std::numbers::pi_v<float> *
                                            (static_cast<float>(o.harmonic) * t / clip.length_ + o.phase));
                euler = euler + o.axis * (o.amplitude * wave + o.offset);
                offset = offset + o.move * wave;
            }
            tr.times.push_back(t);
            tr.rotations.push_back(Quaternion::Euler(euler));
            // Offsets hold one entry per time or none at all. Sample relies on this when it uses
            // the same index for both lists.
            if (moves) tr.offsets.push_back(offset);
        }
        clip.tracks_.push_back(std::move(tr));
    }
    return clip;
}

void AnimationClip::Sample(float time, std::vector<BonePose>& pose, std::vector<char>* touched) const {
    float t = time;
    if (loop_) {
        // Wraps into the clip: for length 1, time 2.25 becomes 0.25. fmod keeps the sign, so -0.25
        // stays negative and the next line lifts it to 0.75.
        t = std::fmod(time, length_);
        if (t < 0) t += length_;
    } else {
        t = std::clamp(time, 0.0f, length_);
    }
    for (const Track& tr : tracks_) {
        // A pose with fewer entries than the skeleton is not written past its end. When touched is
        // given, it needs as many entries as pose.
        if (tr.bone < 0 || tr.bone >= static_cast<int>(pose.size()) || tr.times.empty()) continue;
        BonePose& p = pose[static_cast<std::size_t>(tr.bone)];
        // The index of the first key later than t: 0 means t lies before the first key, and the
        // list size means at or past the last.
        std::size_t hi = static_cast<std::size_t>(std::upper_bound(tr.times.begin(), tr.times.end(), t) - tr.times.begin());
        if (hi == 0) {
            p.rotation = tr.rotations.front();
            if (!tr.offsets.empty()) p.offset = tr.offsets.front();
        } else if (hi >= tr.times.size()) {
            p.rotation = tr.rotations.back();
            if (!tr.offsets.empty()) p.offset = tr.offsets.back();
        } else {
            const float span = tr.times[hi] - tr.times[hi - 1];
            const float f = span > 0 ? (t - tr.times[hi - 1]) / span : 1.0f;
            p.rotation = Quaternion::Slerp(tr.rotations[hi - 1], tr.rotations[hi], f);
            if (!tr.offsets.empty()) p.offset = Lerp(tr.offsets[hi - 1], tr.offsets[hi], f);
        }
        if (touched) (*touched)[static_cast<std::size_t>(tr.bone)] = 1;
    }
}

// ---- clip sets -----------------------------------------------------------------------------

int ClipSet::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name() == name) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const ClipSet> ClipSet::FromJson(const nlohmann::json& doc, const json::JsonPlace& place) {
    Fields(doc, {"skeleton", "clips", "comment"}, place);
    auto set = std::make_shared<ClipSet>();
    const std::string skName = json::Require<std::string>(doc, "skeleton", place);
    if (!Resources::Exists(skName)) json::Fail(place / "skeleton", "no skeleton \"" + skName + "\"");
    // The skeleton comes first because clips resolve bone names against it. Its errors carry its
    // own file name, not the clip set's.
    set->skeleton = Skeleton::FromJson(Resources::LoadJson(skName), json::JsonPlace(skName + ".json"));
    const auto& arr = json::RequireArray(doc, "clips", place);
    for (std::size_t i = 0; i < arr.size(); ++i) {
        AnimationClip clip = AnimationClip::FromJson(arr[i], *set->skeleton, place / "clips" / i);
        if (set->IndexOf(clip.name()) >= 0) json::Fail(place / "clips" / i / "name", "clip \"" + clip.name() + "\" twice");
        set->clips.push_back(std::move(clip));
    }
    return set;
}

namespace {
// The transparent comparator lets Load search with a string_view without building a string.
std::map<std::string, std::shared_ptr<const ClipSet>, std::less<>>& SetCache() {
    static std::map<std::string, std::shared_ptr<const ClipSet>, std::less<>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<const ClipSet> ClipSet::Load(std::string_view name) {
    auto& cache = SetCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string key(name);
    // Parsed before it is cached, so a document that fails leaves no entry behind.
    auto set = FromJson(Resources::LoadJson(key), json::JsonPlace(key + ".json"));
    cache.emplace(key, set);
    return set;
}

// Drops the cache's own references; sets still held elsewhere stay alive through their shared_ptr.
void ClipSet::ClearCache() { SetCache().clear(); }

}  // namespace engine
