// Translation by key with FriBidi reordering and the once-per-key missing log.
#include "ui/base/LocalizeAdapter.hpp"

#include <mutex>
#include <set>
#include <vector>

#include <fribidi.h>

#include "engine/platform/Localization.hpp"
#include "engine/platform/Log.hpp"

namespace baseLogic {

namespace {

// Turns a key into text ready to draw. GetText() asks for the translation, falls back to the key
// itself, and sends right-to-left text through Visual(), which reorders it line by line with
// FriBidi. The set of missing keys is shared by all callers and guarded by this mutex.
std::mutex missingMutex;
std::set<std::string, std::less<>> missing;

std::string VisualLine(std::string_view line) {
    if (line.empty()) return {};
    std::vector<FriBidiChar> logical(line.size() + 1);
    const FriBidiStrIndex n = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, line.data(),
                                                         static_cast<FriBidiStrIndex>(line.size()), logical.data());
    std::vector<FriBidiChar> visual(static_cast<std::size_t>(n) + 1);
    // The paragraph runs right to left while digits keep their order: with capitals standing for
    // right-to-left letters, "ABC 12" becomes "12 CBA".
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (!fribidi_log2vis(logical.data(), n, &base, visual.data(), nullptr, nullptr, nullptr))
        return std::string(line);
    // A code point takes at most four bytes in UTF-8; the extra byte is for the terminator.
    std::string out(static_cast<std::size_t>(n) * 4 + 1, '\0');
    const FriBidiStrIndex bytes =
        fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, visual.data(), n, out.data());
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

}  // namespace

std::string LocalizeAdapter::Visual(std::string_view logical) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto nl = logical.find('\n', start);
        // Each line is reordered alone so that lines keep their sequence; a final newline
        // survives, followed by an empty piece.
        out += VisualLine(logical.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        out += '\n';
        start = nl + 1;
    }
    return out;
}

std::string LocalizeAdapter::GetText(std::string_view key) {
    std::string text = engine::Localization::Translate(key, false);
    if (text.empty()) {
        std::lock_guard lock(missingMutex);
        // The set holds keys without their language, so a key missing in two languages is logged
        // once until ResetMissing(). The lock is held while logging.
        if (missing.insert(std::string(key)).second)
            engine::Debug::LogWarning("Localization: no text for \"" + std::string(key) + "\" in " +
                                      engine::Localization::currentLanguage());
        return std::string(key);
    }
    return engine::Localization::isRightToLeft() ? Visual(text) : text;
}

void LocalizeAdapter::ResetMissing() {
    std::lock_guard lock(missingMutex);
    missing.clear();
}

}  // namespace baseLogic
