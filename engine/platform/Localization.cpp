// Language tables are read lazily: the index when first needed and each language's
// table the first time it is current. A broken table is a content error (thrown);
// a missing index simply means no translations, so every key shows as itself upstream.
#include "engine/platform/Localization.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/Resources.hpp"

namespace engine {
namespace {

using Language = Localization::LanguageEntry;

// Serves translated texts from tables loaded on demand into one shared state, which the public
// methods that use it lock for their whole call. A lookup goes from the index to the current
// language, then to that language's table, and finally through the right-to-left reordering if it
// is wanted. The index has to be loaded before a language can be looked up, so each path starts
// with LoadIndex, directly or through Current. The two parsers touch no shared state and throw
// before anything is stored, so a broken file leaves no half-filled entry behind.
struct LocState {
    std::recursive_mutex mutex;
    bool indexLoaded = false;
    std::vector<Language> languages;
    std::string defaultLanguage;
    // Unset until a language is first asked for, so that the stored preference is read only after
    // the index is there to check it against.
    std::optional<std::string> current;
    // Keyed by language name, not by file name; only tables that parsed completely get in.
    std::map<std::string, Localization::Table> tables;
};

LocState& State() {
    static LocState state;
    return state;
}

// The flag is set only after a missing index has been noticed or a present one has parsed. If
// parsing throws, the flag stays false and the next call reads the file again.
void LoadIndex(LocState& s) {
    if (s.indexLoaded) return;
    const std::string indexName(Localization::kIndexName);
    if (!Resources::Exists(indexName)) {
        // Set before the warning, because log listeners run on this thread while the lock is held.
        // One that asks for a translation re-enters through the recursive mutex and must find the
        // index settled.
        s.indexLoaded = true;
        Debug::LogWarning("Localization: no " + indexName + ".json in the content folder; no translations");
        return;
    }
    Localization::Index index =
        Localization::ParseIndex(Resources::LoadText(indexName, ".json"), indexName + ".json");
    s.languages = std::move(index.languages);
    s.defaultLanguage = std::move(index.defaultLanguage);
    s.indexLoaded = true;
}

// The result points into s.languages, so it is good only while the lock is held and until Reload
// clears the list.
const Language* Find(const LocState& s, std::string_view name) {
    for (const auto& l : s.languages) {
        if (l.name == name) return &l;
    }
    return nullptr;
}

// Null only when no language is offered. A stored name that is no longer listed falls back to the
// default: with "French" stored, only "English" listed and "English" the default, current becomes
// "English". The stored preference itself is left as it was.
const Language* Current(LocState& s) {
    LoadIndex(s);
    if (s.languages.empty()) return nullptr;
    if (!s.current) {
        const std::string stored = PlayerPrefs::GetString(Localization::kLanguagePref, s.defaultLanguage);
        s.current = Find(s, stored) != nullptr ? stored : s.defaultLanguage;
    }
    // This finds an entry even after the fallback, since ParseIndex accepts a default only if it
    // is one of the languages.
    return Find(s, *s.current);
}

// The returned reference stays good while other tables are added, because std::map does not move
// its nodes; Reload ends its life.
const Localization::Table& TableOf(LocState& s, const Language& lang) {
    if (auto it = s.tables.find(lang.name); it != s.tables.end()) return it->second;
    const std::string name = "localization/" + lang.file;
    Localization::Table table = Localization::ParseTable(Resources::LoadText(name, ".json"), name + ".json");
    return s.tables.emplace(lang.name, std::move(table)).first->second;
}

// UTF-8 decoding just good enough to move whole characters; nothing on invalid input.
std::optional<std::vector<char32_t>> Decode(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length, and 0 marks a byte that cannot
        // start a character. For the bytes D7 A9, D7 >> 5 is 6, so the length is 2. The mask 0x7F
        // >> 2 leaves 0x17, and adding the low six bits of A9 gives 0x5E9.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // text is refused instead of read past.
        if (len == 0 || i + static_cast<std::size_t>(len) > text.size()) return std::nullopt;
        char32_t cp = len == 1 ? c : (c & (0x7F >> len));
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// The inverse of Decode, with the byte count chosen by the size of the code point. U+20AC falls in
// the three-byte band and becomes E2 82 AC.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsLeftToRight(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0x0660 && c <= 0x0669);  // Arabic-Indic digits are written left to right too
}

bool JoinsLeftToRight(char32_t c) {
    return c == '.' || c == ',' || c == ':' || c == '-' || c == '/' || c == '%';
}

// Reversing a line puts the closing bracket first, so each bracket is swapped for its partner to
// keep enclosing the same text.
char32_t Mirror(char32_t c) {
    switch (c) {
        case '(':
            return ')';
        case ')':
            return '(';
        case '[':
            return ']';
        case ']':
            return '[';
        case '{':
            return '}';
        case '}':
            return '{';
        case '<':
            return '>';
        case '>':
            return '<';
        default:
            return c;
    }
}

// Works on the half-open range [begin, end) and writes the runs from last to first. With R1 and R2
// as right-to-left letters, "R1R2 (3.5)" splits into R1, R2, space, "(", "3.5", ")" and comes out
// as "(3.5) R2R1".
std::string FixLine(const std::vector<char32_t>& cps, std::size_t begin, std::size_t end) {
    // Runs: a left-to-right word or number (with its inner separators) stays one unit.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = begin; i < end;) {
        std::size_t j = i + 1;
        if (IsLeftToRight(cps[i])) {
            // A separator joins the run only when another left-to-right character follows it. The
            // dot in "3.5" stays inside, while the one ending "12." becomes a run of its own and
            // moves.
            while (j < end && (IsLeftToRight(cps[j]) ||
                               (JoinsLeftToRight(cps[j]) && j + 1 < end && IsLeftToRight(cps[j + 1])))) {
                ++j;
            }
        }
        runs.emplace_back(i, j);
        i = j;
    }
    std::string out;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        // Longer runs hold no brackets, so only single characters need mirroring; a lone digit or
        // letter passes through Mirror unchanged.
        if (it->second - it->first == 1) {
            Encode(Mirror(cps[it->first]), out);
        } else {
            for (std::size_t k = it->first; k < it->second; ++k) Encode(cps[k], out);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> Localization::languages() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIndex(s);
    std::vector<std::string> out;
    for (const auto& l : s.languages) out.push_back(l.name);
    return out;
}

std::string Localization::currentLanguage() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const Language* lang = Current(s);
    return lang != nullptr ? lang->name : std::string();
}

bool Localization::SetCurrentLanguage(std::string_view language) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadIndex(s);
    const Language* lang = Find(s, language);
    if (lang == nullptr) return false;
    TableOf(s, *lang);  // a broken table is reported now, not at the first text
    // Reached only once the table has loaded, so a throw above leaves both the current language
    // and the stored preference untouched.
    s.current = lang->name;
    PlayerPrefs::SetString(kLanguagePref, lang->name);
    return true;
}

