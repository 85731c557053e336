/*
 * Turns key names into Key values and back. key_from_name tries a fixed table first, then name
 * patterns whose last characters give a position in a run of the enum: digits, letters or F keys.
 * key_name is a plain index into kKeyNames. Both directions depend on the order of the Key enum,
 * so a key added or moved there has to be matched here.
 */
#include "framework/ui-core/key.h"

#include <array>
#include <cctype>

namespace nimbo::ui {

namespace {

struct Named {
    std::string_view name;
    Key key;
};

// Key values first, then the physical-key names that differ from them.
constexpr std::array kNamed = {
    Named{"ArrowDown", Key::ArrowDown}, Named{"ArrowLeft", Key::ArrowLeft},
    Named{"ArrowRight", Key::ArrowRight}, Named{"ArrowUp", Key::ArrowUp},
    Named{"Escape", Key::Escape}, Named{"Tab", Key::Tab}, Named{"Backspace", Key::Backspace},
    Named{"Enter", Key::Enter}, Named{"NumpadEnter", Key::Enter}, Named{"Space", Key::Space},
    Named{" ", Key::Space}, Named{"Insert", Key::Insert}, Named{"Delete", Key::Delete},
    Named{"Home", Key::Home}, Named{"End", Key::End}, Named{"PageUp", Key::PageUp},
    Named{"PageDown", Key::PageDown}, Named{"Minus", Key::Minus}, Named{"-", Key::Minus},
    Named{"NumpadSubtract", Key::Minus}, Named{"Plus", Key::Plus}, Named{"+", Key::Plus},
    Named{"NumpadAdd", Key::Plus}, Named{"Equals", Key::Equals}, Named{"Equal", Key::Equals},
    Named{"=", Key::Equals}, Named{"Comma", Key::Comma}, Named{",", Key::Comma},
    Named{"Period", Key::Period}, Named{".", Key::Period}, Named{"Slash", Key::Slash},
    Named{"/", Key::Slash}, Named{"Backslash", Key::Backslash}, Named{"\\", Key::Backslash},
    Named{"Semicolon", Key::Semicolon}, Named{";", Key::Semicolon}, Named{"Quote", Key::Quote},
    Named{"'", Key::Quote}, Named{"Backquote", Key::Backquote}, Named{"`", Key::Backquote},
    Named{"BracketLeft", Key::OpenBracket}, Named{"[", Key::OpenBracket},
    Named{"BracketRight", Key::CloseBracket}, Named{"]", Key::CloseBracket},
};

// Indexed by enum value, so the order must be that of Key. A forgotten entry still compiles: the
// names after it shift by one and the last becomes empty.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "Escape", "Tab", "Backspace", "Enter",
    "Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Minus", "Plus", "Equals",
    "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote", "Backquote", "OpenBracket",
    "CloseBracket", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20",
};

// Valid only inside a run of consecutive enumerators: offset(Key::A, 2) is Key::C.
Key offset(Key first, int n) { return static_cast<Key>(static_cast<int>(first) + n); }

std::optional<Key> single_char_key(char c) {
    if (c >= '0' && c <= '9') return offset(Key::Num0, c - '0');
    // Without the cast a negative char, such as a byte of a UTF-8 sequence, would be undefined
    // behaviour in toupper.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 'A' && upper <= 'Z') return offset(Key::A, upper - 'A');
    return std::nullopt;
}

}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
    for (const Named& n : kNamed)
        if (n.name == name) return n.key;
    // The table has already matched punctuation and the space, so only digits and letters are left
    // to recognise.
    if (name.size() == 1) return single_char_key(name[0]);
    if (name.size() == 4 && name.starts_with("Key")) return single_char_key(name[3]);
    if (name.size() == 6 && name.starts_with("Digit") && name[5] >= '0' && name[5] <= '9')
        return offset(Key::Num0, name[5] - '0');
    if (name.size() == 7 && name.starts_with("Numpad") && name[6] >= '0' && name[6] <= '9')
        return offset(Key::Num0, name[6] - '0');
    // "F12" gives n = 12, so offset 11 from F1; "F0" and "F21" end as nullopt. The length limit
    // keeps n below 100, and a lone "F" was already taken as the letter.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 20) return offset(Key::F1, n - 1);
    }
    return std::nullopt;
}

// There is no range check, so key must be one of the enumerators. The view refers to a string
// literal and stays valid.
std::string_view key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

}  // namespace nimbo::ui
