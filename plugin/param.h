// The host parameter table: every kit value a host can automate, its 32-bit id, kind, range,
// name, group and host id, the fixed order in which they are listed, and the reading and writing
// of each one in a kit. Pure functions of the kit they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/patch.h"

namespace korvel {

enum class ParamKind : std::uint8_t {
    Level, Pan, OscWave, OscSemi, OscCents, OscShape, FmSource, FmAmount, FmTz, MixSend, MixDry, MixPan,
    FilterKind, FilterFreq, FilterRes, FilterDrive, FilterChain, FilterGain, FilterPan,
    LfoShape, LfoRate, LfoHumanise, EnvAttack, EnvDecay, EnvSustain, EnvRelease, ModAmount,
    AmpAttack, AmpDecay, AmpSustain, AmpRelease, VelLevel, GlobalMacro, SoundMacro
};
inline constexpr int kParamKindCount = 34;

struct ParamRange;

// Kind in bits 0-7, sound in 8-15 (the index of a global macro), slot in 16-23 (oscillator,
// filter, LFO, envelope, modulation slot or sound macro), sub-slot in 24-31 (FM slot, or the
// filter a mix send feeds). Bytes a kind does not use are 0.
struct ParamId {
    // A kind byte of 255 ends a sequence of ids.
    static constexpr std::uint8_t kEndKind = 255;

    std::uint32_t raw = kEndKind;

    static constexpr ParamId make(ParamKind kind, int sound = 0, int slot = 0, int sub = 0) {
        return ParamId{static_cast<std::uint32_t>(kind) | (static_cast<std::uint32_t>(sound & 0xFF) << 8) |
                       (static_cast<std::uint32_t>(slot & 0xFF) << 16) | (static_cast<std::uint32_t>(sub & 0xFF) << 24)};
    }
    static constexpr ParamId end() { return ParamId{kEndKind}; }

    constexpr std::uint8_t kind_byte() const { return static_cast<std::uint8_t>(raw); }
    constexpr bool is_end() const { return kind_byte() == kEndKind; }
    // Only meaningful when kind_byte() < kParamKindCount.
    constexpr ParamKind kind() const { return static_cast<ParamKind>(kind_byte()); }
    constexpr std::uint8_t sound() const { return static_cast<std::uint8_t>(raw >> 8); }
    constexpr std::uint8_t slot() const { return static_cast<std::uint8_t>(raw >> 16); }
    constexpr std::uint8_t sub() const { return static_cast<std::uint8_t>(raw >> 24); }

    // The id under which the host knows the parameter; distinct for every id of the table.
    std::uint32_t host_id() const;
    // "Sound 1 Osc 2 Mod 3"; global macros by their default names ("Macro G01").
    std::string name() const;
    // "Macros" for global macros, else "Sound 1" .. "Sound 6".
    std::string group() const;
    ParamRange range() const;
    // The kind and its fields: FmSource { sound: 0, osc: 1, slot: 2 }.
    std::string fmt_debug() const;

    constexpr bool operator==(const ParamId&) const = default;
};

struct ParamRange {
    bool smoothed = false;  // every kind that is not stepped
    double smooth_ms = 12.0;
    double min = 0.0;
    double max = 127.0;
    double default_value = 0.0;
    ParamId id;
    std::uint32_t host_id = 0;
    bool stepped = false;  // a choice among whole numbers
    bool log = false;      // FilterFreq only
};

inline constexpr std::size_t kParamsPerSound = 171;
inline constexpr std::size_t kParamCount = kSoundCount * kParamsPerSound + kGlobalMacroCount;  // 1042

// Every automatable id in the fixed order: the sounds' ids in turn, then the global macros.
const std::array<ParamId, kParamCount>& all_param_ids();
// The 171 ids of one sound (0..5), in order.
std::vector<ParamId> sound_param_ids(int sound);

// Walks all_param_ids(), then gives the end id for ever.
class ParamIdIter {
public:
    ParamIdIter() = default;
    ParamId next() { return pos_ < kParamCount ? all_param_ids()[pos_++] : ParamId::end(); }

private:
    std::size_t pos_ = 0;
};

// The position of an FM source among the FM source choices: 0 for Off, then each oscillator
// with the linear and the exponential law; 0 when none matches.
std::size_t fm_source_index(FmSource source);

// The parameter's current plain value in the kit, in its range's units. Any thread, on a kit it
// alone holds.
double read_param(const Patch& patch, ParamId id);
// Rounds the value and stores it into the parameter's field, without clamping to the kind's
// range: callers normalise the kit afterwards. Any thread, on a kit it alone holds.
void write_param(Patch& patch, ParamId id, double value);

}  // namespace korvel
