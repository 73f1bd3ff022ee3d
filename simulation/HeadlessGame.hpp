// The game without a window: the world scene loaded from content, stepped at a fixed
// frame length with a fixed seed (so the same commands give the same world every run),
// and a command channel that reads one command per line and answers one JSON line per
// command. Tests drive the game through `Execute`; the executable feeds it a script or
// standard input. The commands come from a CommandTable that the host fills when it builds
// the game (see game/GameCommands.hpp): this layer knows the table, not the families.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulation/CommandTable.hpp"

namespace engine {
class Scene;
class GameLoop;
}  // namespace engine

namespace QVTPC {

class HeadlessGame {
  public:
    static constexpr float kFrame = 1.0f / 30.0f;
    // Tests build the small valley; the game itself plays the world of build index 3.
    static constexpr const char* kDefaultScene = "scenes/valley";
    static constexpr const char* kWorldScene = "scenes/scene3";
    // The longest single advance: one world day awake is 1728 s, so this is fifty days.
    static constexpr double kMaxRunSeconds = 86400.0;

    // Fills the command table (RegisterAllCommandFamilies for the whole game).
    using CommandFamilies = std::function<void(CommandTable&)>;

    explicit HeadlessGame(const CommandFamilies& families, std::string sceneName = kDefaultScene,
                          std::uint64_t seed = 1);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Builds the world scene: slot -1 is a new world, otherwise the slot is loaded (a
    // missing slot file gives a new world, as in the game).
    void StartWorld(int slot);
    // The same from another scene file (the tutorial's), in place of the game's world.
    void StartWorld(int slot, const std::string& sceneName);
    // The scene file of the running world (empty while none runs).
    const std::string& worldSceneName() const { return worldScene_; }
    // Advances the loop by whole frames of kFrame covering `seconds` (0 to kMaxRunSeconds;
    // anything else throws).
    void Run(double seconds);
    // One command line; the answer is a JSON object ({"error": ...} on failure).
    nlohmann::json Execute(std::string_view line);
    // Every line of the stream, answers written one per line. Returns the number of errors.
    int RunScript(std::istream& in, std::ostream& out);
    // An answer as one line of JSON; text that is not valid UTF-8 is repaired, never thrown.
    static std::string AnswerText(const nlohmann::json& answer);

    // Whether the world's 40-second autosave runs (it does unless switched off before the
    // world starts: a timed run of the executable writes no slot unless asked).
    void SetAutoSave(bool on) { autoSave_ = on; }
    bool autoSave() const { return autoSave_; }
    // Where the navigation mesh of each world scene is kept between starts (empty: built at
    // every start). A stored mesh is used only when the scene's geometry and the build
    // settings are exactly those it was made from; anything else is rebuilt and stored anew.
    void SetNavMeshCacheDir(std::filesystem::path dir) { navMeshCacheDir_ = std::move(dir); }
    const std::filesystem::path& navMeshCacheDir() const { return navMeshCacheDir_; }
    // Whether the running world's mesh came from the cache.
    bool navMeshFromCache() const { return navMeshFromCache_; }

    // The errors logged while the current world was built or loaded (a damaged slot says
    // so there).
    const std::vector<std::string>& startErrors() const { return startErrors_; }

    engine::Scene* scene() const { return scene_.get(); }
    // The world's frame loop, for hosts that step it themselves (the game window).
    engine::GameLoop* loop() const { return loop_.get(); }
    bool started() const { return scene_ != nullptr; }
    // Counts the worlds built and dropped: a new world may sit where the last one's scene
    // was freed, so hosts that cache what they drew or bound compare this, not the address.
    std::uint64_t worldSerial() const { return worldSerial_; }
    // The world clock right after the world was built or loaded.
    std::int64_t startClock() const { return startClock_; }
    const CommandTable& commands() const { return commands_; }

    // Why saving is refused now (empty when allowed).
    static std::vector<std::string> SaveRefusals();
    // Drops the world (back to no scene), as leaving for the main menu does.
    void StopWorld();

    // Called after every frame Run steps (the interface ticks with the world).
    std::function<void(float)> onFrame;

  private:

    CommandTable commands_;

    std::string sceneName_;
    std::string worldScene_;
    std::uint64_t seed_;
    std::int64_t startClock_ = 0;  // the world clock right after the world was built or loaded
    bool autoSave_ = true;
    std::filesystem::path navMeshCacheDir_;
    bool navMeshFromCache_ = false;
    std::vector<std::string> startErrors_;
    std::unique_ptr<engine::Scene> scene_;
    std::uint64_t worldSerial_ = 0;
    std::unique_ptr<engine::GameLoop> loop_;
};

}  // namespace QVTPC
