// Loading content scenes into the active scene.
#include "engine/scene/SceneManager.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {

namespace {
// Replaces the scene's content with that of a numbered content file, either at once or through a
// single pending slot served at the end of a frame. LoadScene and LoadSceneAsync only fill the
// slot; ProcessPendingLoad takes the request out and hands it to LoadSceneNow, which does the real
// work. The new nodes are built beside the old ones, which go only once the whole file has proved
// good. The active scene is merely pointed to, not owned.
Scene* gActive = nullptr;
// op is null for a plain LoadScene, which has no waiter to inform and no activation gate.
struct PendingLoad {
    int buildIndex;
    std::shared_ptr<AsyncOperation> op;
};
std::optional<PendingLoad> gPending;
}  // namespace

Scene* SceneManager::GetActiveScene() {
    return gActive;
}
void SceneManager::SetActiveScene(Scene* scene) {
    gActive = scene;
}

std::string SceneManager::ScenePath(int buildIndex) {
    return "scenes/scene" + std::to_string(buildIndex);
}

int SceneManager::sceneCountInBuildSettings() {
    // Counting stops at the first gap: with scenes 0, 1 and 3 present the result is 2.
    int n = 0;
    while (n < 1000 && Resources::Exists(ScenePath(n))) ++n;
    return n;
}

void SceneManager::LoadSceneNow(Scene& scene, int buildIndex) {
    if (buildIndex < 0)
        throw ContentError("scene build index " + std::to_string(buildIndex) + " is not valid");
    const std::string name = ScenePath(buildIndex);
    nlohmann::json doc = Resources::LoadJson(name);
    json::JsonPlace place(name + ".json");
    json::ExpectObject(doc, place);
    const auto& nodes = json::RequireArray(doc, "nodes", place);
    std::string sceneName = json::Optional<std::string>(doc, "name", name, place);

    // Build everything inactive first, so bad content leaves the running scene untouched.
    std::vector<Node*> built;
    try {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            built.push_back(scene.BuildFromTemplate(nodes[i], nullptr, place / "nodes" / i, 0));
    } catch (...) {
        for (Node* n : built) scene.FreeNode(n);
        throw;
    }
    // Handles rather than raw pointers, since tearing down one root runs component callbacks that
    // may free another; a handle whose node is gone yields null and is skipped. Gathering them
    // first also keeps the loop off roots_ while it shrinks.
    std::vector<Handle<Node>> old;
    for (auto& r : scene.roots_) {
        bool isNew = std::find(built.begin(), built.end(), r.get()) != built.end();
        if (!isNew && !r->persistent_) old.emplace_back(r.get());
    }
    for (auto& h : old)
        if (Node* n = h.get()) {
            scene.TearDown(*n);
            scene.FreeNode(n);
        }
    scene.Compact();
    // Set before FinishBuild, so components waking up already see the new name and index.
    scene.SetName(sceneName);
    scene.SetBuildIndex(buildIndex);
    std::vector<Handle<Node>> fresh(built.begin(), built.end());
    for (auto& h : fresh)
        if (Node* n = h.get()) scene.FinishBuild(n);
}

// A newer request replaces the older; an older asynchronous one reports itself as failed
// so that whoever waits for it (a loading screen) is not left waiting forever.
void SceneManager::SupersedePending() {
    if (gPending && gPending->op) {
        gPending->op->error_ = "replaced by a later scene load";
        gPending->op->done_ = true;
    }
    gPending.reset();
}

void SceneManager::LoadScene(int buildIndex) {
    SupersedePending();
    gPending = PendingLoad{buildIndex, nullptr};
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex_ = buildIndex;
    SupersedePending();
    gPending = PendingLoad{buildIndex, op};
    return op;
}

bool SceneManager::hasPendingLoad() {
    return gPending.has_value();
}

void SceneManager::ProcessPendingLoad(Scene& scene) {
    if (!gPending) return;
    // Copied because the slot is emptied before loading: a load requested by a component waking up
    // then lands in a free slot and is kept for the next call.
    PendingLoad p = *gPending;
    if (p.op) {
        if (!p.op->allowSceneActivation) {
            p.op->progress_ = 0.9f;
            return;
        }
    }
    gPending.reset();
    try {
        LoadSceneNow(scene, p.buildIndex);
    } catch (const std::exception& e) {
        if (p.op) {
            p.op->error_ = e.what();
            p.op->done_ = true;
        }
        Debug::LogError(std::string("Scene load failed: ") + e.what());
        throw;
    }
    if (p.op) {
        p.op->progress_ = 1.0f;
        p.op->done_ = true;
    }
}

void SceneManager::Reset() {
    gPending.reset();
    gActive = nullptr;
}

}  // namespace engine
