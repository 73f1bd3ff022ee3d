// Content names are checked twice: lexically (no absolute path, no "." or ".."
// segment, no backslash or NUL) and, once resolved, against the real content root so
// that a symbolic link inside the content folder cannot lead outside it.
#include "engine/platform/Resources.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "engine/platform/File.hpp"

#ifndef SKV_CONTENT_DIR
// Finds and reads content files by name and turns failures into ContentError. LoadJson goes
// through LoadText, which takes its path from ResolvePath, and hands the text to ParseJson; Exists
// uses the same path check. The root is the one shared state: a mutex guards it, and ContentRoot
// looks it up again for each resolved name, so a new root applies from the next call on.
#define SKV_CONTENT_DIR "content"
#endif

namespace engine {
namespace fs = std::filesystem;

namespace {

struct ResourceState {
    std::mutex mutex;
    // Empty until SetContentRoot is called; ContentRoot then falls back to the environment and the
    // built-in folder.
    std::optional<fs::path> root;
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

[[noreturn]] void BadName(std::string_view name, std::string_view why) {
    throw ContentError("invalid content name \"" + std::string(name) + "\": " + std::string(why));
}

void CheckName(std::string_view name) {
    if (name.empty()) BadName(name, "empty");
    if (name.find('\0') != std::string_view::npos) BadName(name, "contains a NUL character");
    if (name.find('\\') != std::string_view::npos) BadName(name, "contains a backslash");
    if (name.front() == '/' || name.front() == '~') BadName(name, "absolute paths are not allowed");
    std::size_t start = 0;
    // The <= lets a trailing slash be caught: for "a/" the second pass starts at 2, the size, and
    // finds an empty segment. For "scenes/valley" start goes 0, 7, 14 and the loop ends.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty()) BadName(name, "empty path segment");
        if (part == "." || part == "..") BadName(name, "\".\" and \"..\" segments are not allowed");
        start = end + 1;
    }
}

// Compares whole path components rather than characters, so "/data/content2" is not inside
// "/data/content". Both paths must already be resolved, since ".." and links are not interpreted
// here.
bool IsInside(const fs::path& file, const fs::path& root) {
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;  // trailing separator of the root
        if (f == file.end() || *f != *r) return false;
    }
    return true;
}

// Gives "line:column", both counted from 1 and the column in bytes. For "{\n  x" stopped at byte
// 5, end is 4 and the second line starts at 2, which gives "2:3". The position is clamped to the
// text, so an error at its end is still placed.
std::string LineColumn(std::string_view text, std::size_t byte) {
    // nlohmann reports the 1-based position of the byte that stopped the parser.
    const std::size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(end - lineStart + 1);
}

}  // namespace

fs::path Resources::ContentRoot() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.root) return *s.root;
    // A variable that is set but empty counts as unset; otherwise the root would be an empty path.
    if (const char* env = std::getenv("SKOLVARAN_CONTENT"); env != nullptr && *env != '\0')
        return fs::path(env);
    return fs::path(SKV_CONTENT_DIR);
}

void Resources::SetContentRoot(const fs::path& root) {
    if (root.empty()) throw std::invalid_argument("SetContentRoot: empty path");
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.root = root;
}

void Resources::ResetContentRoot() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.root.reset();
}

// weakly_canonical accepts paths whose last parts don't exist, so a missing file still resolves
// and callers can report it themselves. The resolved forms serve only for the containment test;
// the path returned is the plain root joined with name and extension.
fs::path Resources::ResolvePath(std::string_view name, std::string_view extension) {
    CheckName(name);
    const fs::path root = ContentRoot();
    const fs::path file = root / (std::string(name) + std::string(extension));
    std::error_code ec;
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec) throw ContentError("content folder " + root.string() + " is not usable: " + ec.message());
    const fs::path realFile = fs::weakly_canonical(file, ec);
    if (ec || !IsInside(realFile, realRoot)) {
        BadName(name, "leads outside the content folder " + root.string());
    }
    return file;
}

// A missing file gives false, but an invalid name still throws ContentError from ResolvePath.
bool Resources::Exists(std::string_view name, std::string_view extension) {
    return File::Exists(ResolvePath(name, extension));
}

std::string Resources::LoadText(std::string_view name, std::string_view extension) {
    const fs::path path = ResolvePath(name, extension);
    const std::string label = std::string(name) + std::string(extension);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw ContentError(label + ": file not found (" + path.string() + ")");
    // Checked before reading, so an oversized file gets its own message instead of the general
    // "cannot be read".
    if (fs::file_size(path, ec) > kMaxFileBytes) {
        throw ContentError(label + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    auto text = File::ReadAllText(path, kMaxFileBytes);
    if (!text) throw ContentError(label + ": cannot be read (" + path.string() + ")");
    return std::move(*text);
}

nlohmann::json Resources::LoadJson(std::string_view name) {
    const std::string text = LoadText(name, ".json");
    return ParseJson(text, std::string(name) + ".json");
}

nlohmann::json Resources::ParseJson(std::string_view text, std::string_view fileLabel) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        // Keep nlohmann's explanation but put our own place in front of it.
        if (const auto pos = what.find(": ", what.find("column")); pos != std::string::npos) {
            // pos marks the colon after the column number, and 2 skips it and the space. If
            // "column" is absent, the search starts at npos, fails, and the whole message is kept.
            what = what.substr(pos + 2);
        }
        throw ContentError(std::string(fileLabel) + ":" + LineColumn(text, e.byte) + ": " + what);
    } catch (const nlohmann::json::exception& e) {
        // A number too large for a double, for one: the text is well formed but unusable.
        throw ContentError(std::string(fileLabel) + ": " + e.what());
    }
}

}  // namespace engine
