// Remote settings are read once and cached. The data-directory file (what a settings
// download would leave there) wins over the content defaults; each damaged file is
// reported once and ignored.
#include "engine/platform/RemoteSettings.hpp"

#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/platform/Application.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Answers integer setting queries from one in-memory table guarded by a mutex. GetInt and HasKey
// lock the shared state and call LoadIfNeeded, which fills the table through ReadFile on the first
// query; later queries touch no file until Reload clears the loaded flag. The content file is
// tried only when the data-directory file is missing or reading it throws: a damaged one yields an
// empty table, which still counts as found.
constexpr std::uintmax_t kMaxBytes = 1024u * 1024u;

struct RemoteState {
    std::mutex mutex;
    // Set even when a load finds nothing, so an empty table and a table not yet read stay
    // distinct.
    bool loaded = false;
    std::map<std::string, int, std::less<>> values;
};

RemoteState& State() {
    static RemoteState state;
    return state;
}

// Nothing for a missing file; an empty table (and a warning) for a damaged one.
std::optional<std::map<std::string, int, std::less<>>> ReadFile(const fs::path& path) {
    std::error_code ec;
    // An error while checking for the file also makes exists return false, so it is treated as
    // missing.
    if (!fs::exists(path, ec)) return std::nullopt;
    std::map<std::string, int, std::less<>> out;
    const auto text = File::ReadAllText(path, kMaxBytes);
    if (!text) {
        Debug::LogWarning("RemoteSettings: " + path.string() + " is unreadable or too large; defaults used");
        return out;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, tested on the
    // next line.
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Debug::LogWarning("RemoteSettings: " + path.string() + " is not a JSON object; defaults used");
        return out;
    }
    std::string skipped;
    for (const auto& [key, v] : doc.items()) {
        bool ok = false;
        if (v.is_number_integer()) {
            // Values above the signed 64-bit range must be compared as unsigned:
            // 18446744073709551615 read as int64_t would become -1 and pass the range test below.
            if (v.is_number_unsigned()) {
                ok = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
            } else {
                const auto i = v.get<std::int64_t>();
                ok = i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
            }
        }
        if (ok) {
            out.emplace(key, static_cast<int>(v.get<std::int64_t>()));
        } else {
            // One bad entry doesn't spoil the file: its key is collected for a single warning and
            // the remaining integers are kept. A value such as 1.0 is a float to the parser and
            // lands here too.
            skipped += (skipped.empty() ? "" : ", ") + key;
        }
    }
    if (!skipped.empty()) {
        Debug::LogWarning("RemoteSettings: " + path.string() +
                          ": not integers, defaults used for: " + skipped);
    }
    return out;
}

// The caller must hold s.mutex.
void LoadIfNeeded(RemoteState& s) {
    if (s.loaded) return;
    // Set before reading, so a failed load isn't repeated, with its warnings, on every query.
    s.loaded = true;
    s.values.clear();
    std::optional<std::map<std::string, int, std::less<>>> table;
    try {
        table = ReadFile(Application::persistentDataPath() / std::string(RemoteSettings::kFileName));
    } catch (const std::exception& e) {
        Debug::LogWarning(std::string("RemoteSettings: ") + e.what());
    }
    if (!table) {
        try {
            table = ReadFile(Resources::ContentRoot() / std::string(RemoteSettings::kFileName));
        } catch (const std::exception& e) {
            Debug::LogWarning(std::string("RemoteSettings: ") + e.what());
        }
    }
    if (table) s.values = std::move(*table);
}

}  // namespace

int RemoteSettings::GetInt(std::string_view key, int defaultValue) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    const auto it = s.values.find(key);
    return it == s.values.end() ? defaultValue : it->second;
}

bool RemoteSettings::HasKey(std::string_view key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    return s.values.find(key) != s.values.end();
}

void RemoteSettings::Reload() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.values.clear();
}

}  // namespace engine
