// The kit and everything in it: six drum sounds, the mixer, the clock and the macros, as plain
// values, with the normalisation that forces every field into its range.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/sample.h"
#include "core/short_name.h"

namespace korvel {

inline constexpr int kSoundCount = 6;
inline constexpr int kOscCount = 4;
inline constexpr int kFmSlotsPerRow = 3;
inline constexpr int kFilterCount = 4;
inline constexpr int kLfoCount = 4;
inline constexpr int kEnvCount = 4;
inline constexpr int kModSlotCount = 32;
inline constexpr int kSoundMacroCount = 8;
inline constexpr int kGlobalMacroCount = 16;
inline constexpr int kSnapshotCount = 4;

// ---- Enumerations. Each is stored in one byte; variants with indices keep them in more bytes.

enum class Wave : std::uint8_t { Sin, Sqr, Saw, Tri, White, Pink, Wav, Phy, Phx };
inline constexpr int kWaveCount = 9;

enum class FmLaw : std::uint8_t { Linear, Exp };

// "Off", or "Osc" with an oscillator index and a law. The law byte holds 2 for Off.
struct FmSource {
    static constexpr std::uint8_t kOffByte = 2;
    std::uint8_t law_byte = kOffByte;
    std::uint8_t index = 0;

    static constexpr FmSource off() { return FmSource{}; }
    static constexpr FmSource osc(std::uint8_t index, FmLaw law) {
        return FmSource{static_cast<std::uint8_t>(law), index};
    }
    constexpr bool is_off() const { return law_byte == kOffByte; }
    constexpr FmLaw law() const { return law_byte == 1 ? FmLaw::Exp : FmLaw::Linear; }

    constexpr bool operator==(const FmSource& o) const {
        return is_off() ? o.is_off() : (law_byte == o.law_byte && index == o.index);
    }
};

enum class FilterKind : std::uint8_t { Lp24, Lp12, Hp24, Hp12, Bp12, Nc12, Lpac, Lpob, Lpms, Lppg, CmbPos, CmbNeg };
inline constexpr int kFilterKindCount = 12;

enum class LfoShape : std::uint8_t { Sin, Sqr, Ramp, Saw, Tri, Sh, Sg };
inline constexpr int kLfoShapeCount = 7;

enum class Division : std::uint8_t {
    N1_16, N1_8, N1_4, N1_2, N1_1, N2_1, N4_1, N3_2, N3_4, N1_4d, N1_8d, N1_4t, N1_8t
};
inline constexpr int kDivisionCount = 13;

// "Instant", or "Division" with a note length. Stored as 255 for Instant, else the division.
struct MacroGlide {
    static constexpr std::uint8_t kInstantByte = 255;
    std::uint8_t byte = kInstantByte;

    static constexpr MacroGlide instant() { return MacroGlide{}; }
    static constexpr MacroGlide division(Division d) { return MacroGlide{static_cast<std::uint8_t>(d)}; }
    constexpr bool is_instant() const { return byte == kInstantByte; }
    // The glide's note length; only meaningful when not instant.
    constexpr Division length() const { return static_cast<Division>(byte); }

    bool operator==(const MacroGlide&) const = default;
};

enum class ModSourceKind : std::uint8_t {
    Off, Velocity, Note, Aftertouch, Poly, Mpe, PitchBend, Gate, Cc, Random,
    Lfo, Env, AmpEnv, Osc, Global, Sound
};
inline constexpr int kModSourceKindCount = 16;

// A modulation source; Lfo, Env, Osc, Global and Sound carry an index.
struct ModSource {
    ModSourceKind kind = ModSourceKind::Off;
    std::uint8_t index = 0;

    static constexpr bool has_index(ModSourceKind k) {
        return k == ModSourceKind::Lfo || k == ModSourceKind::Env || k == ModSourceKind::Osc ||
               k == ModSourceKind::Global || k == ModSourceKind::Sound;
    }
    constexpr bool operator==(const ModSource& o) const {
        return kind == o.kind && (!has_index(kind) || index == o.index);
    }

    // The short display name ("LFO 2", "Modwheel", "CC 05"); a kind byte past the last kind
    // gives "--". The cc counts for Cc only. Any thread.
    static std::string name(std::uint8_t kind, std::uint8_t index, std::uint8_t cc);
    std::string name(std::uint8_t cc) const { return name(static_cast<std::uint8_t>(kind), index, cc); }
};

enum class ModDestKind : std::uint8_t {
    Off, OscPitch, OscShape, FmAmount, MixerSend, MixerDry, MixerPan,
    FilterFreq, FilterRes, FilterDrive, FilterGain, FilterPan,
    LfoRate, LfoHumanise, LfoDepth,
    EnvAttack, EnvDecay, EnvSustain, EnvRelease,
    AmpAttack, AmpDecay, AmpSustain, AmpRelease, AmpLevel, AmpPan,
    ModAmount
};
inline constexpr int kModDestKindCount = 26;

// A modulation destination. Kinds with one index keep it in `index`; FmAmount keeps (osc, slot)
// and MixerSend (osc, filter) in `index` and `second`.
struct ModDest {
    ModDestKind kind = ModDestKind::Off;
    std::uint8_t index = 0;
    std::uint8_t second = 0;

