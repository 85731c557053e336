/*
 * Translates between key numbers and key names, using constant tables and no changing state.
 * Platform key numbers go through one table indexed by evdev code: evdev_code_name reads it
 * directly, and scan_code_name first turns extended scan codes into evdev numbers. The resulting
 * name can then be given to key_code_from_name, which finds its KeyCode by position in kCodeNames,
 * and key_code_name goes the other way. Unknown input gives an empty name or kUnidentifiedKey,
 * never an error.
 */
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

// Indexed by evdev code; gaps are keys without a UI Events name here.
std::string_view evdev_name_table(unsigned c) {
    // Built at compile time, so a lookup is only a bounds check and an index.
    static constexpr std::array<std::string_view, 128> kNames = [] {
        // Value-initialised, so each index not assigned below stays an empty name, which callers
        // read as unknown.
        std::array<std::string_view, 128> t{};
        t[1] = "Escape";
        const char* digits[] = {"Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Digit0"};
        // The digit row starts at 2 and has 0 after 9: i = 0 puts "Digit1" at 2, and i = 9 puts
        // "Digit0" at 11.
        for (int i = 0; i < 10; ++i) t[2 + i] = digits[i];
        t[12] = "Minus"; t[13] = "Equal"; t[14] = "Backspace"; t[15] = "Tab";
        const char* row1[] = {"KeyQ", "KeyW", "KeyE", "KeyR", "KeyT", "KeyY", "KeyU", "KeyI", "KeyO", "KeyP"};
        for (int i = 0; i < 10; ++i) t[16 + i] = row1[i];
        t[26] = "BracketLeft"; t[27] = "BracketRight"; t[28] = "Enter"; t[29] = "ControlLeft";
        const char* row2[] = {"KeyA", "KeyS", "KeyD", "KeyF", "KeyG", "KeyH", "KeyJ", "KeyK", "KeyL"};
        for (int i = 0; i < 9; ++i) t[30 + i] = row2[i];
        t[39] = "Semicolon"; t[40] = "Quote"; t[41] = "Backquote"; t[42] = "ShiftLeft"; t[43] = "Backslash";
        const char* row3[] = {"KeyZ", "KeyX", "KeyC", "KeyV", "KeyB", "KeyN", "KeyM"};
        for (int i = 0; i < 7; ++i) t[44 + i] = row3[i];
        t[51] = "Comma"; t[52] = "Period"; t[53] = "Slash"; t[54] = "ShiftRight"; t[55] = "NumpadMultiply";
        t[56] = "AltLeft"; t[57] = "Space"; t[58] = "CapsLock";
        const char* fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
        for (int i = 0; i < 10; ++i) t[59 + i] = fkeys[i];
        t[69] = "NumLock"; t[70] = "ScrollLock"; t[71] = "Numpad7"; t[72] = "Numpad8"; t[73] = "Numpad9";
        t[74] = "NumpadSubtract"; t[75] = "Numpad4"; t[76] = "Numpad5"; t[77] = "Numpad6"; t[78] = "NumpadAdd";
        t[79] = "Numpad1"; t[80] = "Numpad2"; t[81] = "Numpad3"; t[82] = "Numpad0"; t[83] = "NumpadDecimal";
        t[86] = "IntlBackslash"; t[87] = "F11"; t[88] = "F12"; t[96] = "NumpadEnter"; t[97] = "ControlRight";
        t[98] = "NumpadDivide"; t[99] = "PrintScreen"; t[100] = "AltRight"; t[102] = "Home"; t[103] = "ArrowUp";
        t[104] = "PageUp"; t[105] = "ArrowLeft"; t[106] = "ArrowRight"; t[107] = "End"; t[108] = "ArrowDown";
        t[109] = "PageDown"; t[110] = "Insert"; t[111] = "Delete"; t[125] = "MetaLeft"; t[126] = "MetaRight";
        t[127] = "ContextMenu";
        return t;
    }();
    return c < kNames.size() ? kNames[c] : std::string_view();
}

// The keys whose scan codes carry the extended prefix, as evdev numbers them.
struct ExtendedScan {
    // The scan code without its prefix; the same number without the extended flag can be a
    // different key.
    unsigned scan;
    unsigned evdev;
};
// For example, scan code 0x1c is 28, the main Enter, when plain, but maps to 96, "NumpadEnter",
// when extended. The evdev numbers here must match the indexes in the table above.
constexpr std::array<ExtendedScan, 18> kExtendedScans{{
    {0x1c, 96}, {0x1d, 97}, {0x35, 98}, {0x37, 99}, {0x38, 100}, {0x47, 102}, {0x48, 103}, {0x49, 104}, {0x4b, 105},
    {0x4d, 106}, {0x4f, 107}, {0x50, 108}, {0x51, 109}, {0x52, 110}, {0x53, 111}, {0x5b, 125}, {0x5c, 126}, {0x5d, 127},
}};

}  // namespace

std::string_view evdev_code_name(unsigned evdev) { return evdev_name_table(evdev); }

std::string_view function_key_name(unsigned number) {
    static constexpr std::array<std::string_view, 20> kNames = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",
                                                                "F8",  "F9",  "F10", "F11", "F12", "F13", "F14",
                                                                "F15", "F16", "F17", "F18", "F19", "F20"};
    // Testing for 0 first matters because number - 1 would wrap round. F13 to F20 have names here
    // but no entry in kCodeNames, so key_code_from_name does not know them.
    return number >= 1 && number <= kNames.size() ? kNames[number - 1] : std::string_view();
}

std::string_view scan_code_name(unsigned scan, bool extended) {
    // Plain scan codes equal evdev numbers only in the main block. From 96 on, the table holds
    // keys that need the extended flag, so without this limit a plain 97 would come out as
    // "ControlRight".
    if (!extended) return scan < 96 ? evdev_name_table(scan) : std::string_view();
    // Extended 0x1d is found as 97 and gives "ControlRight", whereas plain 0x1d is index 29,
    // "ControlLeft". An extended code that is not listed gives an empty name.
    for (const ExtendedScan& key : kExtendedScans)
        if (key.scan == scan) return evdev_name_table(key.evdev);
    return {};
}

// A KeyCode can hold up to 255 but the table ends at 104, so larger codes give an empty name just
// as 0 does.
std::string_view key_code_name(KeyCode code) { return code < kCodeNames.size() ? kCodeNames[code] : ""; }

KeyCode key_code_from_name(std::string_view name) {
    if (name.empty()) return kUnidentifiedKey;
    // Starts at 1 because index 0 is the unidentified key's empty name. The position is the code,
    // so "KeyA" gives 1 and "Digit0" gives 27; moving an entry would change the code of a key.
    for (std::size_t i = 1; i < kCodeNames.size(); ++i)
        if (kCodeNames[i] == name) return static_cast<KeyCode>(i);
    return kUnidentifiedKey;
}

}  // namespace nimbo
