// Names of one macro (of the kit or of a sound) and of what a MIDI-learn binds: a macro, a snap
// slot or the zero controller, of the kit or of a sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/patch.h"

namespace korvel {

struct MacroRef {
    enum class Owner : std::uint8_t { Global, Sound };
    Owner owner = Owner::Global;
    std::size_t sound = 0;  // read only for Owner::Sound
    std::size_t index = 0;  // 0..15 for the kit, 0..7 for a sound

    static constexpr MacroRef global(std::size_t index) { return {Owner::Global, 0, index}; }
    static constexpr MacroRef of_sound(std::size_t sound, std::size_t index) { return {Owner::Sound, sound, index}; }
    constexpr bool operator==(const MacroRef& o) const {
        return owner == o.owner && index == o.index && (owner == Owner::Global || sound == o.sound);
    }
};

// The kit, or one sound.
struct MacroScope {
    bool kit = true;
    std::size_t sound = 0;  // read only when not the kit

    static constexpr MacroScope of_kit() { return {true, 0}; }
    static constexpr MacroScope of_sound(std::size_t sound) { return {false, sound}; }
    constexpr bool operator==(const MacroScope& o) const { return kit == o.kit && (kit || sound == o.sound); }
};

struct MacroLearnTarget {
    enum class Kind : std::uint8_t { Macro, Snap, Zero };
    Kind kind = Kind::Macro;
    MacroRef macro;         // Kind::Macro
    std::size_t snap = 0;   // Kind::Snap, 0..3
    MacroScope scope;       // Kind::Snap and Kind::Zero

    static constexpr MacroLearnTarget of_macro(MacroRef macro) { return {Kind::Macro, macro, 0, {}}; }
    static constexpr MacroLearnTarget of_snap(std::size_t snap, MacroScope scope) { return {Kind::Snap, {}, snap, scope}; }
    static constexpr MacroLearnTarget of_zero(MacroScope scope) { return {Kind::Zero, {}, 0, scope}; }
    constexpr bool operator==(const MacroLearnTarget& o) const {
        if (kind != o.kind) return false;
        switch (kind) {
            case Kind::Macro: return macro == o.macro;
            case Kind::Snap: return snap == o.snap && scope == o.scope;
            case Kind::Zero: return scope == o.scope;
        }
        return false;
    }
};

// The macro a reference names, or none when it is out of range. Any thread.
Macro* find_macro(Patch& kit, const MacroRef& macro);
const Macro* find_macro(const Patch& kit, const MacroRef& macro);
// "Macro G01" or "Macro A1": the name a macro falls back to.
std::string macro_default_name(const MacroRef& macro);
// The macro's trimmed name, or its default name; the default name alone out of range.
std::string macro_shown_name(const Patch& kit, const MacroRef& macro);

}  // namespace korvel
