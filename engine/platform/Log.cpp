// The log is one spdlog logger with a standard-error sink and a file sink that is
// opened lazily in the data directory (the directory can change before the first
// message, e.g. from --data-dir). Listeners are called outside the lock so that a
// listener may itself log.
#include "engine/platform/Log.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "engine/platform/Application.hpp"

namespace engine {
namespace {

// Sends each message to the spdlog sinks and then to the attached listeners. The level shortcuts
// all go through Debug::Write, which first brings the file sink up to date, then logs and copies
// the listeners under the lock, and calls the copies after releasing it. Settings for the file
// only mark it as out of date, and the next message does the opening. LogCapture is an ordinary
// listener that collects messages behind a mutex of its own.
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%l] %v";

struct LogState {
    // Guards everything below. It is not recursive, so code that holds it must not log through
    // Debug.
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::stderr_sink_mt> stderrSink;
    std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink;
    std::unique_ptr<spdlog::logger> logger;
    bool stderrEnabled = true;
    bool fileEnabled = true;
    bool fileDirty = true;  // the file sink must be (re)opened before the next message
    std::map<int, Debug::Listener> listeners;
    int nextHandle = 1;

    // Starts with standard error alone; the file sink joins at the first message. Information
    // messages may stay buffered until a warning, an error or Flush.
    LogState() {
        stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        stderrSink->set_pattern(kPattern);
        logger = std::make_unique<spdlog::logger>("skolvaran", stderrSink);
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::warn);
    }

    // Must follow a change to a flag or a sink, with the mutex held, since the logger reads this
    // list while logging. With both outputs off the list is empty, and listeners still get their
    // messages.
    void RebuildSinks() {
        auto& sinks = logger->sinks();
        sinks.clear();
        if (stderrEnabled) sinks.push_back(stderrSink);
        if (fileEnabled && fileSink) sinks.push_back(fileSink);
    }

    // Called with the mutex held. A failure to open the file never stops the game:
    // the reason goes to standard error and logging continues without the file.
    void OpenFileIfNeeded() {
        if (!fileDirty) return;
        // Cleared before the attempt, so a directory that cannot be used is reported once and not
        // retried for each message. SetFileEnabled or ReopenLogFile asks for another try.
        fileDirty = false;
        fileSink.reset();
        if (fileEnabled) {
            try {
                const auto dir = Application::persistentDataPath();
                const auto path = dir / "skolvaran.log";
                std::error_code ec;
                // Keeps the last log under a second name, because the sink below is opened with
                // truncation. The error_code forms keep these two file calls from throwing.
                if (std::filesystem::exists(path, ec)) {
                    std::filesystem::rename(path, dir / "skolvaran-prev.log", ec);
                }
                fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
                fileSink->set_pattern(kPattern);
            } catch (const std::exception& e) {
                if (stderrEnabled) {
                    // Goes straight to the sink, since Debug::LogWarning would try to lock the
                    // mutex that is already held.
                    stderrSink->log(spdlog::details::log_msg(
                        "skolvaran", spdlog::level::warn, std::string("log file unavailable: ") + e.what()));
                }
            }
        }
        // Needed with the file turned off too, as this is what takes the old sink out of the
        // logger.
        RebuildSinks();
    }
};

LogState& State() {
    static LogState state;
    return state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    // Reached only by a value outside the enumeration, which is logged as information.
    return spdlog::level::info;
}

}  // namespace

void Debug::Log(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Debug::LogWarning(std::string_view message) {
    Write(LogLevel::Warning, message);
}
void Debug::LogError(std::string_view message) {
    Write(LogLevel::Error, message);
}

void Debug::Write(LogLevel level, std::string_view message) {
    auto& s = State();
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        s.OpenFileIfNeeded();
        // The message is passed as an argument and not as the format, so braces in it are printed
        // as they are.
        s.logger->log(ToSpd(level), "{}", message);
        listeners.reserve(s.listeners.size());
        // Copied so that a listener may also add or remove listeners without waiting on this lock.
        for (auto& [handle, listener] : s.listeners) listeners.push_back(listener);
    }
    for (auto& listener : listeners) listener(level, message);
}

int Debug::AddListener(Listener listener) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const int handle = s.nextHandle++;
    s.listeners.emplace(handle, std::move(listener));
    return handle;
}

void Debug::RemoveListener(int handle) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.listeners.erase(handle);
}

// Takes effect at once because the sink exists from the start, whereas a change to the file waits
// for the next message.
void Debug::SetStderrEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.stderrEnabled = enabled;
    s.RebuildSinks();
}

void Debug::SetFileEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.fileEnabled = enabled;
    s.fileDirty = true;
}

// The next message moves the existing log aside and starts a new one in whatever the data
// directory is by then.
void Debug::ReopenLogFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.fileSink) s.fileSink->flush();
    s.fileDirty = true;
}

void Debug::Flush() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.logger->flush();
}

LogCapture::LogCapture() {
    // The callback holds this object's address, which is why LogCapture cannot be copied. The text
    // is copied because the view is only lent for the call.
    handle_ = Debug::AddListener([this](LogLevel level, std::string_view text) {
        std::lock_guard lock(mutex_);
        messages_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    Debug::RemoveListener(handle_);
}

std::vector<LogMessage> LogCapture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::size_t LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(messages_.begin(), messages_.end(),
                                                  [&](const LogMessage& m) { return m.level == level; }));
}

// An empty fragment matches every message of the level.
std::size_t LogCapture::Count(LogLevel level, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        messages_.begin(), messages_.end(),
        [&](const LogMessage& m) { return m.level == level && m.text.find(fragment) != std::string::npos; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace engine
