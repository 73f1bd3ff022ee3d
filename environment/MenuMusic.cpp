// The menu scene's life beside the world.
#include "environment/MenuMusic.hpp"

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"

namespace QVTPC {

MenuMusic::MenuMusic(std::string sceneName) : sceneName_(std::move(sceneName)) {}

MenuMusic::~MenuMusic() { Drop(); }

void MenuMusic::Drop() {
    // The loop was built on a reference to the scene, so it goes first. The active scene is
    // cleared before its object is destroyed, and only if it is still this one, so a world's
    // active scene is left in place.
    loop_.reset();
    if (scene_ && engine::SceneManager::GetActiveScene() == scene_.get()) engine::SceneManager::SetActiveScene(nullptr);
    scene_.reset();
}

void MenuMusic::Update(bool worldRunning, float dt) {
    if (worldRunning) {
        Drop();
        return;
    }
    // Loads on the first frame without a world. failed_ is not reset when a world runs, so a
    // failure lasts for this object's lifetime.
    if (!scene_ && !failed_) {
        try {
            const nlohmann::json doc = engine::Resources::LoadJson(sceneName_);
            engine::json::JsonPlace place(sceneName_);
            const auto& nodes = engine::json::RequireArray(doc, "nodes", place);
            scene_ = std::make_unique<engine::Scene>(engine::json::Optional<std::string>(doc, "name", "Menu", place));
            for (std::size_t i = 0; i < nodes.size(); ++i) scene_->Instantiate(nodes[i], nullptr, place / "nodes" / i);
            loop_ = std::make_unique<engine::GameLoop>(*scene_);
        } catch (const std::exception& e) {
            // The scene may be half built when an exception arrives, so Drop discards it and
            // Playing() then answers false.
            engine::Debug::LogError(std::string("The menu music cannot start: ") + e.what());
            Drop();
            failed_ = true;
            return;
        }
    }
    // A scene loaded in this call is stepped in the same frame.
    if (loop_) loop_->RunFrame(dt);
}

}  // namespace QVTPC
