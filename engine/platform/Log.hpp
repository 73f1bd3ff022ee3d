// The engine log: three levels (information, warning, error) written to standard
// error and to "skolvaran.log" in the persistent data directory, on spdlog.
// Listeners can be attached to see every message; tests use LogCapture to assert
// that a warning or an error was reported.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogMessage {
    LogLevel level;
    std::string text;
};

class Debug {
  public:
    using Listener = std::function<void(LogLevel, std::string_view)>;

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // Listeners are called synchronously on the logging thread, after the sinks.
    static int AddListener(Listener listener);
    static void RemoveListener(int handle);

    // Standard error output can be silenced (the file and listeners still get everything).
    static void SetStderrEnabled(bool enabled);
    // The file follows the data directory; it is reopened lazily after a change.
    static void SetFileEnabled(bool enabled);
    static void ReopenLogFile();
    static void Flush();
};

// Collects every message logged while it lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogMessage> messages() const;
    std::size_t Count(LogLevel level) const;
    // Number of messages of that level containing `fragment`.
    std::size_t Count(LogLevel level, std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const { return Count(level, fragment) > 0; }
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogMessage> messages_;
    int handle_;
};

}  // namespace engine
