// Remote integer settings: a flat JSON object of integers read from
// "remote_settings.json" in the data directory, else from the content folder.
// A missing key or a damaged file gives the caller's default (and a warning for the file).
#pragma once

#include <string_view>

namespace engine {

class RemoteSettings {
  public:
    static constexpr std::string_view kFileName = "remote_settings.json";

    static int GetInt(std::string_view key, int defaultValue = 0);
    static bool HasKey(std::string_view key);
    // Forgets what was read; the next query reads the files again.
    static void Reload();
};

}  // namespace engine
