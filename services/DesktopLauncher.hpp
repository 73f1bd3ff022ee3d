// Hands a file or a web address to the desktop (the system browser, the share sheet of
// the desktop build): `xdg-open` started with an argument vector through fork and exec,
// never through a shell, and only when it exists and a display is there. Addresses must
// be plain https; files must exist. Tests install their own spawner to see the vector.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace baseLogic {

class DesktopLauncher {
  public:
    // Starts argv[0] (found on PATH) with the arguments; true when it was started.
    using Spawner = std::function<bool(const std::vector<std::string>& argv)>;
    static inline Spawner spawner;

    // Why the address is not one to open (empty when it is): https only, no blanks or
    // control characters, at most 2048 bytes.
    static std::string UrlProblem(std::string_view url);
    static bool OpenUrl(std::string_view url);
    static bool OpenFile(const std::filesystem::path& file);

    // The executable of that name on PATH, or empty.
    static std::filesystem::path FindOnPath(std::string_view name);
    // fork, exec (no shell); the child is reaped at once and the program runs on alone.
    static bool Spawn(const std::vector<std::string>& argv);

  private:
    static bool Open(const std::string& target);
};

}  // namespace baseLogic
