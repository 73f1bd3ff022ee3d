// Authored content loaded by name from the content folder ("GameDataBase",
// "scenes/valley" → <root>/scenes/valley.json). Names are relative, without "..",
// and never leave the root. Every failure is a ContentError naming the file and the
// place inside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class ContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Resources {
  public:
    static constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

    static nlohmann::json LoadJson(std::string_view name);
    static std::string LoadText(std::string_view name, std::string_view extension = ".txt");
    static bool Exists(std::string_view name, std::string_view extension = ".json");
    // The file a name stands for; throws ContentError for a name that escapes the root.
    static std::filesystem::path ResolvePath(std::string_view name, std::string_view extension = ".json");

    // Default: SKOLVARAN_CONTENT from the environment, else the build's content folder.
    static std::filesystem::path ContentRoot();
    static void SetContentRoot(const std::filesystem::path& root);
    static void ResetContentRoot();

    // Parses JSON text; errors name `fileLabel` and the line and column.
    static nlohmann::json ParseJson(std::string_view text, std::string_view fileLabel);
};

}  // namespace engine