    // How many index bytes a kind carries: 0, 1 or 2.
    static constexpr int index_count(ModDestKind k) {
        switch (k) {
            case ModDestKind::Off:
            case ModDestKind::AmpAttack:
            case ModDestKind::AmpDecay:
            case ModDestKind::AmpSustain:
            case ModDestKind::AmpRelease:
            case ModDestKind::AmpLevel:
            case ModDestKind::AmpPan:
                return 0;
            case ModDestKind::FmAmount:
            case ModDestKind::MixerSend:
                return 2;
            default:
                return 1;
        }
    }
    // Unused index bytes do not count.
    constexpr bool operator==(const ModDest& o) const {
        if (kind != o.kind) return false;
        const int n = index_count(kind);
        return (n < 1 || index == o.index) && (n < 2 || second == o.second);
    }

    // The short display name of a destination packed as kind | index << 8 | second << 16
    // ("MIX O1 → F4"); unknown kinds give "--". Any thread.
    static std::string name(std::uint32_t word);
    std::string name() const {
        return name(static_cast<std::uint32_t>(kind) | std::uint32_t{index} << 8 | std::uint32_t{second} << 16);
    }
};

enum class Pressure : std::uint8_t { Chan, Poly, Mpe };
enum class Surface : std::uint8_t { Rim, Snare, Tom, Hat, Pad };
enum class Hand : std::uint8_t { Press, Rise };
enum class Loud : std::uint8_t { Drop, Hard, Soft };
enum class LoudFrom : std::uint8_t { Hand, Chan, Poly, Mpe, Vel };

// ---- Records.

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Adsr {
    std::int32_t attack = 0, decay = 0, sustain = 0, release = 0;
    bool operator==(const Adsr&) const = default;
};

struct Osc {
    Wave wave = Wave::Sin;
    std::int32_t semitones = 0;  // -60..60, from MIDI note 48
    std::int32_t cents = 0;      // -100..100
    std::int32_t shape = 0;      // 0..127
    SampleRef sample;            // only for Wav; absent when none is attached

    // Samples compare by identity: two copies of one kit share theirs.
    bool operator==(const Osc&) const = default;
};

struct FmSlot {
    FmSource source;
    std::int32_t amount = 0;  // 0..127
    bool operator==(const FmSlot&) const = default;
};

struct FmRow {
    std::array<FmSlot, kFmSlotsPerRow> slots{};
    bool through_zero = false;
    bool operator==(const FmRow&) const = default;
};

struct OscMix {
    std::array<std::int32_t, kFilterCount> send{};  // 0..127 into each filter
    std::int32_t dry = 0;                           // 0..127 past the filters
    std::int32_t pan = 0;                           // -63..63
    bool operator==(const OscMix&) const = default;
};

struct Filter {
    FilterKind kind = FilterKind::Lp24;
    float freq_hz = 18400.0f;             // 20..20000
    std::int32_t res = 0;                 // 0..127
    std::int32_t drive = 0;               // 0..127
    std::optional<std::uint8_t> chain;    // the filter fed by this one, 0..3
    std::int32_t gain = 0;                // 0..127
    std::int32_t pan = 0;                 // -63..63
    bool operator==(const Filter&) const = default;
};

struct Lfo {
    LfoShape shape = LfoShape::Sin;
    bool sync = false;
    std::int32_t rate = 0;  // 0..127
    Division division = Division::N1_4;
    std::int32_t humanise = 0;  // 0..127
    bool reset = false;
    bool operator==(const Lfo&) const = default;
};

struct ModSlot {
    ModSource source;
    std::uint8_t cc = 1;  // 0..127, read when source is Cc
    ModDest dest;
    std::int32_t amount = 0;  // -127..127
    std::uint8_t wire = 0;    // 0..32: 0 colours by slot index, n by hue n - 1

    static constexpr ModSlot unused() { return ModSlot{}; }
    bool routes() const { return source.kind != ModSourceKind::Off && dest.kind != ModDestKind::Off; }
    bool operator==(const ModSlot&) const = default;
};

struct Macro {
    ShortName name;
    std::optional<std::uint8_t> cc;  // 1..127
    std::int32_t value = 0;          // 0..127

