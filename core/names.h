// Text for the kit: the choice lists of the sound page's menus, the editor's value texts, MIDI
// note names and their parsers, sound file names, and the curves of the LFO preview.
// Pure functions without shared state: any thread may call them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/patch.h"

namespace korvel {

// Offered first in the modulation source menu: mod wheel, breath, foot, volume, pan,
// expression and sustain.
inline constexpr std::array<std::uint8_t, 7> kFavouriteCcs = {1, 2, 4, 7, 10, 11, 64};

// A modulation source menu item. `cc` is the controller the slot takes when the item is chosen;
// it is 0 for every kind but Cc.
struct ModSourceChoice {
    ModSource source;
    std::uint8_t cc = 0;

    bool operator==(const ModSourceChoice&) const = default;
};

// ---- Choice lists, each built anew on every call.

// Off, then each oscillator with the Linear and the Exp law. The host's FM source parameter is
// an index into this list.
std::vector<FmSource> fm_source_choices();
// The 149 modulation sources of the slot menu. The macro sources are offered elsewhere.
std::vector<ModSourceChoice> mod_source_choices();
// The 130 destinations offered to modulation slot `slot`: 99 fixed ones, then the amount of each
// other slot. A slot is never offered its own amount.
std::vector<ModDest> mod_dest_choices(int slot);

// ---- Value texts.

// x rounded half away from zero; NaN gives "0" and values past the 32-bit range its end.
std::string format_rounded(float x);
// "±00" for 0, else a sign and at least two digits: "+05", "-12", "+100".
std::string format_offset(std::int32_t v);
// At least three digits, or "-" and at least two below 0: "007", "-07".
std::string format_value3(std::int32_t v);
// "C00" for the centre, else "L" or "R" and at least two digits: "L63".
std::string format_pan(std::int32_t v);

// ---- Note names. Note 60 is C3 and note 0 is C-2; octaves round down below note 0.

// The pitch class and octave of a note: 60 gives "C3", -1 gives "B-3".
std::string note_name(std::int64_t note);
// The name of note 48 + offset: 0 gives "C2", -49 gives "B-3".
std::string semitone_note_name(std::int32_t offset);
// A typed note name, trimmed and upper-cased first: " c#3 " gives 61. Nothing when the text is
// not a note name. The result may lie outside 0..127 ("C9" is 132); the caller decides.
std::optional<std::int32_t> parse_note_name(std::string_view text);
// A note name already upper-cased: a letter C to B, an optional "#" (no flats) and a signed
// decimal octave. Nothing when the note does not fit 32 bits.
std::optional<std::int32_t> parse_note_name_upper(std::string_view text);
// A typed semitone offset: a note name gives its note minus 48 ("C3" is 12), else a signed
// integer, with any "±" ignored ("±0" is 0).
std::optional<std::int32_t> parse_semitones(std::string_view text);

// ---- Files.

// A lower-case file-name stem: ASCII letters lowered, digits kept, each run of anything else one
// "-", none at either end; "sound" when nothing is left. "Kick (Hard)!" gives "kick-hard".
std::string file_slug(std::string_view name);
// The file a sound is saved under: "snare-2-zvs.json" for "Snare 2".
std::string sound_file_name(std::string_view name);

// ---- Curves of the LFO preview.

// The rate in Hz of an LFO rate value: 0.05 * 1000^(rate / 127), 0.05 Hz to 50 Hz. Whole values
// read the engine's own rate table, so the preview and the engine agree exactly.
float lfo_rate_hz(float rate);
// The random glide of the "Sg" shape: from a towards b as t goes from 0 to 1.
float glide_curve(float t, float a, float b);

}  // namespace korvel
