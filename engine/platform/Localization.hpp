// Localisation tables per language from content: "localization/languages.json" lists
// the languages ({"default": "English", "languages": [{"name": "English", "file":
// "English", "rightToLeft": false}, ...]}) and each language file is a flat object of
// key → text. A missing key gives an empty text. The chosen language is remembered
// in the stored preferences.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Localization {
  public:
    static constexpr std::string_view kIndexName = "localization/languages";
    static constexpr std::string_view kLanguagePref = "engine.language";

    static std::vector<std::string> languages();
    static std::string currentLanguage();
    // False (nothing changes) for a language that is not offered.
    static bool SetCurrentLanguage(std::string_view language);
    static bool isRightToLeft();

    // Empty when the current language has no text for the key. With fixRightToLeft on,
    // texts of right-to-left languages come back in display order (numbers keep theirs).
    static std::string Translate(std::string_view key, bool fixRightToLeft = true);

    // Reverses a right-to-left line into left-to-right display order, keeping runs of
    // digits and Latin letters in their reading order.
    static std::string FixRightToLeft(std::string_view text);

    // Reads the tables again (tests change the content root); throws ContentError for bad tables.
    static void Reload();

    // The two kinds of file read from their text, as the loader reads them: errors are
    // ContentErrors naming `fileLabel` and the place.
    struct LanguageEntry {
        std::string name;
        std::string file;
        bool rightToLeft = false;
    };
    struct Index {
        std::vector<LanguageEntry> languages;
        std::string defaultLanguage;
    };
    using Table = std::map<std::string, std::string, std::less<>>;
    static Index ParseIndex(std::string_view text, std::string_view fileLabel);
    static Table ParseTable(std::string_view text, std::string_view fileLabel);
};

}  // namespace engine
