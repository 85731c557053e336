#include "core/patch_json.h"

#include <cmath>
#include <string_view>

namespace korvel {

using nimbo::JsonWriter;

namespace {

constexpr std::uint32_t kWrittenVersion = 3;

// ---- Enumeration words, in variant order.

constexpr std::string_view kWaveWords[] = {"Sin", "Sqr", "Saw", "Tri", "White", "Pink", "Wav", "Phy", "Phx"};
constexpr std::string_view kFmLawWords[] = {"Linear", "Exp"};
constexpr std::string_view kFilterKindWords[] = {"Lp24", "Lp12", "Hp24", "Hp12", "Bp12", "Nc12",
                                                 "Lpac", "Lpob", "Lpms", "Lppg", "CmbPos", "CmbNeg"};
constexpr std::string_view kLfoShapeWords[] = {"Sin", "Sqr", "Ramp", "Saw", "Tri", "Sh", "Sg"};
constexpr std::string_view kDivisionWords[] = {"N1_16", "N1_8", "N1_4", "N1_2", "N1_1", "N2_1", "N4_1",
                                               "N3_2", "N3_4", "N1_4d", "N1_8d", "N1_4t", "N1_8t"};
constexpr std::string_view kSurfaceWords[] = {"Rim", "Snare", "Tom", "Hat", "Pad"};
constexpr std::string_view kPressureWords[] = {"chan", "poly", "mpe"};
constexpr std::string_view kHandWords[] = {"Press", "Rise"};
constexpr std::string_view kLoudWords[] = {"drop", "hard", "soft"};
constexpr std::string_view kLoudFromWords[] = {"hand", "chan", "poly", "mpe", "vel"};
constexpr std::string_view kFmSourceWords[] = {"Off", "Osc"};
constexpr std::string_view kMacroGlideWords[] = {"Instant", "Division"};
constexpr std::string_view kModSourceWords[] = {"Off", "Velocity", "Note", "Aftertouch", "Poly", "Mpe",
                                                "PitchBend", "Gate", "Cc", "Random", "Lfo", "Env",
                                                "AmpEnv", "Osc", "Global", "Sound"};
constexpr std::string_view kModDestWords[] = {
    "Off", "OscPitch", "OscShape", "FmAmount", "MixerSend", "MixerDry", "MixerPan",
    "FilterFreq", "FilterRes", "FilterDrive", "FilterGain", "FilterPan",
    "LfoRate", "LfoHumanise", "LfoDepth",
    "EnvAttack", "EnvDecay", "EnvSustain", "EnvRelease",
    "AmpAttack", "AmpDecay", "AmpSustain", "AmpRelease", "AmpLevel", "AmpPan",
    "ModAmount"};

static_assert(std::size(kWaveWords) == kWaveCount);
static_assert(std::size(kFilterKindWords) == kFilterKindCount);
static_assert(std::size(kLfoShapeWords) == kLfoShapeCount);
static_assert(std::size(kDivisionWords) == kDivisionCount);
static_assert(std::size(kModSourceWords) == kModSourceKindCount);
static_assert(std::size(kModDestWords) == kModDestKindCount);

// The word of a stored enumeration byte. A byte past the list (only possible in a record that
// was never normalised or read) falls back to the first word rather than reading past the table.
template <typename E, std::size_t N>
std::string_view word_of(const std::string_view (&words)[N], E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? words[i] : words[0];
}

// ---- Writers.

void write_word(JsonWriter& w, std::string_view word) { w.string(word); }

// {"Word":index}
void write_index_variant(JsonWriter& w, std::string_view word, std::uint8_t index) {
    w.begin_object();
    w.key(word);
    w.integer(index);
    w.end_object();
}

// {"Word":{"a":x,"b":y}}
void write_pair_variant(JsonWriter& w, std::string_view word, std::string_view a, std::uint8_t x,
                        std::string_view b, std::uint8_t y) {
    w.begin_object();
    w.key(word);
    w.begin_object();
    w.key(a);
    w.integer(x);
    w.key(b);
    w.integer(y);
    w.end_object();
    w.end_object();
}

void write_optional_u8(JsonWriter& w, const std::optional<std::uint8_t>& v) {
    if (v) {
        w.integer(*v);
    } else {
        w.null();
    }
}

template <std::size_t N>
void write_ints(JsonWriter& w, const std::array<std::int32_t, N>& values) {
    w.begin_array();
    for (auto v : values) w.integer(v);
    w.end_array();
}

template <std::size_t N>
void write_snaps(JsonWriter& w, const std::array<std::optional<MacroSnap<N>>, kSnapshotCount>& snaps) {
    w.begin_array();
    for (const auto& snap : snaps) {
        if (snap) {
            write_ints(w, *snap);
        } else {
            w.null();
        }
    }
    w.end_array();
}

void write_snap_ccs(JsonWriter& w, const std::array<std::optional<std::uint8_t>, kSnapshotCount>& ccs) {
    w.begin_array();
    for (const auto& cc : ccs) write_optional_u8(w, cc);
    w.end_array();
}

void write_json(JsonWriter& w, const Rgb& c) {
    w.begin_object();
    w.key("r"), w.integer(c.r);
    w.key("g"), w.integer(c.g);
    w.key("b"), w.integer(c.b);
    w.end_object();
}

void write_json(JsonWriter& w, const Adsr& a) {
    w.begin_object();
    w.key("attack"), w.integer(a.attack);
    w.key("decay"), w.integer(a.decay);
    w.key("sustain"), w.integer(a.sustain);
    w.key("release"), w.integer(a.release);
    w.end_object();
}

void write_json(JsonWriter& w, const Osc& o) {
    w.begin_object();
    w.key("wave"), write_word(w, word_of(kWaveWords, o.wave));
    w.key("semitones"), w.integer(o.semitones);
    w.key("cents"), w.integer(o.cents);
    w.key("shape"), w.integer(o.shape);
    w.key("sample"), write_osc_sample(w, o.sample);
    w.end_object();
}

void write_json(JsonWriter& w, const FmSource& s) {
    if (s.is_off()) {
        write_word(w, "Off");
        return;
    }
    w.begin_object();
    w.key("Osc");
    w.begin_object();
    w.key("index"), w.integer(s.index);
    w.key("law"), write_word(w, word_of(kFmLawWords, s.law()));
    w.end_object();
    w.end_object();
}

void write_json(JsonWriter& w, const FmRow& row) {
    w.begin_object();
    w.key("slots");
    w.begin_array();
    for (const auto& slot : row.slots) {
        w.begin_object();
        w.key("source"), write_json(w, slot.source);
        w.key("amount"), w.integer(slot.amount);
        w.end_object();
    }
    w.end_array();
    w.key("through_zero"), w.boolean(row.through_zero);
    w.end_object();
}

void write_json(JsonWriter& w, const OscMix& m) {
    w.begin_object();
    w.key("send"), write_ints(w, m.send);
    w.key("dry"), w.integer(m.dry);
    w.key("pan"), w.integer(m.pan);
    w.end_object();
}

// Written as normalisation would leave it, so that a kit handed over unnormalised still gives a
// readable document: JSON has no NaN or infinity.
float writable_freq_hz(float hz) {
    if (std::isnan(hz)) return Filter{}.freq_hz;
    if (std::isinf(hz)) return hz > 0 ? 20000.0f : 20.0f;
    return hz;
}

void write_json(JsonWriter& w, const Filter& f) {
    w.begin_object();
    w.key("kind"), write_word(w, word_of(kFilterKindWords, f.kind));
    w.key("freq_hz"), w.float32(writable_freq_hz(f.freq_hz));
    w.key("res"), w.integer(f.res);
    w.key("drive"), w.integer(f.drive);
    w.key("chain"), write_optional_u8(w, f.chain);
    w.key("gain"), w.integer(f.gain);
    w.key("pan"), w.integer(f.pan);
    w.end_object();
}

void write_json(JsonWriter& w, const Lfo& l) {
    w.begin_object();
    w.key("shape"), write_word(w, word_of(kLfoShapeWords, l.shape));
    w.key("sync"), w.boolean(l.sync);
    w.key("rate"), w.integer(l.rate);
    w.key("division"), write_word(w, word_of(kDivisionWords, l.division));
    w.key("humanise"), w.integer(l.humanise);
    w.key("reset"), w.boolean(l.reset);
    w.end_object();
}

void write_json(JsonWriter& w, const ModSource& s) {
    const std::string_view word = word_of(kModSourceWords, s.kind);
    if (ModSource::has_index(s.kind)) {
        write_index_variant(w, word, s.index);
    } else {
        write_word(w, word);
    }
}

void write_json(JsonWriter& w, const ModDest& d) {
    const std::string_view word = word_of(kModDestWords, d.kind);
    switch (d.kind) {
        case ModDestKind::FmAmount: write_pair_variant(w, word, "osc", d.index, "slot", d.second); return;
        case ModDestKind::MixerSend: write_pair_variant(w, word, "osc", d.index, "filter", d.second); return;
        default: break;
    }
    if (ModDest::index_count(d.kind) == 1) {
        write_index_variant(w, word, d.index);
    } else {
        write_word(w, word);
    }
}

void write_json(JsonWriter& w, const ModSlot& m) {
    w.begin_object();
    w.key("source"), write_json(w, m.source);
    w.key("cc"), w.integer(m.cc);
    w.key("dest"), write_json(w, m.dest);
    w.key("amount"), w.integer(m.amount);
    w.key("wire"), w.integer(m.wire);
    w.end_object();
}

void write_json(JsonWriter& w, const Macro& m) {
    w.begin_object();
    w.key("name"), write_json(w, m.name);
    w.key("cc"), write_optional_u8(w, m.cc);
    w.key("value"), w.integer(m.value);
    w.end_object();
}

void write_json(JsonWriter& w, const MacroGlide& g) {
    if (g.is_instant()) {
        write_word(w, "Instant");
        return;
    }
    w.begin_object();
    w.key("Division"), write_word(w, word_of(kDivisionWords, g.length()));
    w.end_object();
}

void write_json(JsonWriter& w, const Mixer& m) {
    w.begin_object();
    w.key("mute");
    w.begin_array();
    for (bool muted : m.mute) w.boolean(muted);
    w.end_array();
    w.key("master"), w.integer(m.master);
    w.key("soft_clip"), w.boolean(m.soft_clip);
    w.end_object();
}

template <typename T, std::size_t N>
void write_list(JsonWriter& w, const std::array<T, N>& items) {
    w.begin_array();
    for (const auto& item : items) write_json(w, item);
    w.end_array();
}

}  // namespace

void write_json(JsonWriter& w, const ShortName& name) { w.string(name.as_str()); }

void write_osc_sample(JsonWriter& w, const SampleRef& sample) {
    if (sample && !sample->path.empty()) {
        w.string(sample->path);
    } else {
        w.null();
    }
}

void write_json(JsonWriter& w, const Sound& s) {
    w.begin_object();
    w.key("name"), write_json(w, s.name);
    w.key("color"), write_json(w, s.color);
    w.key("note"), w.integer(s.note);
    w.key("voices"), w.integer(s.voices);
    w.key("level"), w.integer(s.level);
    w.key("vel_level"), w.integer(s.vel_level);
    w.key("pan"), w.integer(s.pan);
    w.key("instability"), w.integer(s.instability);
    w.key("pressure"), write_word(w, word_of(kPressureWords, s.pressure));
    w.key("surface"), write_word(w, word_of(kSurfaceWords, s.surface));
    w.key("hand"), write_word(w, word_of(kHandWords, s.hand));
    w.key("loud"), write_word(w, word_of(kLoudWords, s.loud));
    w.key("loud_from"), write_word(w, word_of(kLoudFromWords, s.loud_from));
    w.key("amp"), write_json(w, s.amp);
    w.key("osc"), write_list(w, s.osc);
    w.key("fm"), write_list(w, s.fm);
    w.key("mix"), write_list(w, s.mix);
    w.key("filters"), write_list(w, s.filters);
    w.key("lfo"), write_list(w, s.lfo);
    w.key("env"), write_list(w, s.env);
    w.key("mods"), write_list(w, s.mods);
    w.key("macros"), write_list(w, s.macros);
    w.key("macro_glide"), write_json(w, s.macro_glide);
    w.key("macro_snaps"), write_snaps(w, s.macro_snaps);
    w.key("macro_zero_cc"), write_optional_u8(w, s.macro_zero_cc);
    w.key("macro_snap_cc"), write_snap_ccs(w, s.macro_snap_cc);
    w.end_object();
}

std::string Sound::to_file_json(const Sound& sound) {
    // Global macros belong to the kit, so a sound file carries no slot that listens to one.
    Sound copy = Sound::clone(sound);
    for (auto& slot : copy.mods) {
        if (slot.source.kind == ModSourceKind::Global) slot = ModSlot::unused();
    }
    JsonWriter w;
    w.begin_object();
    w.key("version"), w.integer(kWrittenVersion);
    w.key("sound"), write_json(w, copy);
    w.end_object();
    return w.take();
}

std::string Patch::to_json(const Patch& p) {
    JsonWriter w;
    w.begin_object();
    w.key("version"), w.integer(kWrittenVersion);
    w.key("sounds"), write_list(w, p.sounds);
    w.key("mixer"), write_json(w, p.mixer);
    w.key("clock_override"), w.boolean(p.clock_override);
    w.key("clock_bpm"), w.integer(p.clock_bpm);
    w.key("midi_channel"), w.integer(p.midi_channel);
    w.key("macros"), write_list(w, p.macros);
    w.key("macro_glide"), write_json(w, p.macro_glide);
    w.key("macro_snaps"), write_snaps(w, p.macro_snaps);
    w.key("macro_zero_cc"), write_optional_u8(w, p.macro_zero_cc);
    w.key("macro_snap_cc"), write_snap_ccs(w, p.macro_snap_cc);
    w.end_object();
    return w.take();
}

}  // namespace korvel
