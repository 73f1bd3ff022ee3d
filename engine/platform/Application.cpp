// Application facts kept in one guarded block; the data directory is resolved from
// the override or the environment each time and created when first asked for.
#include "engine/platform/Application.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/platform/Log.hpp"

namespace engine {
namespace {

// Holds the application's settings in one process-wide AppState, and each public method takes its
// mutex before reading or changing it. Asking for the data path resolves it afresh through Resolve
// and FromEnv, then creates the directory if that path is not the one last confirmed. Setting or
// resetting the override clears that confirmation and reopens the log file once the mutex is
// released. The other methods are plain guarded reads and writes, so they can be called from
// different threads.
struct AppState {
    std::mutex mutex;
    std::optional<std::filesystem::path> dataOverride;
    std::optional<std::filesystem::path> created;  // last directory known to exist
    std::string version = "1.0";
    int targetFrameRate = -1;
    bool quit = false;
};

// Built on the first call, which C++ makes thread-safe for a local static, so it is ready even for
// code that runs during static initialisation.
AppState& State() {
    static AppState state;
    return state;
}

// A variable set to the empty string counts as unset, so Resolve moves on to its next choice.
std::optional<std::filesystem::path> FromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::filesystem::path(v);
}

// Reads the override without locking, so the caller must already hold the mutex.
std::filesystem::path Resolve(const AppState& s) {
    if (s.dataOverride) return *s.dataOverride;
    if (auto p = FromEnv("SKOLVARAN_DATA_DIR")) return *p;
    // Relative XDG paths are invalid by the base-directory rules and are ignored.
    if (auto p = FromEnv("XDG_DATA_HOME"); p && p->is_absolute()) return *p / "skolvaran";
    if (auto p = FromEnv("HOME")) return *p / ".local" / "share" / "skolvaran";
    throw std::runtime_error("no data directory: set SKOLVARAN_DATA_DIR, XDG_DATA_HOME or HOME");
}

}  // namespace

std::filesystem::path Application::persistentDataPath() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const auto path = Resolve(s);
    // An empty optional differs from every path, so the first call always reaches the disk. A
    // changed environment variable also gives a different path and a new check.
    if (s.created != path) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        // Success is confirmed separately, because the path must end up as a directory whatever
        // create_directories reported.
        if (ec || !std::filesystem::is_directory(path)) {
            throw std::runtime_error("cannot create the data directory " + path.string() +
                                     (ec ? ": " + ec.message() : std::string()));
        }
        s.created = path;
    }
    return path;
}

void Application::SetPersistentDataPath(const std::filesystem::path& path) {
    if (path.empty()) throw std::invalid_argument("SetPersistentDataPath: empty path");
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        // Made absolute now, so a later change of working directory does not move the data.
        s.dataOverride = std::filesystem::absolute(path);
        s.created.reset();
    }
    // Runs after the block has released the mutex: std::mutex is not recursive, so code reached
    // from here could not otherwise ask for the data path.
    Debug::ReopenLogFile();
}

void Application::ResetPersistentDataPath() {
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        s.dataOverride.reset();
        s.created.reset();
    }
    Debug::ReopenLogFile();
}

std::string Application::version() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.version;
}

void Application::SetVersion(std::string version) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.version = std::move(version);
}

int Application::targetFrameRate() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.targetFrameRate;
}

void Application::SetTargetFrameRate(int fps) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Zero and negative rates all become -1, so 0 and -5 both read back as -1 while 60 stays 60.
    s.targetFrameRate = fps <= 0 ? -1 : fps;
}

void Application::Quit() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.quit = true;
}

bool Application::isQuitRequested() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.quit;
}

void Application::ResetQuit() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.quit = false;
}

}  // namespace engine
