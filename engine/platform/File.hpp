// File helpers on the persistent data directory (and anywhere else): existence,
// listing, last write time, bounded reads and atomic writes (a temporary file beside
// the target, flushed and synced, then renamed over it), so a crash mid-write never
// leaves a half-written save or preference file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class File {
  public:
    static constexpr std::uintmax_t kDefaultMaxRead = 256u * 1024u * 1024u;

    static bool Exists(const std::filesystem::path& path);
    // Regular files directly inside `dir` whose name starts with `prefix`, sorted by name.
    static std::vector<std::filesystem::path> List(const std::filesystem::path& dir,
                                                   std::string_view prefix = {});
    static std::optional<std::chrono::system_clock::time_point> LastWriteTime(
        const std::filesystem::path& path);

    // Nothing when the file is missing, unreadable, not a regular file or larger than maxBytes.
    static std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::filesystem::path& path,
                                                                 std::uintmax_t maxBytes = kDefaultMaxRead);
    static std::optional<std::string> ReadAllText(const std::filesystem::path& path,
                                                  std::uintmax_t maxBytes = kDefaultMaxRead);

    // Replaces the file atomically; creates missing parent folders. False (and an
    // error in the log) when the disk refuses; no temporary file is left behind.
    static bool WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);
    // The same without logging: a failure's text goes to `error`, so that a writer on
    // another thread can leave the reporting to the main thread.
    static bool WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                            std::string& error);
    static bool WriteAtomic(const std::filesystem::path& path, std::string_view text);

    static bool Delete(const std::filesystem::path& path);
};

}  // namespace engine
