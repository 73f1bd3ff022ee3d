// The table lives in memory after the first access and is rewritten whole, through an
// atomic replace, on every change. On disk every entry carries its type:
//   {"version": 1, "prefs": {"musicValue": {"float": 0.8}, "TutorialComplited": {"int": 1}}}
// so that a float that happens to be whole stays a float across runs.
#include "engine/platform/PlayerPrefs.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/platform/Application.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/Log.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Keeps typed preferences in one in-memory table that mirrors a JSON file in the data directory.
// Reads and writes lock the shared state and call LoadIfNeeded first, which loads the file on
// first use or when the directory has changed. A change then goes through Persist, which writes
// the whole table. Damaged content is moved aside, and the entries that still parse are kept and
// written back. SerializeFile and ParseFile convert between table and text without touching the
// shared state.
constexpr std::uintmax_t kMaxPrefsBytes = 16u * 1024u * 1024u;

using Value = PlayerPrefs::Value;

struct PrefsState {
    // Recursive because a warning logged during loading runs the log listeners on this thread, and
    // one of them may read a preference.
    std::recursive_mutex mutex;
    bool loaded = false;
    // The file the table was loaded for; empty means the table lives in memory only.
    fs::path path;
    PlayerPrefs::Table values;
};

PrefsState& State() {
    static PrefsState state;
    return state;
}

// JSON has no number for NaN or infinity, and the library would write them as null, so they are
// stored as strings that FloatFromJson turns back.
nlohmann::json FloatToJson(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    return static_cast<double>(f);
}

std::optional<float> FloatFromJson(const nlohmann::json& j) {
    if (j.is_number()) {
        const double d = j.get<double>();
        // A number beyond the float range, such as 1e39, is refused here because converting it
        // would not give a usable float. Its entry then counts as damaged.
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
        return static_cast<float>(d);
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (s == "inf") return std::numeric_limits<float>::infinity();
        if (s == "-inf") return -std::numeric_limits<float>::infinity();
    }
    return std::nullopt;
}

// Accepts only an object with exactly one member, whose key names the type. Anything else gives
// nothing, and ParseFile counts it as dropped.
std::optional<Value> EntryFromJson(const nlohmann::json& e) {
    if (!e.is_object() || e.size() != 1) return std::nullopt;
    const auto it = e.begin();
    const std::string& type = it.key();
    const nlohmann::json& v = it.value();
    if (type == "int") {
        if (!v.is_number_integer()) return std::nullopt;
        // Tested before the signed read, which would wrap a huge unsigned value:
        // 18446744073709551615 would turn into -1 and pass the range check below.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)) {
            return std::nullopt;
        }
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return Value(static_cast<int>(i));
    }
    if (type == "float") {
        if (auto f = FloatFromJson(v)) return Value(*f);
        return std::nullopt;
    }
    if (type == "string") {
        if (!v.is_string()) return std::nullopt;
        return Value(v.get<std::string>());
    }
    return std::nullopt;
}

std::string Serialize(const PrefsState& s) {
    return PlayerPrefs::SerializeFile(s.values);
}

}  // namespace

std::string PlayerPrefs::SerializeFile(const Table& values) {
    nlohmann::json prefs = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value)) {
            // The double braces build an object with one member, {"int": 5} for 5, which is the
            // shape EntryFromJson expects.
            prefs[key] = {{"int", *i}};
        } else if (const float* f = std::get_if<float>(&value)) {
            prefs[key] = {{"float", FloatToJson(*f)}};
        } else {
            // Whatever is neither int nor float is taken to be a string, so a further type in
            // Value needs a branch of its own here and in EntryFromJson.
            prefs[key] = {{"string", std::get<std::string>(value)}};
        }
    }
    nlohmann::json doc = {{"version", 1}, {"prefs", std::move(prefs)}};
    // Replace invalid UTF-8 rather than throw: a key or text from anywhere must not stop a save.
    return doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
}

PlayerPrefs::Parsed PlayerPrefs::ParseFile(std::string_view text) {
    Parsed out;
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value
    // and is reported through damage.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        out.damage = "not valid JSON";
        return out;
    }
    if (!doc.is_object() || !doc.contains("prefs") || !doc["prefs"].is_object()) {
        out.damage = "no \"prefs\" table";
        return out;
    }
    std::size_t dropped = 0;
    for (const auto& [key, entry] : doc["prefs"].items()) {
        // One bad entry does not cost the others: with three entries of which one is malformed,
        // two are kept and damage says that 1 was dropped.
        if (auto v = EntryFromJson(entry)) {
            out.values.emplace(key, std::move(*v));
        } else {
            ++dropped;
        }
    }
    if (dropped > 0) out.damage = std::to_string(dropped) + " entries of an unknown type dropped";
    return out;
}

