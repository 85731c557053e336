#include "framework/editor-bridge/window_shell.h"

#include <array>

namespace nimbo {

namespace {

// Index = KeyCode. Order is fixed: backends and the key tables of users rely on it.
constexpr std::array<std::string_view, 105> kCodeNames = {
    "",  // unidentified
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL",
    "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX",
    "KeyY", "KeyZ", "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7",
    "Digit8", "Digit9", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home",
    "End", "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Minus", "Equal",
    "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Backquote", "Comma", "Period",
    "Slash", "CapsLock", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",
    "AltRight", "MetaLeft", "MetaRight", "ContextMenu", "IntlBackslash", "F1", "F2", "F3", "F4", "F5",
    "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Numpad0", "Numpad1", "Numpad2", "Numpad3",
    "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadAdd", "NumpadSubtract",
    "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter", "NumLock", "PrintScreen",
    "ScrollLock",
};

}  // namespace

std::string_view key_code_name(KeyCode code) { return code < kCodeNames.size() ? kCodeNames[code] : ""; }

KeyCode key_code_from_name(std::string_view name) {
    if (name.empty()) return kUnidentifiedKey;
    for (std::size_t i = 1; i < kCodeNames.size(); ++i)
        if (kCodeNames[i] == name) return static_cast<KeyCode>(i);
    return kUnidentifiedKey;
}

}  // namespace nimbo
