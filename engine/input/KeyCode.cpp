// Key binding names of every key code.
#include "engine/input/KeyCode.hpp"

#include <array>
#include <string>

namespace engine {
namespace {

// Indexed by KeyCode; single-character keys are built below.
const std::array<std::string, kKeyCodeCount>& Names() {
    // The lambda runs once, as the initializer of a function-local static, which C++ makes
    // thread-safe. Later calls return the same array, so the views handed out by KeyName point at
    // strings that are not rebuilt.
    static const std::array<std::string, kKeyCodeCount> names = [] {
        std::array<std::string, kKeyCodeCount> n{};
        // A code without a set() call keeps an empty string, and ParseKeyName("") would then match
        // it, so a new KeyCode needs a name here.
        auto set = [&n](KeyCode k, std::string s) { n[static_cast<std::size_t>(k)] = std::move(s); };
        set(KeyCode::None, "none");
        set(KeyCode::Backspace, "backspace");
        set(KeyCode::Tab, "tab");
        set(KeyCode::Return, "return");
        set(KeyCode::Escape, "escape");
        set(KeyCode::Space, "space");
        set(KeyCode::Delete, "delete");
        set(KeyCode::Insert, "insert");
        set(KeyCode::Home, "home");
        set(KeyCode::End, "end");
        set(KeyCode::PageUp, "page up");
        set(KeyCode::PageDown, "page down");
        set(KeyCode::UpArrow, "up");
        set(KeyCode::DownArrow, "down");
        set(KeyCode::RightArrow, "right");
        set(KeyCode::LeftArrow, "left");
        // Relies on Alpha0-9 and Keypad0-9 being consecutive in the enum. The brackets keep the
        // two apart: i = 3 gives "3" and "[3]".
        for (int i = 0; i < 10; ++i) {
            set(static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i), std::to_string(i));
            set(static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + i), "[" + std::to_string(i) + "]");
        }
        // Needs A to Z consecutive and in order in the enum; i = 2 names C as "c".
        for (int i = 0; i < 26; ++i)
            set(static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i),
                std::string(1, static_cast<char>('a' + i)));
        for (int i = 0; i < 12; ++i)
            set(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i), "f" + std::to_string(i + 1));
        set(KeyCode::KeypadEnter, "enter");
        set(KeyCode::KeypadPlus, "[+]");
        set(KeyCode::KeypadMinus, "[-]");
        set(KeyCode::LeftShift, "left shift");
        set(KeyCode::RightShift, "right shift");
        set(KeyCode::LeftControl, "left ctrl");
        set(KeyCode::RightControl, "right ctrl");
        set(KeyCode::LeftAlt, "left alt");
        set(KeyCode::RightAlt, "right alt");
        set(KeyCode::BackQuote, "`");
        set(KeyCode::Minus, "-");
        set(KeyCode::Equals, "=");
        set(KeyCode::LeftBracket, "[");
        set(KeyCode::RightBracket, "]");
        set(KeyCode::Semicolon, ";");
        set(KeyCode::Quote, "'");
        set(KeyCode::Comma, ",");
        set(KeyCode::Period, ".");
        set(KeyCode::Slash, "/");
        set(KeyCode::Backslash, "\\");
        // The bound must match MouseButtonKey: it returns None for 5, so one more pass would
        // overwrite "none" with "mouse 5".
        for (int i = 0; i < 5; ++i) set(MouseButtonKey(i), "mouse " + std::to_string(i));
        return n;
    }();
    return names;
}

}  // namespace

// The range check covers Count and values cast from larger integers, which would index past the
// table.
std::string_view KeyName(KeyCode key) {
    auto i = static_cast<std::size_t>(key);
    return i < kKeyCodeCount ? std::string_view(Names()[i]) : std::string_view("none");
}

// Scans linearly for an exact, case-sensitive match, so "Space" is not found. "none" succeeds with
// KeyCode::None, which callers must tell apart from nullopt.
std::optional<KeyCode> ParseKeyName(std::string_view name) {
    const auto& names = Names();
    for (std::size_t i = 0; i < kKeyCodeCount; ++i)
        if (names[i] == name) return static_cast<KeyCode>(i);
    return std::nullopt;
}

}  // namespace engine
