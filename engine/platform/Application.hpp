// Facts about the running application: the persistent data directory where saves,
// preferences and the log live, the version string that save file names carry,
// the target frame rate and the quit request.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Application {
  public:
    // Resolution order: SetPersistentDataPath, env SKOLVARAN_DATA_DIR,
    // $XDG_DATA_HOME/skolvaran, $HOME/.local/share/skolvaran. Created on first use;
    // throws std::runtime_error when no directory can be created there.
    static std::filesystem::path persistentDataPath();
    static void SetPersistentDataPath(const std::filesystem::path& path);
    // Forgets the override so the environment decides again.
    static void ResetPersistentDataPath();

    static std::string version();
    static void SetVersion(std::string version);

    // -1 means as fast as possible.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    static void Quit();
    static bool isQuitRequested();
    static void ResetQuit();
};

}  // namespace engine