    // Forces the macro into range: value clamped, a bad cc cleared, a long name cut.
    static void normalize(Macro& macro);
    // The name trimmed, or the fallback when that is empty.
    std::string_view label_or(std::string_view fallback) const;

    bool operator==(const Macro&) const = default;
};

template <std::size_t N>
using MacroSnap = std::array<std::int32_t, N>;

struct Mixer {
    std::array<bool, kSoundCount> mute{};
    std::int32_t master = 0;  // 0..127
    bool soft_clip = false;
    bool operator==(const Mixer&) const = default;
};

struct Sound {
    ShortName name;
    Rgb color;
    std::uint8_t note = 0;    // 0..127; +12 strikes the ricochet, +24 plays reversed
    std::uint8_t voices = 1;  // 1..8
    std::int32_t level = 0;
    std::int32_t vel_level = 0;
    std::int32_t pan = 0;
    std::int32_t instability = 0;
    Pressure pressure = Pressure::Chan;
    bool poly_aftertouch = false;  // legacy; always false after normalisation
    Surface surface = Surface::Rim;
    Hand hand = Hand::Press;
    Loud loud = Loud::Drop;
    LoudFrom loud_from = LoudFrom::Hand;
    Adsr amp;
    std::array<Osc, kOscCount> osc{};
    std::array<FmRow, kOscCount> fm{};
    std::array<OscMix, kOscCount> mix{};
    std::array<Filter, kFilterCount> filters{};
    std::array<Lfo, kLfoCount> lfo{};
    std::array<Adsr, kEnvCount> env{};
    std::array<ModSlot, kModSlotCount> mods{};
    std::array<Macro, kSoundMacroCount> macros{};
    MacroGlide macro_glide;
    std::array<std::optional<MacroSnap<kSoundMacroCount>>, kSnapshotCount> macro_snaps{};
    std::optional<std::uint8_t> macro_zero_cc;
    std::array<std::optional<std::uint8_t>, kSnapshotCount> macro_snap_cc{};

    // Forces every field into range and brings the legacy pressure flag up to date, in place.
    static void normalize(Sound& sound);
    // Gives blank sound macros the default names of sound slot `slot`.
    static void name_macros(Sound& sound, int slot);
    // Copies every modulation slot of `old_sound` whose source is Global into `new_sound`.
    static void keep_global_mods(Sound& new_sound, const Sound& old_sound);
    // A copy that shares each oscillator's sample.
    static Sound clone(const Sound& sound) { return sound; }

    // The default sound of kit slot 0..5 (core/defaults.cpp).
    static Sound default_for_slot(int slot);
    // The sound-file document and its reader; nothing on any failure (core/patch_json.cpp).
    static std::string to_file_json(const Sound& sound);
    static std::optional<Sound> from_file_json(std::string_view bytes);
    // Loads the audio of sample references that only carry a path; relative paths are joined to
    // base_folder. True when any oscillator got a new sample (core/wav.cpp). Reads files: never
    // on the audio thread.
    static bool load_samples(Sound& sound, const std::optional<std::filesystem::path>& base_folder);

    bool operator==(const Sound&) const = default;
};

struct Patch {
    std::uint32_t version = 3;  // 1..3 when read; always written as 3
    std::array<Sound, kSoundCount> sounds{};
    Mixer mixer;
    bool clock_override = false;
    std::int32_t clock_bpm = 120;  // 20..300
    std::uint8_t midi_channel = 0;  // 0 listens to every channel, 1..16 to one
    std::array<Macro, kGlobalMacroCount> macros{};
    MacroGlide macro_glide;
    std::array<std::optional<MacroSnap<kGlobalMacroCount>>, kSnapshotCount> macro_snaps{};
    std::optional<std::uint8_t> macro_zero_cc;
    std::array<std::optional<std::uint8_t>, kSnapshotCount> macro_snap_cc{};

    // Names and normalises every sound, renames and normalises the global macros, and forces the
    // kit's own fields into range.
    static void normalize(Patch& patch);
    // A copy that shares each oscillator's sample.
    static Patch clone(const Patch& patch) { return patch; }

    // The factory kit (core/defaults.cpp).
    static Patch default_kit();
    // The kit document and its reader; nothing on any failure (core/patch_json.cpp).
    static std::string to_json(const Patch& patch);
    static std::optional<Patch> from_json(std::string_view bytes);
    // Sound::load_samples on all six sounds; true when any of them changed (core/wav.cpp).
    static bool load_samples(Patch& patch, const std::optional<std::filesystem::path>& base_folder);

    bool operator==(const Patch&) const = default;
};

// The default name of sound macro `index` in sound slot `slot`: "Macro A1" for 0, 0.
std::string sound_macro_default_name(int slot, int index);
// The default name of global macro `index`: "Macro G01" for 0.
std::string global_macro_default_name(int index);

}  // namespace korvel
