/*
 * Turns a packed parameter id into what the host and the kit need from it. Names, ranges and debug
 * texts come from one constant row per kind, picked by the id's kind byte, and the listing order
 * is built at compile time into one constant array. Host ids are computed from the id alone, by
 * hashing a text key for some kinds and packing bit fields for the rest. Values travel as doubles:
 * read_param widens the kit field an id points to, write_param rounds and stores the other way, so
 * their two switches must stay mirror images.
 */
#include "plugin/param.h"

#include <cmath>
#include <string>
#include <string_view>

#include "framework/core/numeric.h"
#include "framework/core/range.h"

namespace korvel {

namespace {

// Holds what ids of one kind have in common; the id's own bytes only supply the numbers put into
// the texts.
struct KindRow {
    // Printed by fmt_debug() only; name() uses the display pattern instead.
    std::string_view kind_name;
    // Debug names of the fields the kind keeps in the sound, slot and sub bytes, in that order;
    // empty for bytes it does not use.
    std::string_view field_sound, field_slot, field_sub;
    // In the plain units that read_param returns. write_param does not consult these limits, so
    // changing the FilterFreq pair also means changing the clamp written out there.
    double min, max, default_value;
    // range() also derives smoothing from this: a stepped kind is reported as not smoothed, since
    // values between two choices mean nothing.
    bool stepped;
    bool log;
    // "{}" placeholders take the sound + 1, the slot + 1 and the sub + 1 in turn.
    std::string_view display;
};

// Off takes 0 and each of the four oscillators takes two numbers, one per law, which gives 2 * 4 =
// 8. It has to agree with the numbering in fm_source_index.
constexpr double kFmSourceMax = 8;  // nine FM source choices

// Indexed directly by the kind byte, so the rows must stand in the same order as ParamKind. A row
// out of place would give its neighbours the wrong range and name without any compile error.
constexpr KindRow kKinds[kParamKindCount] = {
    {"Level", "sound", "", "", 0, 127, 100, false, false, "Sound {} Level"},
    {"Pan", "sound", "", "", -63, 63, 0, false, false, "Sound {} Pan"},
    {"OscWave", "sound", "osc", "", 0, 8, 0, true, false, "Sound {} Osc {} Wave"},
    {"OscSemi", "sound", "osc", "", -60, 60, 0, false, false, "Sound {} Osc {} Pitch"},
    {"OscCents", "sound", "osc", "", -100, 100, 0, false, false, "Sound {} Osc {} Cents"},
    {"OscShape", "sound", "osc", "", 0, 127, 0, false, false, "Sound {} Osc {} Shape"},
    {"FmSource", "sound", "osc", "slot", 0, kFmSourceMax, 0, true, false, "Sound {} Osc {} Mod {}"},
    {"FmAmount", "sound", "osc", "slot", 0, 127, 0, false, false, "Sound {} Osc {} Amp {}"},
    {"FmTz", "sound", "osc", "", 0, 1, 0, true, false, "Sound {} Osc {} TZ"},
    {"MixSend", "sound", "osc", "filter", 0, 127, 0, false, false, "Sound {} Osc {} Send F{}"},
    {"MixDry", "sound", "osc", "", 0, 127, 0, false, false, "Sound {} Osc {} Dry"},
    {"MixPan", "sound", "osc", "", -63, 63, 0, false, false, "Sound {} Osc {} Pan"},
    {"FilterKind", "sound", "filter", "", 0, 11, 0, true, false, "Sound {} Filter {} Kind"},
    {"FilterFreq", "sound", "filter", "", 20, 20000, 18400, false, true, "Sound {} Filter {}"},
    {"FilterRes", "sound", "filter", "", 0, 127, 0, false, false, "Sound {} Filter {} Res"},
    {"FilterDrive", "sound", "filter", "", 0, 127, 0, false, false, "Sound {} Filter {} Drive"},
    {"FilterChain", "sound", "filter", "", 0, 4, 0, true, false, "Sound {} Filter {} Chain"},
    {"FilterGain", "sound", "filter", "", 0, 127, 127, false, false, "Sound {} Filter {} Gain"},
    {"FilterPan", "sound", "filter", "", -63, 63, 0, false, false, "Sound {} Filter {} Pan"},
    {"LfoShape", "sound", "lfo", "", 0, 6, 0, true, false, "Sound {} LFO {} Shape"},
    {"LfoRate", "sound", "lfo", "", 0, 127, 64, false, false, "Sound {} LFO {} Rate"},
    {"LfoHumanise", "sound", "lfo", "", 0, 127, 0, false, false, "Sound {} LFO {} Humanise"},
    {"EnvAttack", "sound", "env", "", 0, 127, 0, false, false, "Sound {} Env {} Attack"},
    {"EnvDecay", "sound", "env", "", 0, 127, 0, false, false, "Sound {} Env {} Decay"},
    {"EnvSustain", "sound", "env", "", 0, 127, 0, false, false, "Sound {} Env {} Sustain"},
    {"EnvRelease", "sound", "env", "", 0, 127, 0, false, false, "Sound {} Env {} Release"},
    {"ModAmount", "sound", "slot", "", -127, 127, 0, false, false, "Sound {} Mod {} Amount"},
    {"AmpAttack", "sound", "", "", 0, 127, 0, false, false, "Sound {} Amp Attack"},
    {"AmpDecay", "sound", "", "", 0, 127, 40, false, false, "Sound {} Amp Decay"},
    {"AmpSustain", "sound", "", "", 0, 127, 20, false, false, "Sound {} Amp Sustain"},
    {"AmpRelease", "sound", "", "", 0, 127, 30, false, false, "Sound {} Amp Release"},
    {"VelLevel", "sound", "", "", 0, 127, 127, false, false, "Sound {} Vel>Lvl"},
    {"GlobalMacro", "index", "", "", 0, 127, 0, false, false, ""},
    {"SoundMacro", "sound", "index", "", 0, 127, 0, false, false, "Sound {} {}"},
};

// Kind bytes past the table, such as the end id's 255, fall back to row 0 (Level) so the lookup
// stays inside the array.
const KindRow& row_of(ParamId id) { return kKinds[id.kind_byte() < kParamKindCount ? id.kind_byte() : 0]; }

// The 171 ids of one sound, in their listing order.
constexpr void append_sound_ids(std::array<ParamId, kParamCount>& ids, std::size_t& n, int s) {
    using K = ParamKind;
    // The listing order is spelled out and is not the enum's: VelLevel comes second here but near
    // the end of ParamKind. Positions in the list therefore cannot be derived from kind numbers.
    for (K k : {K::Level, K::VelLevel, K::Pan, K::AmpAttack, K::AmpDecay, K::AmpSustain, K::AmpRelease}) {
        ids[n++] = ParamId::make(k, s);
    }
    // Each oscillator adds 7 single values, 3 FM slots of 2 ids and 4 sends, 17 ids in all, so
    // oscillator 1 begins at offset 7 + 17 = 24 within the sound.
    for (int o = 0; o < kOscCount; ++o) {
        for (K k : {K::OscWave, K::OscSemi, K::OscCents, K::OscShape, K::FmTz, K::MixDry, K::MixPan}) {
            ids[n++] = ParamId::make(k, s, o);
        }
        // Source and amount alternate slot by slot, so oscillator 0 fills offsets 14 to 19 as
        // source 0, amount 0, source 1 and so on.
        for (int slot = 0; slot < kFmSlotsPerRow; ++slot) {
            ids[n++] = ParamId::make(K::FmSource, s, o, slot);
            ids[n++] = ParamId::make(K::FmAmount, s, o, slot);
        }
        for (int f = 0; f < kFilterCount; ++f) ids[n++] = ParamId::make(K::MixSend, s, o, f);
    }
    for (int f = 0; f < kFilterCount; ++f) {
        for (K k : {K::FilterKind, K::FilterFreq, K::FilterRes, K::FilterDrive, K::FilterChain, K::FilterGain,
                    K::FilterPan}) {
            ids[n++] = ParamId::make(k, s, f);
        }
    }
    for (int l = 0; l < kLfoCount; ++l) {
        for (K k : {K::LfoShape, K::LfoRate, K::LfoHumanise}) ids[n++] = ParamId::make(k, s, l);
    }
    for (int e = 0; e < kEnvCount; ++e) {
        for (K k : {K::EnvAttack, K::EnvDecay, K::EnvSustain, K::EnvRelease}) ids[n++] = ParamId::make(k, s, e);
    }
    for (int m = 0; m < kModSlotCount; ++m) ids[n++] = ParamId::make(K::ModAmount, s, m);
    // The total is 7 + 4 * 17 + 4 * 7 filter ids + 4 * 3 LFO ids + 4 * 4 envelope ids + 32
    // modulation slots + 8 macros = 171. It must equal kParamsPerSound, because sound_param_ids
    // cuts the list by that stride.
    for (int i = 0; i < kSoundMacroCount; ++i) ids[n++] = ParamId::make(K::SoundMacro, s, i);
}

// Runs at compile time, where writing past the end of the array is a compile error. Too few ids
// would compile: the leftover entries keep the default raw value, which is the end id, and a walk
// with ParamIdIter would seem to stop early.
constexpr std::array<ParamId, kParamCount> build_ids() {
    std::array<ParamId, kParamCount> ids{};
    std::size_t n = 0;
    for (int s = 0; s < kSoundCount; ++s) append_sound_ids(ids, n, s);
    // A global macro carries its index in the sound byte, hence the second argument of make. These
    // ids follow the 6 * 171 = 1026 sound ids.
    for (int i = 0; i < kGlobalMacroCount; ++i) ids[n++] = ParamId::make(ParamKind::GlobalMacro, i);
    return ids;
}

constexpr std::array<ParamId, kParamCount> kAllIds = build_ids();

// 32-bit FNV-1a cut to its low 24 bits. The multiplication is meant to wrap, which unsigned
// arithmetic guarantees. A changed constant or mask would change every hashed host id.
std::uint32_t fnv1a_24(std::string_view text) {
    std::uint32_t h = 0x811C9DC5u;
    for (char c : text) {
        // The cast keeps a negative char from being sign-extended, which would flip the upper bits
        // of the hash on platforms where char is signed.
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return h & 0xFFFFFFu;
}

// Tells host_id() whether the slot byte counts. A new kind lands in the default and keeps its
// slot, so a kind without one has to be listed here.
bool keeps_slot_byte(ParamKind k) {
    using K = ParamKind;
    switch (k) {
        case K::Level:
        case K::Pan:
        case K::AmpAttack:
        case K::AmpDecay:
        case K::AmpSustain:
        case K::AmpRelease:
        case K::VelLevel:
        case K::GlobalMacro:
            return false;
        default:
            return true;
    }
}

bool keeps_sub_byte(ParamKind k) { return k == ParamKind::FmSource || k == ParamKind::FmAmount || k == ParamKind::MixSend; }

// Fills the "{}" places of a display pattern with the given numbers in turn.
std::string fill(std::string_view pattern, std::initializer_list<std::string> parts) {
    // Parts beyond the last placeholder are ignored, which lets name() pass three numbers for
    // every kind. Placeholders beyond the last part are copied as they stand.
    std::string out;
    auto part = parts.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // At the last character compare sees only one character and cannot match, so a lone brace
        // at the end is copied as text.
        if (pattern.compare(i, 2, "{}") == 0 && part != parts.end()) {
            out += *part++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Plain values reach whole-number fields rounded half away from zero, saturated to 32 bits.
std::int32_t whole(double value) { return nimbo::saturate_cast<std::int32_t>(nimbo::round_param(value)); }

// A rounded value taken as an unsigned choice: negative values and NaN count as 0.
std::uint32_t choice(double value) {
    // whole() has already turned NaN into 0 and saturated large values, so only the sign is left
    // to handle before the cast.
    const std::int32_t i = whole(value);
    return i < 0 ? 0u : static_cast<std::uint32_t>(i);
}

}  // namespace

const std::array<ParamId, kParamCount>& all_param_ids() { return kAllIds; }

// Relies on the sounds coming first in the list with an equal stride: sound 2 covers positions 342
// to 512. The argument is not checked and must be 0 to 5.
std::vector<ParamId> sound_param_ids(int sound) {
    const auto first = kAllIds.begin() + static_cast<std::ptrdiff_t>(sound) * kParamsPerSound;
    return std::vector<ParamId>(first, first + kParamsPerSound);
}

namespace {

// The hashed key of a sound's own parameter ("s3_level"). Built by appending: g++ 12 takes the
// text-plus-string form for an overlapping copy of unbounded size (-Wrestrict, a false alarm).
std::uint32_t sound_key_id(std::uint8_t sound, std::string_view rest) {
    std::string key = "s";
    // The number is zero-based, unlike the one in name(): the first sound gives "s0_level".
    key += std::to_string(sound);
    key += rest;
    return fnv1a_24(key);
}

}  // namespace

// The result depends on the id's bytes alone, so it is the same for every kit. Renumbering
// ParamKind would change the packed ids, and rewording a key would change the hashed ones; either
// breaks a host's link to a stored parameter.
std::uint32_t ParamId::host_id() const {
    const std::uint8_t s = sound();
    if (kind() == ParamKind::Level && s < kSoundCount) return sound_key_id(s, "_level");
    if (kind() == ParamKind::Pan && s < kSoundCount) return sound_key_id(s, "_pan");
    // Both bytes must be in range for the hashed form. FilterFreq with slot 4 goes on to the
    // packed rule and gives (18 << 14) + (4 << 5) = 295040.
    if (kind() == ParamKind::FilterFreq && s < kSoundCount && slot() < kFilterCount) {
        std::string rest = "_f";
        rest += std::to_string(slot());
        return sound_key_id(s, rest);
    }
    // Bytes the kind does not use are dropped, so AmpDecay made with slot 9 and sub 9 has the same
    // host id as one made with zeros.
    const std::uint32_t slot_part = keeps_slot_byte(kind()) ? slot() : 0u;
    const std::uint32_t sub_part = keeps_sub_byte(kind()) ? sub() : 0u;
    // Sub takes bits 0 to 4, slot bits 5 to 9, sound bits 10 to 13 and the kind starts at bit 14.
    // Fields stay apart while slot and sub are below 32 and sound below 16; modulation slot 31 and
    // global macro 15 just fit. FmSource of sound 1, oscillator 2, slot 1 gives 180224 + 1024 + 64
    // + 1 = 181313.
    return ((static_cast<std::uint32_t>(kind_byte()) + 5u) << 14) + (static_cast<std::uint32_t>(s) << 10) +
           (slot_part << 5) + sub_part;
}

std::string ParamId::name() const {
    const std::string sound_no = std::to_string(sound() + 1);
    switch (kind()) {
        case ParamKind::GlobalMacro:
            // The macro's index sits in the sound byte, and its row has an empty display pattern,
            // so the text has to come from here.
            return global_macro_default_name(sound());
        case ParamKind::SoundMacro:
            // The second placeholder takes the macro's default name rather than a slot number:
            // sound 0, slot 0 gives "Sound 1 Macro A1".
            return fill(row_of(*this).display, {sound_no, sound_macro_default_name(sound(), slot())});
        default:
            return fill(row_of(*this).display, {sound_no, std::to_string(slot() + 1), std::to_string(sub() + 1)});
    }
}

std::string ParamId::group() const {
    if (kind() == ParamKind::GlobalMacro) return "Macros";
    return "Sound " + std::to_string(sound() + 1);
}

ParamRange ParamId::range() const {
    const KindRow& row = row_of(*this);
    ParamRange r;
    r.smoothed = !row.stepped;
    r.smooth_ms = 12.0;
    r.min = row.min;
    r.max = row.max;
    r.default_value = row.default_value;
    r.id = *this;
    r.host_id = host_id();
    r.stepped = row.stepped;
    r.log = row.log;
    return r;
}

std::string ParamId::fmt_debug() const {
    // Catches every kind byte outside the table, not just 255, before row_of could pass it off as
    // Level.
    if (kind_byte() >= kParamKindCount) return "End";
    const KindRow& row = row_of(*this);
    std::string out(row.kind_name);
    out += " { ";
    bool first = true;
    // Pairs each label with its byte in sound, slot, sub order. An empty label marks an unused
    // byte and is skipped below; the numbers stay zero-based.
    const std::pair<std::string_view, std::uint8_t> fields[] = {
        {row.field_sound, sound()}, {row.field_slot, slot()}, {row.field_sub, sub()}};
    for (const auto& [field, value] : fields) {
        if (field.empty()) continue;
        if (!first) out += ", ";
        out += std::string(field) + ": " + std::to_string(value);
        first = false;
    }
    return out + " }";
}

std::size_t fm_source_index(FmSource source) {
    if (source.is_off()) return 0;
    if (source.index >= kOscCount) return 0;
    // Oscillator 2 with the exponential law gives 1 + 2 * 2 + 1 = 6. write_param undoes this
    // arithmetic, so the two must change together.
    return 1 + std::size_t{source.index} * 2 + (source.law() == FmLaw::Exp ? 1 : 0);
}

// Except for macro indexes, the bytes are used as array indexes without a check, so the id must
// name a sound, slot and sub the kit has. The end id matches no case and reads 0.
double read_param(const Patch& patch, ParamId id) {
    using K = ParamKind;
    // Has to come before the sound lookup: the sound byte is a macro index here and goes up to 15,
    // beyond the kit's six sounds.
    if (id.kind() == K::GlobalMacro) {
        return id.sound() < kGlobalMacroCount ? patch.macros[id.sound()].value : 0.0;
    }
    const Sound& sound = patch.sounds[id.sound()];
    const std::uint8_t n = id.slot();
    switch (id.kind()) {
        case K::Level: return sound.level;
        case K::Pan: return sound.pan;
        case K::OscWave: return static_cast<double>(sound.osc[n].wave);
        case K::OscSemi: return sound.osc[n].semitones;
        case K::OscCents: return sound.osc[n].cents;
        case K::OscShape: return sound.osc[n].shape;
        case K::FmSource: return static_cast<double>(fm_source_index(sound.fm[n].slots[id.sub()].source));
        case K::FmAmount: return sound.fm[n].slots[id.sub()].amount;
        case K::FmTz: return sound.fm[n].through_zero ? 1.0 : 0.0;
        case K::MixSend: return sound.mix[n].send[id.sub()];
        case K::MixDry: return sound.mix[n].dry;
        case K::MixPan: return sound.mix[n].pan;
        case K::FilterKind: return static_cast<double>(sound.filters[n].kind);
        case K::FilterFreq: return static_cast<double>(sound.filters[n].freq_hz);
        case K::FilterRes: return sound.filters[n].res;
        case K::FilterDrive: return sound.filters[n].drive;
        case K::FilterChain: {
            const auto& chain = sound.filters[n].chain;
            // Shifted by one so that 0 can stand for no chain: a chain to filter 2 reads as 3.
            return chain ? static_cast<double>(*chain) + 1.0 : 0.0;
        }
        case K::FilterGain: return sound.filters[n].gain;
        case K::FilterPan: return sound.filters[n].pan;
        case K::LfoShape: return static_cast<double>(sound.lfo[n].shape);
        case K::LfoRate: return sound.lfo[n].rate;
        case K::LfoHumanise: return sound.lfo[n].humanise;
        case K::EnvAttack: return sound.env[n].attack;
        case K::EnvDecay: return sound.env[n].decay;
        case K::EnvSustain: return sound.env[n].sustain;
        case K::EnvRelease: return sound.env[n].release;
        case K::ModAmount: return sound.mods[n].amount;
        case K::AmpAttack: return sound.amp.attack;
        case K::AmpDecay: return sound.amp.decay;
        case K::AmpSustain: return sound.amp.sustain;
        case K::AmpRelease: return sound.amp.release;
        case K::VelLevel: return sound.vel_level;
        case K::SoundMacro: return n < kSoundMacroCount ? sound.macros[n].value : 0.0;
        case K::GlobalMacro: break;
    }
    return 0.0;
}

void write_param(Patch& patch, ParamId id, double value) {
    using K = ParamKind;
    // Rounded once for the plain whole-number fields. The through-zero switch and the filter
    // frequency use the unrounded value instead.
    const std::int32_t i = whole(value);
    if (id.kind() == K::GlobalMacro) {
        if (id.sound() < kGlobalMacroCount) patch.macros[id.sound()].value = i;
        return;
    }
    Sound& sound = patch.sounds[id.sound()];
    const std::uint8_t n = id.slot();
    switch (id.kind()) {
        case K::Level: sound.level = i; break;
        case K::Pan: sound.pan = i; break;
        case K::OscWave:
            // A choice past the last is ignored rather than clamped, so the cast cannot produce an
            // enum value that does not exist. Negative values and NaN pick choice 0.
            if (choice(value) < kWaveCount) sound.osc[n].wave = static_cast<Wave>(choice(value));
            break;
        case K::OscSemi: sound.osc[n].semitones = i; break;
        case K::OscCents: sound.osc[n].cents = i; break;
        case K::OscShape: sound.osc[n].shape = i; break;
        case K::FmSource: {
            const std::uint32_t c = choice(value);
            if (c == 0) {
                sound.fm[n].slots[id.sub()].source = FmSource::off();
            } else if (c <= kFmSourceMax) {
                // Inverse of fm_source_index: choice 6 gives (6 - 1) / 2 = oscillator 2, and the
                // remainder 1 selects the exponential law. Choices above 8 leave the slot as it
                // was.
                const auto osc = static_cast<std::uint8_t>((c - 1) / 2);
                sound.fm[n].slots[id.sub()].source = FmSource::osc(osc, (c - 1) % 2 == 0 ? FmLaw::Linear : FmLaw::Exp);
            }
            break;
        }
        case K::FmAmount: sound.fm[n].slots[id.sub()].amount = i; break;
        case K::FmTz: sound.fm[n].through_zero = value >= 0.5; break;
        case K::MixSend: sound.mix[n].send[id.sub()] = i; break;
        case K::MixDry: sound.mix[n].dry = i; break;
        case K::MixPan: sound.mix[n].pan = i; break;
        case K::FilterKind:
            if (choice(value) < kFilterKindCount) sound.filters[n].kind = static_cast<FilterKind>(choice(value));
            break;
        // Kept fractional and, unlike the other fields, clamped on the way in: 5 is stored as 20
        // and 30000 as 20000.
        case K::FilterFreq: sound.filters[n].freq_hz = static_cast<float>(nimbo::clamp_to(value, 20.0, 20000.0)); break;
        case K::FilterRes: sound.filters[n].res = i; break;
        case K::FilterDrive: sound.filters[n].drive = i; break;
        case K::FilterChain:
            if (i <= 0) {
                sound.filters[n].chain.reset();
            } else {
                // Undoes the shift by one from read_param and holds the target to the last filter:
                // 7 becomes min(6, 3) = 3 and reads back as 4.
                sound.filters[n].chain = static_cast<std::uint8_t>(std::min(i - 1, kFilterCount - 1));
            }
            break;
        case K::FilterGain: sound.filters[n].gain = i; break;
        case K::FilterPan: sound.filters[n].pan = i; break;
        case K::LfoShape:
            if (choice(value) < kLfoShapeCount) sound.lfo[n].shape = static_cast<LfoShape>(choice(value));
            break;
        case K::LfoRate: sound.lfo[n].rate = i; break;
        case K::LfoHumanise: sound.lfo[n].humanise = i; break;
        case K::EnvAttack: sound.env[n].attack = i; break;
        case K::EnvDecay: sound.env[n].decay = i; break;
        case K::EnvSustain: sound.env[n].sustain = i; break;
        case K::EnvRelease: sound.env[n].release = i; break;
        case K::ModAmount: sound.mods[n].amount = i; break;
        case K::AmpAttack: sound.amp.attack = i; break;
        case K::AmpDecay: sound.amp.decay = i; break;
        case K::AmpSustain: sound.amp.sustain = i; break;
        case K::AmpRelease: sound.amp.release = i; break;
        case K::VelLevel: sound.vel_level = i; break;
        case K::SoundMacro:
            if (n < kSoundMacroCount) sound.macros[n].value = i;
            break;
        // Already dealt with above the switch; the case is here so that the switch names every
        // kind.
        case K::GlobalMacro: break;
    }
}

}  // namespace korvel
