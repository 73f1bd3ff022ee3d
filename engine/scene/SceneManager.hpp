// Scenes by build index. Build index N is the content file "scenes/sceneN"; a scene file
// is a template tree list:
//   { "name": "Startup",
//     "nodes": [ { "name": "Root", "persistent": true, "active": true, "layer": 0,
//                  "position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1],
//                  "tag": "", "components": [ { "type": "Lamp", ...settings } ],
//                  "children": [ ... ] },
//                { "template": "prefabs/Chest", "name": "Chest 1", "position": [3,0,4] } ] }
// A node with "template" is built from that content file; the fields beside it override
// the template's name, flags and pose. A single-mode load replaces every root node of
// the active scene except persistent ones. Loads requested while the game runs happen
// at the end of the frame.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Scene;

// Progress of a LoadSceneAsync. Headless loads are immediate, but the scene is only
// switched at the end of a frame and not before allowSceneActivation is true (progress
// stays at 0.9 until then, as loading screens expect).
class AsyncOperation {
  public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    int buildIndex() const { return buildIndex_; }
    // Set when the load failed (bad content); the scene is then left as it was.
    const std::string& error() const { return error_; }

  private:
    friend class SceneManager;
    float progress_ = 0;
    bool done_ = false;
    int buildIndex_ = -1;
    std::string error_;
};

class SceneManager {
  public:
    // The scene every static engine facade (physics, navigation) acts on.
    static Scene* GetActiveScene();
    static void SetActiveScene(Scene* scene);

    // Content name of a build index ("scenes/scene3").
    static std::string ScenePath(int buildIndex);
    // How many consecutive build indices from 0 have a scene file.
    static int sceneCountInBuildSettings();

    // Loads now into `scene` (single mode). Bad content throws ContentError and leaves
    // the scene as it was.
    static void LoadSceneNow(Scene& scene, int buildIndex);
    // Requests a single-mode load of the active scene at the end of the frame.
    static void LoadScene(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static bool hasPendingLoad();
    // Called by the game loop at the end of every frame.
    static void ProcessPendingLoad(Scene& scene);
    // Forgets pending loads and the active scene (tests).
    static void Reset();

  private:
    static void SupersedePending();
};

}  // namespace engine
