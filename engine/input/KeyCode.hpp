// Physical keys and mouse buttons as the game names them, independent of the window
// library. The window module translates its own key symbols into these; tests feed them
// straight into Input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

enum class KeyCode : std::uint16_t {
    None = 0,
    Backspace,
    Tab,
    Return,
    Escape,
    Space,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    UpArrow,
    DownArrow,
    RightArrow,
    LeftArrow,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadEnter,
    KeypadPlus,
    KeypadMinus,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    BackQuote,
    Minus,
    Equals,
    LeftBracket,
    RightBracket,
    Semicolon,
    Quote,
    Comma,
    Period,
    Slash,
    Backslash,
    Mouse0,
    Mouse1,
    Mouse2,
    Mouse3,
    Mouse4,  // left, right, middle, back, forward
    Count
};

constexpr std::size_t kKeyCodeCount = static_cast<std::size_t>(KeyCode::Count);

// Mouse button 0-4 as a key; KeyCode::None for any other number.
constexpr KeyCode MouseButtonKey(int button) {
    return button >= 0 && button <= 4 ? static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button)
                                      : KeyCode::None;
}

// Lower-case names as key bindings write them ("a", "space", "left ctrl", "mouse 0").
std::string_view KeyName(KeyCode key);
std::optional<KeyCode> ParseKeyName(std::string_view name);

}  // namespace engine