namespace {

std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Without a data directory the table lives in memory only: there is nowhere to write.
void Persist(PrefsState& s) {
    if (s.path.empty()) return;
    File::WriteAtomic(s.path, Serialize(s));
}

// Moves the damaged file aside and writes what could be kept.
void QuarantineDamaged(PrefsState& s, const std::string& reason) {
    fs::path backup = s.path;
    backup += ".bad-" + TimeStamp();
    std::error_code ec;
    // Two damaged files within the same second would get the same name, so a counter is added
    // until a free one is found, with a limit on the number of tries.
    for (int n = 1; fs::exists(backup, ec) && n < 1000; ++n) {
        backup = s.path;
        backup += ".bad-" + TimeStamp() + "-" + std::to_string(n);
    }
    // Overwrites ec, so the message below reports the result of the rename and not of the
    // existence checks.
    fs::rename(s.path, backup, ec);
    Debug::LogWarning(
        "PlayerPrefs: the preferences file " + s.path.string() + " is damaged (" + reason + "); " +
        (ec ? "it could not be kept aside (" + ec.message() + ")" : "kept as " + backup.string()) +
        ", defaults restored");
    Persist(s);
}

// Also follows a change of the data directory, so callers never see the old table.
// Without a usable data directory the table still works, in memory only, so options
// keep their effect for the session instead of stopping the game.
void LoadIfNeeded(PrefsState& s) {
    fs::path path;
    try {
        path = Application::persistentDataPath() / std::string(PlayerPrefs::kFileName);
    } catch (const std::exception& e) {
        // True only on entering memory-only mode, so the warning appears once and later calls keep
        // the values set in the meantime. If a directory turns up later, its path differs from the
        // empty one and the table is loaded from there instead.
        if (!s.loaded || !s.path.empty()) {
            Debug::LogWarning(std::string("PlayerPrefs: preferences are kept in memory only: ") + e.what());
            s.loaded = true;
            s.values.clear();
            s.path.clear();
        }
        return;
    }
    if (s.loaded && path == s.path) return;
    // Flag and path are set before the file is read, so a log listener that asks for a preference
    // during the warnings below finds a loaded table and does not start a second load.
    s.loaded = true;
    s.values.clear();
    s.path = std::move(path);

    std::error_code ec;
    // No file simply means an empty table; nothing is written until a value changes.
    if (!fs::exists(s.path, ec)) return;
    if (!fs::is_regular_file(s.path, ec)) {
        Debug::LogWarning("PlayerPrefs: " + s.path.string() + " is not a file; preferences are not stored");
        return;
    }
    // The limit is 16777216 bytes; a larger file is treated as damaged.
    const auto text = File::ReadAllText(s.path, kMaxPrefsBytes);
    if (!text) return QuarantineDamaged(s, "unreadable or too large");

    PlayerPrefs::Parsed parsed = PlayerPrefs::ParseFile(*text);
    // The kept values must be in place before the quarantine, because it writes s.values back as
    // the new file.
    s.values = std::move(parsed.values);
    if (!parsed.damage.empty()) QuarantineDamaged(s, parsed.damage);
}

template <typename T>
T Get(std::string_view key, T defaultValue) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    const auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    // The stored type must match exactly: a key set as int 1 and read as a float gives the
    // default, not 1.0.
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return defaultValue;
}

void Set(std::string_view key, Value value) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    const auto it = s.values.find(key);
    if (it != s.values.end()) {
        // Skips the disk write when nothing changes. The comparison includes the type, so
        // replacing int 1 with float 1.0 is still written.
        if (it->second == value) return;
        it->second = std::move(value);
    } else {
        s.values.emplace(std::string(key), std::move(value));
    }
    Persist(s);
}

}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) {
    // The argument's own type picks the alternative held in Value, and with it the type name used
    // on disk.
    Set(key, value);
}
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
    Set(key, value);
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

bool PlayerPrefs::HasKey(std::string_view key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    return s.values.find(key) != s.values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    const auto it = s.values.find(key);
    // Deleting an absent key leaves the file alone.
    if (it == s.values.end()) return;
    s.values.erase(it);
    Persist(s);
}

void PlayerPrefs::DeleteAll() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIfNeeded(s);
    s.values.clear();
    Persist(s);
}

void PlayerPrefs::Save() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Before the first load the table is empty, and writing it would wipe the preferences on disk.
    if (s.loaded) Persist(s);
}

// Only forgets the table; the next access reads the file again.
void PlayerPrefs::Reload() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.values.clear();
}

// Unlike the getters and setters, this lets an exception from the data directory lookup reach the
// caller.
fs::path PlayerPrefs::filePath() {
    return Application::persistentDataPath() / std::string(kFileName);
}

}  // namespace engine
