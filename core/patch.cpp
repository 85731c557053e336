/*
 * Brings a patch into range in place and manages the default names of its macros. Patch::normalize
 * takes the sounds first, naming their macros before checking them, then the global macros, snaps,
 * mixer and tempo. Amounts out of range move to the nearest limit, while learned controllers, FM
 * sources and filter chains are switched off instead, since the nearest valid number would select
 * something else.
 */
#include "core/patch.h"

#include <string>

#include "framework/core/numeric.h"
#include "framework/core/text.h"

namespace korvel {

using nimbo::clamp_to;
namespace utf8 = nimbo::utf8;

namespace {

// A name that is not valid UTF-8 counts as empty text.
std::string_view trimmed_text(const ShortName& name) { return utf8::trim(name.as_str()); }

void clamp_adsr(Adsr& a) {
    a.attack = clamp_to(a.attack, 0, 127);
    a.decay = clamp_to(a.decay, 0, 127);
    a.sustain = clamp_to(a.sustain, 0, 127);
    a.release = clamp_to(a.release, 0, 127);
}

// Learned controllers are 1..127; 0 and anything above mean none.
void clear_bad_cc(std::optional<std::uint8_t>& cc) {
    if (cc && (*cc == 0 || *cc > 127)) cc.reset();
}

// A snap that is not set stays unset; only stored values are clamped.
template <std::size_t N, std::size_t Count>
void clamp_snaps(std::array<std::optional<MacroSnap<N>>, Count>& snaps) {
    for (auto& snap : snaps) {
        if (!snap) continue;
        for (auto& v : *snap) v = clamp_to(v, 0, 127);
    }
}

template <std::size_t Count>
void clear_bad_ccs(std::array<std::optional<std::uint8_t>, Count>& ccs) {
    for (auto& cc : ccs) clear_bad_cc(cc);
}

// 0 gives A and 24 gives Y; any other slot, negative ones included, gives Z.
char slot_letter(int slot) { return slot >= 0 && slot <= 24 ? static_cast<char>('A' + slot) : 'Z'; }

}  // namespace

// Slot 1 and index 2 give "Macro B3". clear_default_macro_names compares with this exact text, so
// names filled in under another form would stay.
std::string sound_macro_default_name(int slot, int index) {
    return std::string("Macro ") + slot_letter(slot) + std::to_string(index + 1);
}

// Index 2 gives "Macro G03" and index 11 gives "Macro G12".
std::string global_macro_default_name(int index) {
    const int n = index + 1;
    return std::string("Macro G") + (n < 10 ? "0" : "") + std::to_string(n);
}

// The result is a view into this macro's name or into the fallback, not a copy, so it must not
// outlive the text it came from.
std::string_view Macro::label_or(std::string_view fallback) const {
    const std::string_view text = trimmed_text(name);
    return text.empty() ? fallback : text;
}

void Macro::normalize(Macro& macro) {
    macro.value = clamp_to(macro.value, 0, 127);
    clear_bad_cc(macro.cc);
    // Invalid bytes count as empty text and are left alone.
    const std::string_view text = macro.name.as_str();
    // The limit counts characters, not bytes, so a name is not shortened merely for using
    // multi-byte characters.
    if (utf8::count_chars(text) > ShortName::kTextLimit) macro.name = ShortName::from_text(text);
}

void Sound::normalize(Sound& s) {
    // The flag turns Chan into Poly but leaves another pressure setting alone. Clearing it
    // afterwards keeps the next pass from undoing a later choice of Chan.
    if (s.poly_aftertouch && s.pressure == Pressure::Chan) s.pressure = Pressure::Poly;
    s.poly_aftertouch = false;

    if (s.note > 127) s.note = 127;
    s.voices = clamp_to<std::uint8_t>(s.voices, 1, 8);
    s.level = clamp_to(s.level, 0, 127);
    s.vel_level = clamp_to(s.vel_level, 0, 127);
    s.pan = clamp_to(s.pan, -63, 63);
    s.instability = clamp_to(s.instability, 0, 127);
    clamp_adsr(s.amp);

    for (auto& o : s.osc) {
        o.semitones = clamp_to(o.semitones, -60, 60);
        o.cents = clamp_to(o.cents, -100, 100);
        o.shape = clamp_to(o.shape, 0, 127);
    }
    for (auto& row : s.fm) {
        for (auto& slot : row.slots) {
            slot.amount = clamp_to(slot.amount, 0, 127);
            if (!slot.source.is_off() && slot.source.index > 3) slot.source = FmSource::off();
        }
    }
    for (auto& m : s.mix) {
        for (auto& send : m.send) send = clamp_to(send, 0, 127);
        m.dry = clamp_to(m.dry, 0, 127);
        m.pan = clamp_to(m.pan, -63, 63);
    }
    for (auto& f : s.filters) {
        // A NaN frequency would make the kit unwritable as JSON: it takes the default instead.
        f.freq_hz = f.freq_hz != f.freq_hz ? 18400.0f : clamp_to(f.freq_hz, 20.0f, 20000.0f);
        f.res = clamp_to(f.res, 0, 127);
        f.drive = clamp_to(f.drive, 0, 127);
        f.gain = clamp_to(f.gain, 0, 127);
        f.pan = clamp_to(f.pan, -63, 63);
        if (f.chain && *f.chain > 3) f.chain.reset();
    }
    for (auto& l : s.lfo) {
        l.rate = clamp_to(l.rate, 0, 127);
        l.humanise = clamp_to(l.humanise, 0, 127);
    }
    for (auto& e : s.env) clamp_adsr(e);

    for (int i = 0; i < kModSlotCount; ++i) {
        ModSlot& m = s.mods[i];
        if (m.cc > 127) m.cc = 127;
        m.amount = clamp_to(m.amount, -127, 127);
        if (m.wire > 32) m.wire = 32;
        // A slot may not modulate its own amount.
        if (m.dest.kind == ModDestKind::ModAmount && m.dest.index == i) {
            // Slot 2 aimed at amount 2 is reset this way and keeps its source; aimed at amount 3
            // it is left alone.
            m.dest = ModDest{};
            m.amount = 0;
        }
    }
    for (auto& macro : s.macros) Macro::normalize(macro);
    clamp_snaps(s.macro_snaps);
    clear_bad_ccs(s.macro_snap_cc);
    clear_bad_cc(s.macro_zero_cc);
}

// A name that is blank or not valid UTF-8 reads as empty and is replaced; other names stay
// untouched.
void Sound::name_macros(Sound& s, int slot) {
    for (int j = 0; j < kSoundMacroCount; ++j) {
        if (trimmed_text(s.macros[j].name).empty())
            s.macros[j].name = ShortName::from_text(sound_macro_default_name(slot, j));
    }
}

// The slot must be the one the names were made for: "Macro A1" is cleared in slot 0 but kept as a
// chosen name in slot 1.
void Sound::clear_default_macro_names(Sound& s, int slot) {
    for (int j = 0; j < kSoundMacroCount; ++j) {
        const std::string_view name = trimmed_text(s.macros[j].name);
        if (name.empty() || name == sound_macro_default_name(slot, j)) s.macros[j].name = ShortName::empty();
    }
}

// Slots are matched by position: a global slot of the old sound replaces the whole slot at the
// same index. Elsewhere the new sound's slots stay, global ones included.
void Sound::keep_global_mods(Sound& new_sound, const Sound& old_sound) {
    for (int j = 0; j < kModSlotCount; ++j) {
        if (old_sound.mods[j].source.kind == ModSourceKind::Global) new_sound.mods[j] = old_sound.mods[j];
    }
}

void Patch::normalize(Patch& p) {
    for (int i = 0; i < kSoundCount; ++i) {
        Sound::name_macros(p.sounds[i], i);
        Sound::normalize(p.sounds[i]);
    }
    for (int i = 0; i < kGlobalMacroCount; ++i) {
        Macro& macro = p.macros[i];
        // From index 9 on the padded and unpadded forms are the same, as in "Macro G10", so only
        // the first nine names gain a zero.
        const std::string_view text = trimmed_text(macro.name);
        // "Macro G3" is the older default name; it gets the padded form too.
        if (text.empty() || text == "Macro G" + std::to_string(i + 1))
            macro.name = ShortName::from_text(global_macro_default_name(i));
        Macro::normalize(macro);
    }
    clamp_snaps(p.macro_snaps);
    clear_bad_ccs(p.macro_snap_cc);
    clear_bad_cc(p.macro_zero_cc);
    p.mixer.master = clamp_to(p.mixer.master, 0, 127);
    p.clock_bpm = clamp_to(p.clock_bpm, 20, 300);
}

}  // namespace korvel
