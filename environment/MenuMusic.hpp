// The main menu's music. While no world runs, the menu scene ("scenes/menu": an audio
// system that gives way to a world's, and a PlayOnStart with the menu piece) is kept and
// stepped with the interface's frames; once a world runs it is dropped (the world's audio
// system has taken over by then), and it comes back, playing from the start, when the
// player returns to the main menu.
#pragma once

#include <memory>
#include <string>

namespace engine {
class GameLoop;
class Scene;
}  // namespace engine

namespace QVTPC {

class MenuMusic {
  public:
    explicit MenuMusic(std::string sceneName = "scenes/menu");
    ~MenuMusic();
    MenuMusic(const MenuMusic&) = delete;
    MenuMusic& operator=(const MenuMusic&) = delete;

    // One interface frame of `dt` real seconds; `worldRunning` says whether a world scene
    // exists now. A menu scene that cannot be loaded is logged once and not tried again.
    void Update(bool worldRunning, float dt);
    bool Playing() const { return scene_ != nullptr; }

  private:
    void Drop();
    std::string sceneName_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::GameLoop> loop_;
    bool failed_ = false;
};

}  // namespace QVTPC
