// The keys the UI understands, independent of keyboard layout, and their lookup by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbo::ui {

enum class Key : std::uint8_t {
    ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
    Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
    Minus, Plus, Equals, Comma, Period, Slash, Backslash, Semicolon, Quote, Backquote,
    OpenBracket, CloseBracket,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
};

inline constexpr int kKeyCount = static_cast<int>(Key::F20) + 1;

// Finds a key by a key value ("ArrowDown", "Enter", "a", "1", ",") or by the name of a physical
// key ("KeyA", "Digit1", "Comma", "Backquote"). Letters match in either case. Any thread.
std::optional<Key> key_from_name(std::string_view name);

// The key's own name ("ArrowDown", "A", "0", "Comma"). Any thread.
std::string_view key_name(Key key);

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    // The platform's command key: Ctrl everywhere but on a Mac.
    bool command = false;
    bool operator==(const Modifiers&) const = default;

    // True when `this` (what is held) satisfies a shortcut asking for `wanted`: Alt and Shift
    // must be equal, and Ctrl and command are one key here, so either asked for means it is held.
    bool matches_exactly(const Modifiers& wanted) const {
        if (alt != wanted.alt || shift != wanted.shift) return false;
        const bool want_command = wanted.command || wanted.ctrl || wanted.mac_cmd;
        return want_command == (command || ctrl || mac_cmd);
    }
    bool no_command_keys() const { return !alt && !ctrl && !command && !mac_cmd; }
};

}  // namespace nimbo::ui