bool Localization::isRightToLeft() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const Language* lang = Current(s);
    return lang != nullptr && lang->rightToLeft;
}

std::string Localization::Translate(std::string_view key, bool fixRightToLeft) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const Language* lang = Current(s);
    if (lang == nullptr) return {};
    // The first lookup in a language reads its file here, so Translate can throw ContentError for
    // a broken table.
    const auto& table = TableOf(s, *lang);
    const auto it = table.find(key);
    if (it == table.end()) return {};
    return fixRightToLeft && lang->rightToLeft ? FixRightToLeft(it->second) : it->second;
}

std::string Localization::FixRightToLeft(std::string_view text) {
    const auto cps = Decode(text);
    // Text that is not well-formed UTF-8 comes back byte for byte instead of being partly
    // reordered.
    if (!cps) return std::string(text);
    std::string out;
    std::size_t lineStart = 0;
    // Runs one step past the last character so that a final line without a newline is written too.
    // For "ab\ncd" the lines are [0, 2) and [3, 5); each is reversed by itself, and their order
    // from top to bottom stays.
    for (std::size_t i = 0; i <= cps->size(); ++i) {
        if (i == cps->size() || (*cps)[i] == '\n') {
            out += FixLine(*cps, lineStart, i);
            if (i < cps->size()) out += '\n';
            lineStart = i + 1;
        }
    }
    return out;
}

Localization::Index Localization::ParseIndex(std::string_view text, std::string_view fileLabel) {
    const auto doc = Resources::ParseJson(text, fileLabel);
    const json::JsonPlace root{std::string(fileLabel)};
    const auto& list = json::RequireArray(doc, "languages", root);
    Index index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto place = root / "languages" / i;
        LanguageEntry lang;
        lang.name = json::Require<std::string>(list[i], "name", place);
        // An entry without a file uses its language name as the file name.
        lang.file = json::Optional<std::string>(list[i], "file", lang.name, place);
        lang.rightToLeft = json::Optional<bool>(list[i], "rightToLeft", false, place);
        if (lang.name.empty()) json::Fail(place / "name", "empty language name");
        for (const auto& other : index.languages) {
            if (other.name == lang.name)
                json::Fail(place / "name", "language \"" + lang.name + "\" listed twice");
        }
        // Validates the file name now so a bad entry is reported with its place.
        try {
            Resources::ResolvePath("localization/" + lang.file);
        } catch (const ContentError& e) {
            json::Fail(place / "file", e.what());
        }
        index.languages.push_back(std::move(lang));
    }
    const auto& languages = index.languages;
    // Without a "default" field the first listed language is taken. An empty list is accepted and
    // leaves nothing to check the default against.
    std::string def =
        json::Optional<std::string>(doc, "default", languages.empty() ? "" : languages[0].name, root);
    if (!languages.empty() &&
        std::none_of(languages.begin(), languages.end(), [&](const LanguageEntry& l) { return l.name == def; })) {
        json::Fail(root / "default", "\"" + def + "\" is not one of the languages");
    }
    index.defaultLanguage = std::move(def);
    return index;
}

Localization::Table Localization::ParseTable(std::string_view text, std::string_view fileLabel) {
    const auto doc = Resources::ParseJson(text, fileLabel);
    const json::JsonPlace root{std::string(fileLabel)};
    json::ExpectObject(doc, root);
    Table table;
    // One value that is not a string rejects the whole table, with the key added to the reported
    // place.
    for (const auto& [key, value] : doc.items()) table.emplace(key, json::As<std::string>(value, root / key));
    return table;
}

// Clears everything first, then loads the index and the current table at once so that bad files
// are reported here. The current language is chosen afresh from the stored preference.
void Localization::Reload() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.indexLoaded = false;
    s.languages.clear();
    s.defaultLanguage.clear();
    s.current.reset();
    s.tables.clear();
    LoadIndex(s);
    if (const Language* lang = Current(s)) TableOf(s, *lang);
}

}  // namespace engine
