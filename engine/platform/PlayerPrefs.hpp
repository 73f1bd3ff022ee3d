// Stored preferences: ints, floats and strings by key, kept in "prefs.json" in the
// persistent data directory. Every change is written at once and atomically. A key
// holds one type at a time; reading it as another type gives the default. A damaged
// file is reported once, kept aside as "prefs.json.bad-<time>" and replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class PlayerPrefs {
  public:
    static constexpr std::string_view kFileName = "prefs.json";

    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes are immediate; kept for callers that save explicitly.
    static void Save();

    // Drops the in-memory table and reads the file of the current data directory.
    static void Reload();
    static std::filesystem::path filePath();

    // The file's text to its table and back, as the store reads and writes it. `damage`
    // is empty when the whole text was taken, else why some or all of it was not.
    using Value = std::variant<int, float, std::string>;
    using Table = std::map<std::string, Value, std::less<>>;
    struct Parsed {
        Table values;
        std::string damage;
    };
    static Parsed ParseFile(std::string_view text);
    static std::string SerializeFile(const Table& values);
};

}  // namespace engine
