// Skeletons and animation clips as data. A skeleton names its bones and their parents;
// a clip holds, per bone, keyed local rotations (and optionally position offsets) over
// its length, and named events at times. Clips come from content, authored as poses at
// times and/or oscillators (a bone swinging about an axis with an amplitude, a phase and
// an offset, or bobbing along a vector), which make gaits, breathing and chewing without
// hand-keying every frame. Content form of a clip set:
//   { "skeleton": "animation/skeletons/Humanoid",
//     "clips": [
//       { "name": "Walk", "length": 1.0, "loop": true,
//         "oscillators": [ { "bone": "LeftUpperLeg", "axis": [1, 0, 0], "amplitude": 28, "phase": 0 },
//                          { "bone": "Hips", "move": [0, 0.03, 0], "harmonic": 2 } ],
//         "events": [ { "time": 0.25, "function": "FootL" } ] },
//       { "name": "Attack1H", "length": 0.9,
//         "poses": [ { "time": 0, "bones": { "RightUpperArm": [-40, 0, 60] } },
//                    { "time": 0.45, "bones": { "RightUpperArm": [70, 0, 10], "Hips": { "rot": [0, 20, 0], "pos": [0, 0, 0.1] } } } ] } ] }
// Angles are Euler degrees; a bone's value between poses is interpolated, before the
// first pose and after the last it holds. A bone a clip names that the skeleton lacks is
// a content error naming the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace engine {
namespace json {
class JsonPlace;
}

class Skeleton {
  public:
    struct Bone {
        std::string name;
        int parent = -1;
    };
    // {"bones": [{"name": "Hips"}, {"name": "Spine", "parent": "Hips"}, ...]}; parents
    // come before their children.
    static std::shared_ptr<const Skeleton> FromJson(const nlohmann::json& doc, const json::JsonPlace& place);
    const std::vector<Bone>& bones() const { return bones_; }
    // -1 for an unknown name.
    int IndexOf(std::string_view name) const;
    // The bone and every bone below it.
    std::vector<int> Subtree(int bone) const;

  private:
    std::vector<Bone> bones_;
};

struct BonePose {
    Quaternion rotation = Quaternion::identity();  // on top of the bone's rest rotation
    Vector3 offset;                                 // added to the bone's rest position
};

class AnimationClip {
  public:
    struct Track {
        int bone = -1;
        std::vector<float> times;
        std::vector<Quaternion> rotations;
        std::vector<Vector3> offsets;  // empty when the clip does not move the bone
    };
    struct Event {
        float time = 0;
        std::string function;
    };

    const std::string& name() const { return name_; }
    float length() const { return length_; }
    bool loop() const { return loop_; }
    const std::vector<Track>& tracks() const { return tracks_; }
    const std::vector<Event>& events() const { return events_; }

    // Writes the clip's bones at `time` (seconds, wrapped for a looping clip, held at the
    // ends otherwise) into `pose` (one entry per skeleton bone); bones it does not key are
    // left alone. `touched`, when given, is set for every bone written.
    void Sample(float time, std::vector<BonePose>& pose, std::vector<char>* touched = nullptr) const;

    static AnimationClip FromJson(const nlohmann::json& clip, const Skeleton& skeleton, const json::JsonPlace& place);

  private:
    std::string name_;
    float length_ = 1;
    bool loop_ = false;
    std::vector<Track> tracks_;
    std::vector<Event> events_;
};

// A skeleton and its clips from one clip-set document.
struct ClipSet {
    std::shared_ptr<const Skeleton> skeleton;
    std::vector<AnimationClip> clips;
    // -1 for an unknown name.
    int IndexOf(std::string_view name) const;

    // Loads (once, cached by name) the clip set and the skeleton it names.
    static std::shared_ptr<const ClipSet> Load(std::string_view name);
    static std::shared_ptr<const ClipSet> FromJson(const nlohmann::json& doc, const json::JsonPlace& place);
    static void ClearCache();
};

}  // namespace engine
