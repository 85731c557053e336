/*
 * Builds the texts and choice lists for sounds and modulation, and reads typed text back into
 * numbers. The choice functions return sources and destinations in display order, and the two name
 * functions turn their packed bytes into labels. Formatting and parsing are paired: note names and
 * signed offsets written here can be read by the parsers, which return nullopt for text that does
 * not fit. Note and offset arithmetic is done in 64 bits and checked before it is narrowed to 32.
 * Two curves, for LFO rate and glide, stand beside them.
 */
#include "core/names.h"

#include <cmath>
#include <limits>

#include "core/curves.h"
#include "framework/core/numeric.h"
#include "framework/core/text.h"

namespace korvel {

namespace utf8 = nimbo::utf8;

namespace {

// The position is the pitch class, 0 for C to 11 for B, and note_name indexes the table with it.
constexpr std::array<std::string_view, 12> kPitchClassNames = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
};

// The sign "±" that the offset texts show for 0 and that users type back.
constexpr std::string_view kPlusMinus = "\xC2\xB1";

bool fits_int32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The magnitude of v with leading zeros up to `width` digits. Taken in 64 bits so that the
// magnitude of the most negative 32-bit value prints as it is.
std::string padded(std::int64_t v, std::size_t width) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    // Width is a minimum, not a limit: with a width of 2, 5 gives "05" and 123 stays "123".
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// A sign character for each side of 0, then the magnitude with at least two digits.
std::string signed_text(std::int32_t v, std::string_view zero, char above, char below) {
    if (v == 0) return std::string(zero);
    return (v > 0 ? above : below) + padded(v, 2);
}

// A signed 32-bit decimal integer: an optional "+" or "-" and at least one digit, nothing else.
std::optional<std::int32_t> parse_int32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Catches both empty text and a lone sign.
    if (text.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The limit is tested after each digit, so the magnitude is at most 2147483648 before the
        // next multiplication and long input cannot overflow 64 bits.
        magnitude = magnitude * 10 + (c - '0');
        // One past the largest value still fits as a magnitude: the most negative value.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    // Rejects "2147483648" without a minus, which the limit in the loop lets through for the sake
    // of the negative case.
    if (!fits_int32(v)) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Trimmed of Unicode white space, with the ASCII letters upper-cased.
std::string trimmed_upper(std::string_view text) {
    std::string out(utf8::trim(text));
    for (char& c : out) {
        // Bytes outside a to z pass unchanged, so a multi-byte sign such as "±" survives for
        // parse_semitones to find.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Octaves are counted from C-2, and round down below note 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // C++ division rounds towards zero, so an inexact quotient of operands with opposite signs is
    // one too high: -1 / 12 gives 0 and becomes -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::vector<FmSource> fm_source_choices() {
    std::vector<FmSource> items;
    items.reserve(1 + 2 * kOscCount);
    items.push_back(FmSource::off());
    // Each oscillator appears twice in a row, once per law, after the single off entry.
    for (std::uint8_t i = 0; i < kOscCount; ++i) {
        items.push_back(FmSource::osc(i, FmLaw::Linear));
        items.push_back(FmSource::osc(i, FmLaw::Exp));
    }
    return items;
}

std::vector<ModSourceChoice> mod_source_choices() {
    constexpr std::size_t kCount = 149;
    std::vector<ModSourceChoice> items;
    items.reserve(kCount);
    auto add = [&](ModSourceKind kind, std::uint8_t index = 0, std::uint8_t cc = 0) {
        items.push_back({ModSource{kind, index}, cc});
    };
    for (auto kind : {ModSourceKind::Off, ModSourceKind::Velocity, ModSourceKind::Note, ModSourceKind::Aftertouch,
                      ModSourceKind::Poly, ModSourceKind::Mpe, ModSourceKind::PitchBend, ModSourceKind::Gate})
        add(kind);
    // These controllers come early in the list, and the loop at the end skips them so that none is
    // offered twice.
    for (std::uint8_t cc : kFavouriteCcs) add(ModSourceKind::Cc, 0, cc);
    add(ModSourceKind::Random);
    for (std::uint8_t i = 0; i < kLfoCount; ++i) add(ModSourceKind::Lfo, i);
    for (std::uint8_t i = 0; i < kEnvCount; ++i) add(ModSourceKind::Env, i);
    add(ModSourceKind::AmpEnv);
    for (std::uint8_t i = 0; i < kOscCount; ++i) add(ModSourceKind::Osc, i);
    // Controller 0 (bank select) is never offered.
    for (int cc = 3; cc <= 127; ++cc) {
        bool favourite = false;
        // The loop starts at 3, so controllers 1 and 2 appear only if they are among the
        // favourites.
        for (std::uint8_t f : kFavouriteCcs) favourite = favourite || f == cc;
        if (!favourite) add(ModSourceKind::Cc, 0, static_cast<std::uint8_t>(cc));
    }
    return items;
}

std::vector<ModDest> mod_dest_choices(int slot) {
    std::vector<ModDest> items;
    items.reserve(99 + kModSlotCount - 1);
    auto add = [&](ModDestKind kind, int index = 0, int second = 0) {
        // The index and second are narrowed to bytes, the form in which ModDest holds them. Kinds
        // that need neither keep 0.
        items.push_back(ModDest{kind, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(second)});
    };
    add(ModDestKind::Off);
    for (int i = 0; i < kOscCount; ++i) {
        add(ModDestKind::OscPitch, i);
        add(ModDestKind::OscShape, i);
    }
    for (int i = 0; i < kOscCount; ++i) {
        for (int j = 0; j < kFmSlotsPerRow; ++j) add(ModDestKind::FmAmount, i, j);
    }
    for (int i = 0; i < kOscCount; ++i) {
        // The sends of one oscillator stay together, followed by its dry level and pan, before the
        // next oscillator starts.
        for (int f = 0; f < kFilterCount; ++f) add(ModDestKind::MixerSend, i, f);
        add(ModDestKind::MixerDry, i);
        add(ModDestKind::MixerPan, i);
    }
    for (int i = 0; i < kFilterCount; ++i) {
        for (auto kind : {ModDestKind::FilterFreq, ModDestKind::FilterRes, ModDestKind::FilterDrive,
                          ModDestKind::FilterGain, ModDestKind::FilterPan})
            add(kind, i);
    }
    for (int i = 0; i < kLfoCount; ++i) {
        for (auto kind : {ModDestKind::LfoRate, ModDestKind::LfoHumanise, ModDestKind::LfoDepth}) add(kind, i);
    }
    for (int i = 0; i < kEnvCount; ++i) {
        for (auto kind : {ModDestKind::EnvAttack, ModDestKind::EnvDecay, ModDestKind::EnvSustain,
                          ModDestKind::EnvRelease})
            add(kind, i);
    }
    for (auto kind : {ModDestKind::AmpAttack, ModDestKind::AmpDecay, ModDestKind::AmpSustain,
                      ModDestKind::AmpRelease, ModDestKind::AmpLevel, ModDestKind::AmpPan})
        add(kind);
    // Normalisation clears a slot that modulates its own amount, so it is never offered.
    for (int k = 0; k < kModSlotCount; ++k) {
        // A slot number outside 0 to kModSlotCount - 1 matches nothing, so the amounts of all
        // slots are then offered.
        if (k != slot) add(ModDestKind::ModAmount, k);
    }
    return items;
}

std::string format_rounded(float x) { return std::to_string(nimbo::round_to<std::int32_t>(x)); }

// 0 gives "±00", 5 gives "+05" and -12 gives "-12".
std::string format_offset(std::int32_t v) { return signed_text(v, std::string(kPlusMinus) + "00", '+', '-'); }

// The minus sign takes the place of one digit, so short values keep three characters: 7 gives
// "007" and -7 gives "-07".
std::string format_value3(std::int32_t v) { return v < 0 ? "-" + padded(v, 2) : padded(v, 3); }

// Negative is left and positive right: -5 gives "L05" and 63 gives "R63".
std::string format_pan(std::int32_t v) { return signed_text(v, "C00", 'R', 'L'); }

std::string note_name(std::int64_t note) {
    const std::int64_t octave = floor_div(note, 12);
    // Because the octave is rounded down, this lies in 0 to 11 for negative notes too. Note 60
    // gives octave 5 and class 0, so "C3"; note -1 gives octave -1 and class 11, so "B-3".
    const std::int64_t pitch_class = note - octave * 12;
    return std::string(kPitchClassNames[static_cast<std::size_t>(pitch_class)]) + std::to_string(octave - 2);
}

// Offset 0 is note 48, "C2". The sum is made in 64 bits so that an offset near the 32-bit maximum
// cannot overflow.
std::string semitone_note_name(std::int32_t offset) { return note_name(std::int64_t{48} + offset); }

std::optional<std::int32_t> parse_note_name(std::string_view text) {
    return parse_note_name_upper(trimmed_upper(text));
}

// Expects text that is already trimmed and upper-cased, as trimmed_upper leaves it; lower-case
// letters match no prefix.
std::optional<std::int32_t> parse_note_name_upper(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    // Pitch classes count from C-2's octave, so octave 0 starts at note 24.
    struct Prefix {
        std::string_view text;
        std::int64_t value;
    };
    // The sharps must come first. "C#3" also starts with "C", and matching that would leave "#3",
    // which is no integer.
    static constexpr std::array<Prefix, 12> kPrefixes = {{
        {"C#", 25}, {"D#", 27}, {"F#", 30}, {"G#", 32}, {"A#", 34},
        {"C", 24}, {"D", 26}, {"E", 28}, {"F", 29}, {"G", 31}, {"A", 33}, {"B", 35},
    }};
    for (const Prefix& p : kPrefixes) {
        if (!text.starts_with(p.text)) continue;
        const auto octave = parse_int32(text.substr(p.text.size()));
        if (!octave) return std::nullopt;
        // The inverse of note_name: "C3" gives 3 * 12 + 24 = 60 and "C-2" gives -24 + 24 = 0.
        const std::int64_t note = std::int64_t{*octave} * 12 + p.value;
        if (!fits_int32(note)) return std::nullopt;
        return static_cast<std::int32_t>(note);
    }
    return std::nullopt;
}

std::optional<std::int32_t> parse_semitones(std::string_view text) {
    std::string upper = trimmed_upper(text);
    // Note names are tried first and cannot be confused with numbers, since they start with a
    // letter. "C2" is note 48 and so offset 0.
    if (const auto note = parse_note_name_upper(upper)) {
        const std::int64_t offset = std::int64_t{*note} - 48;
        if (!fits_int32(offset)) return std::nullopt;
        return static_cast<std::int32_t>(offset);
    }
    // The search resumes at the same position because the erase moves the following text there.
    // "±00" becomes "00" and reads as 0.
    for (std::size_t at = upper.find(kPlusMinus); at != std::string::npos; at = upper.find(kPlusMinus, at))
        upper.erase(at, kPlusMinus.size());
    return parse_int32(upper);
}

std::string file_slug(std::string_view name) {
    std::string slug;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char c = name[pos];
        const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (ascii_letter || digit) {
            slug += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            ++pos;
            continue;
        }
        // Any other character counts once, whatever its length; a stray byte counts alone.
        if (!utf8::decode(name, pos)) ++pos;
        // A hyphen is added only after a letter or digit, so runs collapse and none leads: " Kick
        // 01!" becomes "kick-01-" here, and the last hyphen is dropped after the loop.
        if (!slug.empty() && slug.back() != '-') slug += '-';
    }
    if (!slug.empty() && slug.back() == '-') slug.pop_back();
    // A name without any ASCII letter or digit leaves nothing, so a fixed word keeps the file name
    // from starting at its suffix.
    return slug.empty() ? "sound" : slug;
}

std::string sound_file_name(std::string_view name) { return file_slug(name) + "-zvs.json"; }

float lfo_rate_hz(float rate) {
    // Whole rates from 0 to 127 are read from the table; fractional or out-of-range rates are
    // computed below.
    if (rate >= 0.0f && rate <= 127.0f && rate == std::floor(rate)) return rate_table()[static_cast<std::size_t>(rate)];
    const float t = nimbo::clamp_to(rate / 127.0f, 0.0f, 1.0f);
    // An exponential sweep from 0.05 Hz at rate 0 to 50 Hz at 127; 63.5 gives about 1.58 Hz. Rates
    // beyond either end are held there by the clamp.
    return 0.05f * std::pow(1000.0f, t);
}

float glide_curve(float t, float a, float b) {
    const float u = nimbo::clamp_to(t, 0.0f, 1.0f);
    // Starts exactly at a, moves fast and then slows, and at t = 1 has covered 95% of the way:
    // from 0 to 100 it reads about 77.6 at t = 0.5 and 95 at t = 1.
    return a + (b - a) * (1.0f - std::pow(0.05f, u));
}

std::string ModDest::name(std::uint32_t word) {
    // The word holds the kind in its lowest byte, then the index, then the second index. Both
    // count from 0 and are shown from 1, so an FM amount with bytes 0 and 1 reads "FM O1/2 Amp".
    const int a = static_cast<int>((word >> 8) & 0xFF) + 1;
    const int b = static_cast<int>((word >> 16) & 0xFF) + 1;
    switch (static_cast<ModDestKind>(word & 0xFF)) {
        case ModDestKind::Off: return "--";
        case ModDestKind::OscPitch: return std::string("OSC ") + std::to_string(a) + " Pitch";
        case ModDestKind::OscShape: return std::string("OSC ") + std::to_string(a) + " Shape";
        case ModDestKind::FmAmount: return std::string("FM O") + std::to_string(a) + "/" + std::to_string(b) + " Amp";
        case ModDestKind::MixerSend: return std::string("MIX O") + std::to_string(a) + " \u2192 F" + std::to_string(b);
        case ModDestKind::MixerDry: return std::string("MIX O") + std::to_string(a) + " Dry";
        case ModDestKind::MixerPan: return std::string("MIX O") + std::to_string(a) + " Pan";
        case ModDestKind::FilterFreq: return std::string("FLT ") + std::to_string(a) + " Freq";
        case ModDestKind::FilterRes: return std::string("FLT ") + std::to_string(a) + " Res";
        case ModDestKind::FilterDrive: return std::string("FLT ") + std::to_string(a) + " Drive";
        case ModDestKind::FilterGain: return std::string("FLT ") + std::to_string(a) + " Gain";
        case ModDestKind::FilterPan: return std::string("FLT ") + std::to_string(a) + " Pan";
        case ModDestKind::LfoRate: return std::string("LFO ") + std::to_string(a) + " Rate";
        case ModDestKind::LfoHumanise: return std::string("LFO ") + std::to_string(a) + " Hum";
        case ModDestKind::LfoDepth: return std::string("LFO ") + std::to_string(a) + " Depth";
        case ModDestKind::EnvAttack: return std::string("ENV ") + std::to_string(a) + " Attack";
        case ModDestKind::EnvDecay: return std::string("ENV ") + std::to_string(a) + " Decay";
        case ModDestKind::EnvSustain: return std::string("ENV ") + std::to_string(a) + " Sustain";
        case ModDestKind::EnvRelease: return std::string("ENV ") + std::to_string(a) + " Release";
        case ModDestKind::AmpAttack: return "AMP Attack";
        case ModDestKind::AmpDecay: return "AMP Decay";
        case ModDestKind::AmpSustain: return "AMP Sustain";
        case ModDestKind::AmpRelease: return "AMP Release";
        case ModDestKind::AmpLevel: return "AMP Level";
        case ModDestKind::AmpPan: return "AMP Pan";
        case ModDestKind::ModAmount: return std::string("MOD ") + std::to_string(a) + " Amt";
    }
    // Reached by a kind byte that matches no enumerator, which then reads the same as Off.
    return "--";
}

std::string ModSource::name(std::uint8_t kind, std::uint8_t index, std::uint8_t cc) {
    // Added as an int, so index 255 shows as 256 and does not wrap to 0.
    const int i = index + 1;
    switch (static_cast<ModSourceKind>(kind)) {
        case ModSourceKind::Off: return "--";
        case ModSourceKind::Velocity: return "Vel";
        case ModSourceKind::Note: return "Note";
        case ModSourceKind::Aftertouch: return "A.Touch";
        case ModSourceKind::Poly: return "Poly";
        case ModSourceKind::Mpe: return "MPE";
        case ModSourceKind::PitchBend: return "Bend";
        case ModSourceKind::Gate: return "Gate";
        case ModSourceKind::Cc:
            // The controller number matters for this kind alone. Numbers without a name of their
            // own get at least two digits, as in "CC 05".
            switch (cc) {
                case 1: return "Modwheel";
                case 2: return "Breath";
                case 4: return "Foot";
                case 7: return "Volume";
                case 10: return "Pan";
                case 11: return "Expr";
                case 64: return "Sustain";
                default: return std::string("CC ") + padded(cc, 2);
            }
        case ModSourceKind::Random: return "Random";
        case ModSourceKind::Lfo: return std::string("LFO ") + std::to_string(i);
        case ModSourceKind::Env: return std::string("ENV ") + std::to_string(i);
        case ModSourceKind::AmpEnv: return "ENV Amp";
        case ModSourceKind::Osc: return std::string("OSC ") + std::to_string(i);
        case ModSourceKind::Global: return std::string("Macro G") + padded(i, 2);
        case ModSourceKind::Sound: return std::string("Macro ") + std::to_string(i);
    }
    return "--";
}

}  // namespace korvel
