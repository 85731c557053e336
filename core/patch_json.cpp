/*
 * Turns whole kits and single sounds into JSON text and back. Writing walks the structs from the
 * top down and puts out their keys in a fixed order, while reading pulls values one at a time
 * through the overloads of read_into, with records driven by tables of keys. The same word lists
 * serve both directions and are indexed by enum value, so their order and spelling belong to the
 * file format. Readers check type and shape but leave musical ranges alone; the two public readers
 * check the version and then normalise. Errors travel upwards as Result values until those two
 * turn them into an empty optional.
 */
#include "core/patch_json.h"

#include "core/defaults.h"
#include "core/wav.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "framework/core/numeric.h"

namespace korvel {

using nimbo::JsonReader;
using nimbo::JsonValue;
using nimbo::JsonWriter;
using nimbo::Result;
using nimbo::fail;
using Next = JsonReader::Next;

namespace {

// Both documents carry this number whatever version the record holds, so a kit read as version 1
// and saved again comes out as 3. Raising it means raising the upper bound in
// is_readable_sound_version and Patch::from_json as well, or files written here would be refused
// on reading.
constexpr std::uint32_t kWrittenVersion = 3;

// ---- Enumeration words, in variant order.

constexpr std::string_view kWaveWords[] = {"Sin", "Sqr", "Saw", "Tri", "White", "Pink", "Wav", "Phy", "Phx"};
// The position is the stored byte: Linear is 0 and Exp is 1, the same values FmSource keeps in its
// law byte, where 2 is left for Off.
constexpr std::string_view kFmLawWords[] = {"Linear", "Exp"};
constexpr std::string_view kFilterKindWords[] = {"Lp24", "Lp12", "Hp24", "Hp12", "Bp12", "Nc12",
                                                 "Lpac", "Lpob", "Lpms", "Lppg", "CmbPos", "CmbNeg"};
constexpr std::string_view kLfoShapeWords[] = {"Sin", "Sqr", "Ramp", "Saw", "Tri", "Sh", "Sg"};
constexpr std::string_view kDivisionWords[] = {"N1_16", "N1_8", "N1_4", "N1_2", "N1_1", "N2_1", "N4_1",
                                               "N3_2", "N3_4", "N1_4d", "N1_8d", "N1_4t", "N1_8t"};
// A new variant of Surface, Pressure, Hand, Loud or LoudFrom needs its word at the matching
// position in these lists; the asserts further down cover other lists.
constexpr std::string_view kSurfaceWords[] = {"Rim", "Snare", "Tom", "Hat", "Pad"};
// Words are compared exactly on reading, case included, so "chan" is accepted and "Chan" is an
// unknown variant. Changing a spelling here makes existing files unreadable.
constexpr std::string_view kPressureWords[] = {"chan", "poly", "mpe"};
constexpr std::string_view kHandWords[] = {"Press", "Rise"};
constexpr std::string_view kLoudWords[] = {"drop", "hard", "soft"};
constexpr std::string_view kLoudFromWords[] = {"hand", "chan", "poly", "mpe", "vel"};
// In this list and the next, position 0 is the variant without data. The readers of FmSource and
// MacroGlide test for index 0 directly, so the order can't be changed here alone.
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

// These catch a list that is too short or too long, not one in the wrong order. Swapping two words
// still compiles and silently changes what existing files mean.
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
    // For an LfoShape byte of 9 the list has 7 words, so the result is "Sin".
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
    // For FmAmount with oscillator 1 and slot 2 this gives {"FmAmount":{"osc":1,"slot":2}}. The
    // inner key names must match those in kFmAmountFields and kMixerSendFields, which read the
    // pair back.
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

// An absent value is written as null rather than left out, so a list of these keeps its length,
// which the fixed-length list reader insists on.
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

// An unset snapshot is written as null to hold its place. With only snapshots 0 and 2 set, the
// result has the form [[...],null,[...],null], and each one comes back at its own index.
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

// The comma operator keeps a key and its value in one statement and guarantees that the key is
// written first. As two function arguments the order would not be fixed.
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
    // The key is written even without a sample, because kOscFields requires it. What goes out is
    // the sample's path and not its audio, so a kit read back needs load_samples before its Wav
    // oscillators can sound.
    w.key("sample"), write_osc_sample(w, o.sample);
    w.end_object();
}

// Off is the bare word; a source on oscillator 2 with the exponential law becomes
// {"Osc":{"index":2,"law":"Exp"}}. The Off test comes first because law() would report the Off
// byte as Linear.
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
    // NaN becomes the default of 18400, plus infinity 20000 and minus infinity 20. A finite value
    // passes unchanged even outside 20..20000, since JSON can hold it and normalisation deals with
    // it after reading.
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

// ModSource::has_index picks the form, here and in the reader, so the two can't drift apart. Lfo
// with index 2 gives {"Lfo":2}, while Velocity gives the bare word and drops its unused index.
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
    // The kinds with two indices are named one by one because their second key differs. A new kind
    // of that sort needs its own case here; without one it would fall through to the bare word
    // below and lose both indices.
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
    // Written even when the source is not Cc, because the reader requires the key. This also keeps
    // the controller number while another source is chosen.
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
    // This must come before the lookup of the length: the Instant byte is 255, past the end of the
    // division list, and word_of would turn it into "N1_16".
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

// Unused elements are written too, so a sound puts out 32 modulation slots even when none of them
// routes anything. The list reader accepts exactly that number, so skipping the empty ones here
// would make the document unreadable.
template <typename T, std::size_t N>
void write_list(JsonWriter& w, const std::array<T, N>& items) {
    w.begin_array();
    for (const auto& item : items) write_json(w, item);
    w.end_array();
}

}  // namespace

// Names go out as plain text. The object form with "buf" and "len" is only understood on reading,
// so saving an older file again moves its names to the text form.
void write_json(JsonWriter& w, const ShortName& name) { w.string(name.as_str()); }

// Only the path identifies a sample in the document. A sample with an empty path is written as
// null, just like no sample, and the oscillator comes back without one.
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
    // The older poly_aftertouch flag has no key of its own here, since normalisation folds it into
    // this value. A sound should therefore be normalised before it is written, or a flag that is
    // still set does not reach the document.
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
    // Slots are blanked in place and not removed, so the list keeps its full length and the other
    // slots keep their indices. The work is done on a copy; the caller's sound keeps its Global
    // routings.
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

// Unlike a sound file, a kit keeps the slots that listen to Global macros, because the macros
// themselves are in the same document.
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

// ---- Readers.

namespace {

// A Result of one type doesn't convert to a Result of another, so a reader that fails halfway uses
// this to lift out the error and return it as its own. Call it only on a result that has failed: a
// successful one has no error to give.
template <typename T>
std::unexpected<nimbo::Error> pass(const Result<T>& failed) {
    return std::unexpected(failed.error());
}

// Numbers past the float range come in as the largest float rather than overflowing the cast.
float to_float32(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // The limit is held as a double, which represents the largest float exactly, so the clamped
    // value fits the cast. An input of 1e300 comes out as about 3.4e38.
    return static_cast<float>(nimbo::clamp_to(value, -kMax, kMax));
}

// Every reader below takes the reader standing before one value and stores what it read in `out`.
Result<void> read_into(JsonReader& r, std::uint8_t& out);
// All the overloads are declared before the templates that call them. Inside a template, a call
// for a plain type such as std::int32_t finds only what was declared earlier, so a new readable
// type needs a line here as well as its definition.
Result<void> read_into(JsonReader& r, std::int32_t& out);
Result<void> read_into(JsonReader& r, std::uint32_t& out);
Result<void> read_into(JsonReader& r, bool& out);
Result<void> read_into(JsonReader& r, float& out);
Result<void> read_into(JsonReader& r, std::optional<std::uint8_t>& out);
Result<void> read_into(JsonReader& r, ShortName& out);
Result<void> read_into(JsonReader& r, SampleRef& out);
Result<void> read_into(JsonReader& r, SoundFileVersion& out);
Result<void> read_into(JsonReader& r, Wave& out);
Result<void> read_into(JsonReader& r, FmLaw& out);
Result<void> read_into(JsonReader& r, FmSource& out);
Result<void> read_into(JsonReader& r, FilterKind& out);
Result<void> read_into(JsonReader& r, LfoShape& out);
Result<void> read_into(JsonReader& r, Division& out);
Result<void> read_into(JsonReader& r, MacroGlide& out);
Result<void> read_into(JsonReader& r, ModSource& out);
Result<void> read_into(JsonReader& r, ModDest& out);
Result<void> read_into(JsonReader& r, Pressure& out);
Result<void> read_into(JsonReader& r, Surface& out);
Result<void> read_into(JsonReader& r, Hand& out);
Result<void> read_into(JsonReader& r, Loud& out);
Result<void> read_into(JsonReader& r, LoudFrom& out);
Result<void> read_into(JsonReader& r, Rgb& out);
Result<void> read_into(JsonReader& r, Adsr& out);
Result<void> read_into(JsonReader& r, Osc& out);
Result<void> read_into(JsonReader& r, FmSlot& out);
Result<void> read_into(JsonReader& r, FmRow& out);
Result<void> read_into(JsonReader& r, OscMix& out);
Result<void> read_into(JsonReader& r, Filter& out);
Result<void> read_into(JsonReader& r, Lfo& out);
Result<void> read_into(JsonReader& r, ModSlot& out);
Result<void> read_into(JsonReader& r, Macro& out);
Result<void> read_into(JsonReader& r, Mixer& out);
Result<void> read_into(JsonReader& r, Sound& out);
Result<void> read_into(JsonReader& r, Patch& out);
Result<void> read_into(JsonReader& r, SoundFileTag& out);
Result<void> read_into(JsonReader& r, SoundFileV1& out);
template <std::size_t N>
Result<void> read_into(JsonReader& r, std::optional<MacroSnap<N>>& out);
template <typename T, std::size_t N>
Result<void> read_into(JsonReader& r, std::array<T, N>& out);

// ---- Plain values.

template <typename Int>
Result<void> read_int(JsonReader& r, Int& out, std::string_view type_name) {
    // The limits of the target type are handed to the reader so that the cast below can't lose
    // anything. They are the only limits applied at this stage: a note of 200 fits a u8 and
    // passes, though notes run to 127, and is left to normalisation.
    auto v = r.integer(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), type_name);
    if (!v) return pass(v);
    out = static_cast<Int>(*v);
    return {};
}

Result<void> read_into(JsonReader& r, std::uint8_t& out) { return read_int(r, out, "u8"); }
Result<void> read_into(JsonReader& r, std::int32_t& out) { return read_int(r, out, "i32"); }
Result<void> read_into(JsonReader& r, std::uint32_t& out) { return read_int(r, out, "u32"); }

Result<void> read_into(JsonReader& r, bool& out) {
    auto v = r.boolean("a boolean");
    if (!v) return pass(v);
    out = *v;
    return {};
}

// Only filter frequencies are floats; any number is taken, whole or not.
Result<void> read_into(JsonReader& r, float& out) {
    auto n = r.number("f32");
    if (!n) return pass(n);
    out = to_float32(n->as_double());
    return {};
}

Result<void> read_into(JsonReader& r, std::optional<std::uint8_t>& out) {
    // Peeking leaves the null unread, so it still has to be consumed by r.null() before the reader
    // can move on to the next value.
    if (r.peek() == Next::Null) {
        out.reset();
        return r.null();
    }
    std::uint8_t v = 0;
    if (auto ok = read_into(r, v); !ok) return ok;
    out = v;
    return {};
}

// ---- Fixed-length lists: exactly N elements, none defaulted.

template <typename T, std::size_t N>
Result<void> read_into(JsonReader& r, std::array<T, N>& out) {
    // Messages are only made on failure: lists are read by the hundred per kit.
    const auto expected = [] { return "an array of length " + std::to_string(N); };
    // The value is known not to be an array here, so begin_array is called for its error, which
    // then names the expected length.
    if (r.peek() != Next::Array) return r.begin_array(expected());
    if (auto ok = r.begin_array(); !ok) return ok;
    for (std::size_t i = 0; i < N; ++i) {
        auto more = r.next_element();
        if (!more) return pass(more);
        // The index doubles as the number of elements read so far. For [1,2,3] where four are
        // wanted, the fourth round finds no element and reports a length of 3.
        if (!*more) return nimbo::invalid_length(i, expected());
        if (auto ok = read_into(r, out[i]); !ok) return ok;
    }
    // This extra call is needed for a complete list too. The reader learns from it that the array
    // has ended and moves past it; without it the next read would still be inside this list.
    auto more = r.next_element();
    if (!more) return pass(more);
    if (*more) return fail("trailing characters");
    return {};
}

// Null clears the snapshot; anything else must be a full list, 8 values for a sound or 16 for a
// kit. It is read into a local first, so a list that fails halfway leaves the old snapshot
// untouched.
template <std::size_t N>
Result<void> read_into(JsonReader& r, std::optional<MacroSnap<N>>& out) {
    if (r.peek() == Next::Null) {
        out.reset();
        return r.null();
    }
    MacroSnap<N> snap{};
    if (auto ok = read_into(r, snap); !ok) return ok;
    out = snap;
    return {};
}

// ---- Records, read from their object form or from an array of values in key order.

enum class Need : std::uint8_t {
    // Absent from an object: the read fails with a missing-field error. Absent from an array: it
    // fails as too short.
    Required,
    Default,               // absent: keeps the value the record starts from
    DefaultInObjectForm,   // as Default, but the array form must still hold it
};

// One row of a record's table. Its position has two further meanings: it is the place of the value
// in the array form and the number of the bit in read_record that marks the key as seen.
template <typename T>
struct Field {
    std::string_view key;
    Need need;
    Result<void> (*read)(JsonReader&, T&);
};

// Takes the class out of a member pointer's type: &Rgb::r is a std::uint8_t Rgb::*, so Owner is
// Rgb. This lets a table row name just the member, while read_member works out both the record
// type and the overload of read_into.
template <typename M>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*> {
    using Owner = C;
};

template <auto Member>
Result<void> read_member(JsonReader& r, typename MemberOf<decltype(Member)>::Owner& owner) {
    return read_into(r, owner.*Member);
}

// `expected` names the record for messages ("struct Sound"); `out` already holds every default.
template <typename T, std::size_t N>
Result<void> read_record(JsonReader& r, std::string_view expected, const std::array<Field<T>, N>& fields, T& out) {
    // The seen keys are bits of a 32-bit mask. Sound has the largest table with 27 keys; one with
    // more than 32 needs a wider mask.
    static_assert(N <= 32);
    const Next next = r.peek();
    if (next == Next::Object) {
        if (auto ok = r.begin_object(); !ok) return ok;
        std::uint32_t seen = 0;
        while (true) {
            auto key = r.next_key();
            if (!key) return pass(key);
            if (!*key) break;
            std::size_t i = 0;
            while (i < N && fields[i].key != **key) ++i;
            if (i == N) {
                // Unknown keys are passed over so that extra data does not stop a read. The value
                // has to be skipped with its key, otherwise the reader would stand before a value
                // when the loop asks for the next key.
                if (auto ok = r.skip(); !ok) return ok;
                continue;
            }
            // Refused before the second value is read, even when both would be equal.
            if (seen & (1u << i)) return nimbo::duplicate_field(fields[i].key);
            seen |= 1u << i;
            if (auto ok = fields[i].read(r, out); !ok) return ok;
        }
        for (std::size_t i = 0; i < N; ++i) {
            // Only Required keys are refused here, so both kinds of default pass and keep what the
            // record started with. When several are missing, the error names the first in table
            // order, not in document order.
            if (!(seen & (1u << i)) && fields[i].need == Need::Required) return nimbo::missing_field(fields[i].key);
        }
        return {};
    }
    if (next == Next::Array) {
        const auto with_count = [&] {
            return std::string(expected) + " with " + std::to_string(N) + (N == 1 ? " element" : " elements");
        };
        if (auto ok = r.begin_array(); !ok) return ok;
        // Without keys, the position alone decides which field a value goes to, in table order.
        for (std::size_t i = 0; i < N; ++i) {
            auto more = r.next_element();
            if (!more) return pass(more);
            if (!*more) {
                // Defaulted keys stand at the end, so only a tail of them may be left off.
                for (std::size_t j = i; j < N; ++j) {
                    // A ModSlot of four values stops at i = 4, where only "wire" is left and may
                    // be absent, so it is accepted. With three values "amount" is still open and
                    // the read fails with a length of 3. DefaultInObjectForm also fails here,
                    // which is what sets it apart from Default.
                    if (fields[j].need != Need::Default) return nimbo::invalid_length(i, with_count());
                }
                return {};
            }
            if (auto ok = fields[i].read(r, out); !ok) return ok;
        }
        auto more = r.next_element();
        if (!more) return pass(more);
        if (*more) return fail("trailing characters");
        return {};
    }
    auto found = r.describe_next();
    if (!found) return pass(found);
    return nimbo::invalid_type(*found, expected);
}

constexpr auto R = Need::Required;
constexpr auto D = Need::Default;

// The order of rows in this table and those below is the order of the array form. Moving a row, or
// adding one in the middle, changes how existing arrays are read; adding a row with a default at
// the end does not.
constexpr std::array<Field<Rgb>, 3> kRgbFields{{
    {"r", R, read_member<&Rgb::r>},
    {"g", R, read_member<&Rgb::g>},
    {"b", R, read_member<&Rgb::b>},
}};

constexpr std::array<Field<Adsr>, 4> kAdsrFields{{
    {"attack", R, read_member<&Adsr::attack>},
    {"decay", R, read_member<&Adsr::decay>},
    {"sustain", R, read_member<&Adsr::sustain>},
    {"release", R, read_member<&Adsr::release>},
}};

constexpr std::array<Field<Osc>, 5> kOscFields{{
    {"wave", R, read_member<&Osc::wave>},
    {"semitones", R, read_member<&Osc::semitones>},
    {"cents", R, read_member<&Osc::cents>},
    {"shape", R, read_member<&Osc::shape>},
    // Required even though its value may be null.
    {"sample", R, read_member<&Osc::sample>},
}};

constexpr std::array<Field<FmSlot>, 2> kFmSlotFields{{
    {"source", R, read_member<&FmSlot::source>},
    {"amount", R, read_member<&FmSlot::amount>},
}};

constexpr std::array<Field<FmRow>, 2> kFmRowFields{{
    {"slots", R, read_member<&FmRow::slots>},
    {"through_zero", R, read_member<&FmRow::through_zero>},
}};

constexpr std::array<Field<OscMix>, 3> kOscMixFields{{
    {"send", R, read_member<&OscMix::send>},
    {"dry", R, read_member<&OscMix::dry>},
    {"pan", R, read_member<&OscMix::pan>},
}};

constexpr std::array<Field<Filter>, 7> kFilterFields{{
    {"kind", R, read_member<&Filter::kind>},
    {"freq_hz", R, read_member<&Filter::freq_hz>},
    {"res", R, read_member<&Filter::res>},
    {"drive", R, read_member<&Filter::drive>},
    // Older kits have no chains; in the array form its place must still be filled (with null).
    {"chain", Need::DefaultInObjectForm, read_member<&Filter::chain>},
    {"gain", R, read_member<&Filter::gain>},
    {"pan", R, read_member<&Filter::pan>},
}};

constexpr std::array<Field<Lfo>, 6> kLfoFields{{
    {"shape", R, read_member<&Lfo::shape>},
    {"sync", R, read_member<&Lfo::sync>},
    {"rate", R, read_member<&Lfo::rate>},
    {"division", R, read_member<&Lfo::division>},
    {"humanise", R, read_member<&Lfo::humanise>},
    {"reset", R, read_member<&Lfo::reset>},
}};

// A slot without "wire" gets 0, which colours it by its slot index. The key stands last so that
// the shorter array form is readable too.
constexpr std::array<Field<ModSlot>, 5> kModSlotFields{{
    {"source", R, read_member<&ModSlot::source>},
    {"cc", R, read_member<&ModSlot::cc>},
    {"dest", R, read_member<&ModSlot::dest>},
    {"amount", R, read_member<&ModSlot::amount>},
    {"wire", D, read_member<&ModSlot::wire>},
}};

constexpr std::array<Field<Macro>, 3> kMacroFields{{
    {"name", R, read_member<&Macro::name>},
    {"cc", D, read_member<&Macro::cc>},
    {"value", D, read_member<&Macro::value>},
}};

// A mixer without "soft_clip" reads as not clipping, the value from the struct itself.
constexpr std::array<Field<Mixer>, 3> kMixerFields{{
    {"mute", R, read_member<&Mixer::mute>},
    {"master", R, read_member<&Mixer::master>},
    {"soft_clip", D, read_member<&Mixer::soft_clip>},
}};

// The count must be changed together with the rows. Too many rows don't compile, but too few leave
// a blank Required row at the end, and then every object would be refused for a missing key.
constexpr std::array<Field<Sound>, 27> kSoundFields{{
    {"name", R, read_member<&Sound::name>},
    {"color", R, read_member<&Sound::color>},
    {"note", R, read_member<&Sound::note>},
    {"voices", R, read_member<&Sound::voices>},
    {"level", R, read_member<&Sound::level>},
    {"vel_level", D, read_member<&Sound::vel_level>},
    {"pan", R, read_member<&Sound::pan>},
    {"instability", D, read_member<&Sound::instability>},
    {"pressure", D, read_member<&Sound::pressure>},
    // Older files said poly_aftertouch: true; normalisation turns it into poly pressure.
    {"poly_aftertouch", D, read_member<&Sound::poly_aftertouch>},
    {"surface", D, read_member<&Sound::surface>},
    {"hand", D, read_member<&Sound::hand>},
    {"loud", D, read_member<&Sound::loud>},
    {"loud_from", D, read_member<&Sound::loud_from>},
    {"amp", R, read_member<&Sound::amp>},
    {"osc", R, read_member<&Sound::osc>},
    {"fm", R, read_member<&Sound::fm>},
    {"mix", R, read_member<&Sound::mix>},
    {"filters", R, read_member<&Sound::filters>},
    {"lfo", R, read_member<&Sound::lfo>},
    {"env", R, read_member<&Sound::env>},
    {"mods", R, read_member<&Sound::mods>},
    {"macros", D, read_member<&Sound::macros>},
    {"macro_glide", D, read_member<&Sound::macro_glide>},
    {"macro_snaps", D, read_member<&Sound::macro_snaps>},
    {"macro_zero_cc", D, read_member<&Sound::macro_zero_cc>},
    {"macro_snap_cc", D, read_member<&Sound::macro_snap_cc>},
}};

// The version is read as an ordinary field and accepts any u32 at this point; Patch::from_json
// checks its range once the whole kit has been read.
constexpr std::array<Field<Patch>, 11> kPatchFields{{
    {"version", R, read_member<&Patch::version>},
    {"sounds", R, read_member<&Patch::sounds>},
    {"mixer", R, read_member<&Patch::mixer>},
    {"clock_override", D, read_member<&Patch::clock_override>},
    {"clock_bpm", D, read_member<&Patch::clock_bpm>},
    {"midi_channel", D, read_member<&Patch::midi_channel>},
    {"macros", D, read_member<&Patch::macros>},
    {"macro_glide", D, read_member<&Patch::macro_glide>},
    {"macro_snaps", D, read_member<&Patch::macro_snaps>},
    {"macro_zero_cc", D, read_member<&Patch::macro_zero_cc>},
    {"macro_snap_cc", D, read_member<&Patch::macro_snap_cc>},
}};

// Reads nothing but the version and skips the rest of an object, so the version can be judged
// before the layout of the sound matters.
constexpr std::array<Field<SoundFileTag>, 1> kSoundFileTagFields{{
    {"version", R, read_member<&SoundFileTag::version>},
}};

constexpr std::array<Field<SoundFileV1>, 1> kSoundFileV1Fields{{
    {"sound", R, read_member<&SoundFileV1::sound>},
}};

// What a sound holds for the keys older files may lack.
Sound sound_read_defaults() {
    // Several of these differ from the struct's own initial values: vel_level is 127 and not 0,
    // surface is Snare and not Rim, loud is Hard and not Drop. Starting from a plain Sound would
    // therefore change how files without these keys are read. Required keys need no value here,
    // since they are overwritten or the read fails.
    Sound s;
    s.vel_level = 127;
    s.instability = 0;
    s.pressure = Pressure::Chan;
    s.poly_aftertouch = false;
    s.surface = Surface::Snare;
    s.hand = Hand::Press;
    s.loud = Loud::Hard;
    s.loud_from = LoudFrom::Hand;
    s.macros = {};  // value 0, empty name, no controller
    s.macro_glide = MacroGlide::instant();
    return s;
}

// What a kit holds for the keys older files may lack.
Patch patch_read_defaults() {
    Patch p;
    p.clock_override = false;
    p.clock_bpm = 120;
    p.midi_channel = 0;
    // The one value here that differs from a plain Patch: a kit without global macros gets the
    // default set instead of sixteen unnamed ones.
    p.macros = global_macros_default();
    p.macro_glide = MacroGlide::instant();
    return p;
}

// The assignment inside the call resets the target and then passes that same object on. Without
// the reset, a key missing from the document would keep whatever the target held before the read
// instead of its default.
Result<void> read_into(JsonReader& r, Rgb& out) { return read_record(r, "struct Rgb", kRgbFields, out = Rgb{}); }
Result<void> read_into(JsonReader& r, Adsr& out) { return read_record(r, "struct Adsr", kAdsrFields, out = Adsr{}); }
Result<void> read_into(JsonReader& r, Osc& out) { return read_record(r, "struct Osc", kOscFields, out = Osc{}); }
Result<void> read_into(JsonReader& r, FmSlot& out) { return read_record(r, "struct FmSlot", kFmSlotFields, out = FmSlot{}); }
Result<void> read_into(JsonReader& r, FmRow& out) { return read_record(r, "struct FmRow", kFmRowFields, out = FmRow{}); }
Result<void> read_into(JsonReader& r, OscMix& out) { return read_record(r, "struct OscMix", kOscMixFields, out = OscMix{}); }
Result<void> read_into(JsonReader& r, Filter& out) { return read_record(r, "struct Filter", kFilterFields, out = Filter{}); }
Result<void> read_into(JsonReader& r, Lfo& out) { return read_record(r, "struct Lfo", kLfoFields, out = Lfo{}); }
Result<void> read_into(JsonReader& r, ModSlot& out) { return read_record(r, "struct ModSlot", kModSlotFields, out = ModSlot{}); }
Result<void> read_into(JsonReader& r, Macro& out) { return read_record(r, "struct Macro", kMacroFields, out = Macro{}); }
Result<void> read_into(JsonReader& r, Mixer& out) { return read_record(r, "struct Mixer", kMixerFields, out = Mixer{}); }
Result<void> read_into(JsonReader& r, Sound& out) {
    return read_record(r, "struct Sound", kSoundFields, out = sound_read_defaults());
}
Result<void> read_into(JsonReader& r, Patch& out) {
    return read_record(r, "struct Patch", kPatchFields, out = patch_read_defaults());
}
Result<void> read_into(JsonReader& r, SoundFileTag& out) {
    return read_record(r, "struct SoundFileTag", kSoundFileTagFields, out = SoundFileTag{});
}
Result<void> read_into(JsonReader& r, SoundFileV1& out) {
    return read_record(r, "struct SoundFileV1", kSoundFileV1Fields, out = SoundFileV1{sound_read_defaults()});
}

// ---- Enumerations: a word, or an object with one member whose key is the word and whose value
// is the variant's data (null for a variant without data).

struct VariantTag {
    // The position in the word list, which is also the value of the enum.
    std::size_t index = 0;
    bool in_object = false;  // the reader then stands before the variant's value
};

// Finds which variant comes next but does not finish reading it. After a bare word everything is
// consumed; after an object the reader stands before the variant's value, and the caller must read
// that value and then call end_variant.
template <std::size_t N>
Result<VariantTag> read_variant_tag(JsonReader& r, const std::string_view (&words)[N]) {
    const auto find = [&](const std::string& word) -> Result<VariantTag> {
        for (std::size_t i = 0; i < N; ++i) {
            if (words[i] == word) return VariantTag{i, false};
        }
        std::string list;
        // For kFmSourceWords this builds "one of `Off`, `Osc`".
        for (std::size_t i = 0; i < N; ++i) list += (i ? ", `" : "one of `") + std::string(words[i]) + "`";
        return fail("unknown variant `" + word + "`, expected " + list);
    };
    const Next next = r.peek();
    if (next == Next::String) {
        auto word = r.string();
        if (!word) return pass(word);
        return find(*word);
    }
    if (next == Next::Object) {
        if (auto ok = r.begin_object(); !ok) return pass(ok);
        auto key = r.next_key();
        if (!key) return pass(key);
        // An empty object names no variant, so there is nothing to look up.
        if (!*key) return nimbo::invalid_type("map", "an enum variant");
        auto tag = find(**key);
        if (tag) tag->in_object = true;
        return tag;
    }
    auto found = r.describe_next();
    if (!found) return pass(found);
    return nimbo::invalid_type(*found, "an enum variant");
}

// The object form holds exactly one member.
Result<void> end_variant(JsonReader& r) {
    // Needed on success as well, since this call takes the reader past the closing brace. An
    // object such as {"Lfo":1,"Env":2} fails here, after its first member has been read.
    auto key = r.next_key();
    if (!key) return pass(key);
    if (*key) return fail("expected `}`");
    return {};
}

// A variant without data: the bare word, or the object form with null.
Result<void> read_unit_variant(JsonReader& r, const VariantTag& tag) {
    // A bare word has already been consumed, so there is nothing left to read. This makes "Off"
    // and {"Off":null} equivalent.
    if (!tag.in_object) return {};
    if (auto ok = r.null("unit variant"); !ok) return ok;
    return end_variant(r);
}

// A variant with data that came as a bare word.
Result<void> require_data(const VariantTag& tag, std::string_view kind) {
    // Has to be called before the value is read. After a bare word the reader has already moved
    // on, and reading data would take whatever comes next in the document.
    if (tag.in_object) return {};
    return nimbo::invalid_type("unit variant", kind);
}

template <typename E, std::size_t N>
Result<void> read_word_enum(JsonReader& r, const std::string_view (&words)[N], E& out) {
    auto tag = read_variant_tag(r, words);
    if (!tag) return pass(tag);
    if (auto ok = read_unit_variant(r, *tag); !ok) return ok;
    // The cast relies on the word list being in enum order; the index itself is below the list's
    // length because the lookup succeeded. The target is only set once the whole variant has been
    // read.
    out = static_cast<E>(tag->index);
    return {};
}

Result<void> read_into(JsonReader& r, Wave& out) { return read_word_enum(r, kWaveWords, out); }
Result<void> read_into(JsonReader& r, FmLaw& out) { return read_word_enum(r, kFmLawWords, out); }
Result<void> read_into(JsonReader& r, FilterKind& out) { return read_word_enum(r, kFilterKindWords, out); }
Result<void> read_into(JsonReader& r, LfoShape& out) { return read_word_enum(r, kLfoShapeWords, out); }
Result<void> read_into(JsonReader& r, Division& out) { return read_word_enum(r, kDivisionWords, out); }
Result<void> read_into(JsonReader& r, Pressure& out) { return read_word_enum(r, kPressureWords, out); }
Result<void> read_into(JsonReader& r, Surface& out) { return read_word_enum(r, kSurfaceWords, out); }
Result<void> read_into(JsonReader& r, Hand& out) { return read_word_enum(r, kHandWords, out); }
Result<void> read_into(JsonReader& r, Loud& out) { return read_word_enum(r, kLoudWords, out); }
Result<void> read_into(JsonReader& r, LoudFrom& out) { return read_word_enum(r, kLoudFromWords, out); }

// A stand-alone record for the data of the Osc variant. FmSource keeps its law as a raw byte,
// while the document holds a word, so the table needs a member of type FmLaw to reach the right
// reader.
struct FmOscFields {
    std::uint8_t index = 0;
    FmLaw law = FmLaw::Linear;
};
constexpr std::array<Field<FmOscFields>, 2> kFmOscFields{{
    {"index", R, read_member<&FmOscFields::index>},
    {"law", R, read_member<&FmOscFields::law>},
}};

Result<void> read_into(JsonReader& r, FmSource& out) {
    auto tag = read_variant_tag(r, kFmSourceWords);
    if (!tag) return pass(tag);
    if (tag->index == 0) {
        if (auto ok = read_unit_variant(r, *tag); !ok) return ok;
        out = FmSource::off();
        return {};
    }
    if (auto ok = require_data(*tag, "struct variant"); !ok) return ok;
    FmOscFields fields;
    if (auto ok = read_record(r, "struct variant FmSource::Osc", kFmOscFields, fields); !ok) return ok;
    // The inner object has been read by now and this closes the outer one. From
    // {"Osc":{"index":1,"law":"Exp"}} the result has index 1 and law byte 1. The index is not
    // checked against the number of oscillators here.
    if (auto ok = end_variant(r); !ok) return ok;
    out = FmSource::osc(fields.index, fields.law);
    return {};
}

Result<void> read_into(JsonReader& r, MacroGlide& out) {
    auto tag = read_variant_tag(r, kMacroGlideWords);
    if (!tag) return pass(tag);
    if (tag->index == 0) {
        if (auto ok = read_unit_variant(r, *tag); !ok) return ok;
        out = MacroGlide::instant();
        return {};
    }
    if (auto ok = require_data(*tag, "newtype variant"); !ok) return ok;
    // Just a starting value: it is replaced by a successful read and dropped after a failed one.
    // The length is itself a word enum, so the usual form is {"Division":"N1_8t"}.
    Division length = Division::N1_4;
    if (auto ok = read_into(r, length); !ok) return ok;
    if (auto ok = end_variant(r); !ok) return ok;
    out = MacroGlide::division(length);
    return {};
}

Result<void> read_into(JsonReader& r, ModSource& out) {
    auto tag = read_variant_tag(r, kModSourceWords);
    if (!tag) return pass(tag);
    // The cast holds because an assert ties the length of the word list to the number of kinds.
    // The same goes for ModDestKind below.
    const auto kind = static_cast<ModSourceKind>(tag->index);
    ModSource source{kind, 0};
    // Kinds with an index must come as an object, such as {"Env":3}; a bare "Env" is refused. The
    // others take the bare word or null and keep index 0.
    if (ModSource::has_index(kind)) {
        if (auto ok = require_data(*tag, "newtype variant"); !ok) return ok;
        if (auto ok = read_into(r, source.index); !ok) return ok;
        if (auto ok = end_variant(r); !ok) return ok;
    } else if (auto ok = read_unit_variant(r, *tag); !ok) {
        return ok;
    }
    out = source;
    return {};
}

// The two index fields of FmAmount (osc, slot) and MixerSend (osc, filter).
struct IndexPair {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};
constexpr std::array<Field<IndexPair>, 2> kFmAmountFields{{
    {"osc", R, read_member<&IndexPair::first>},
    {"slot", R, read_member<&IndexPair::second>},
}};
constexpr std::array<Field<IndexPair>, 2> kMixerSendFields{{
    {"osc", R, read_member<&IndexPair::first>},
    {"filter", R, read_member<&IndexPair::second>},
}};

Result<void> read_into(JsonReader& r, ModDest& out) {
    auto tag = read_variant_tag(r, kModDestWords);
    if (!tag) return pass(tag);
    const auto kind = static_cast<ModDestKind>(tag->index);
    ModDest dest{kind, 0, 0};
    // The number of indices decides the form the data must have: none for a bare word, one for a
    // number, two for an object with named keys.
    switch (ModDest::index_count(kind)) {
        case 0:
            if (auto ok = read_unit_variant(r, *tag); !ok) return ok;
            break;
        case 1:
            if (auto ok = require_data(*tag, "newtype variant"); !ok) return ok;
            if (auto ok = read_into(r, dest.index); !ok) return ok;
            if (auto ok = end_variant(r); !ok) return ok;
            break;
        default: {
            if (auto ok = require_data(*tag, "struct variant"); !ok) return ok;
            IndexPair pair;
            // Just two kinds carry two indices, so whatever is not FmAmount is read with the keys
            // of MixerSend. A third such kind needs its own branch here, as it does in the writer.
            const bool fm = kind == ModDestKind::FmAmount;
            auto ok = fm ? read_record(r, "struct variant ModDest::FmAmount", kFmAmountFields, pair)
                         : read_record(r, "struct variant ModDest::MixerSend", kMixerSendFields, pair);
            if (!ok) return ok;
            if (auto end = end_variant(r); !end) return end;
            dest.index = pair.first;
            dest.second = pair.second;
        }
    }
    out = dest;
    return {};
}

// ---- Values with several forms, read whole and then matched form by form.

std::optional<std::int64_t> tree_integer(const JsonValue& v, std::int64_t min, std::int64_t max) {
    // Gives nothing for a value of another kind, for a number with no 64-bit integer value and for
    // one outside the bounds, so callers can treat all of these as a form that does not match.
    if (v.kind != JsonValue::Kind::Number) return std::nullopt;
    const auto n = v.number().as_int64();
    if (!n || *n < min || *n > max) return std::nullopt;
    return n;
}

// The older name object {"buf": [bytes], "len": n}; both keys required, others ignored.
std::optional<ShortName> name_from_buf(const JsonValue& v) {
    if (v.kind != JsonValue::Kind::Object) return std::nullopt;
    std::optional<std::string> buf;
    std::optional<std::int64_t> len;
    for (const auto& [key, value] : v.members) {
        if (key == "buf") {
            // A second "buf" is refused instead of replacing the first, in line with how
            // read_record treats repeated keys.
            if (buf || value.kind != JsonValue::Kind::Array) return std::nullopt;
            buf.emplace();
            for (const auto& item : value.items) {
                const auto byte = tree_integer(item, 0, 255);
                if (!byte) return std::nullopt;
                // Bytes from 128 up keep their bit pattern in the cast, so text outside ASCII
                // passes through as it was stored.
                buf->push_back(static_cast<char>(*byte));
            }
        } else if (key == "len") {
            if (len) return std::nullopt;
            len = tree_integer(value, 0, 255);
            if (!len) return std::nullopt;
        }
    }
    if (!buf || !len) return std::nullopt;
    return ShortName::from_raw(*buf, static_cast<std::size_t>(*len));
}

Result<void> read_into(JsonReader& r, ShortName& out) {
    // The form is only known once the value has been looked at, so it is read whole into a tree,
    // and the reader is past it whichever form matches. Text is tried first, then the older
    // object.
    auto v = r.value();
    if (!v) return pass(v);
    if (v->kind == JsonValue::Kind::String) {
        out = ShortName::from_text(v->text);
        return {};
    }
    if (auto name = name_from_buf(*v)) {
        out = *name;
        return {};
    }
    return fail("data did not match any variant of untagged enum NameDef");
}

// Understands two forms: a string, which is the path, and an older object that carries the audio
// itself. No key of the object is required, and an absent one keeps the initial value of Legacy. A
// repeated key or a value of the wrong kind makes the whole sample fail to match.
std::optional<SampleJson> sample_json_from(const JsonValue& v) {
    if (v.kind == JsonValue::Kind::String) return SampleJson{v.text};
    if (v.kind != JsonValue::Kind::Object) return std::nullopt;
    SampleJson::Legacy sample;
    bool seen[4] = {};
    for (const auto& [key, value] : v.members) {
        constexpr std::string_view kKeys[] = {"name", "path", "rate", "frames"};
        std::size_t i = 0;
        while (i < 4 && kKeys[i] != key) ++i;
        // Keys outside the list are ignored with their values, which costs nothing here since the
        // tree has already been read.
        if (i == 4) continue;
        if (seen[i]) return std::nullopt;
        seen[i] = true;
        switch (i) {
            case 0:
            case 1:
                if (value.kind != JsonValue::Kind::String) return std::nullopt;
                (i == 0 ? sample.name : sample.path) = value.text;
                break;
            case 2:
                if (value.kind != JsonValue::Kind::Number) return std::nullopt;
                sample.rate = to_float32(value.number().as_double());
                break;
            default:
                if (value.kind != JsonValue::Kind::Array) return std::nullopt;
                // The frames are the sample's audio, one number each and possibly very many, so
                // the space is taken once instead of growing step by step.
                sample.frames.reserve(value.items.size());
                for (const auto& item : value.items) {
                    if (item.kind != JsonValue::Kind::Number) return std::nullopt;
                    sample.frames.push_back(to_float32(item.number().as_double()));
                }
        }
    }
    return SampleJson{std::move(sample)};
}

Result<void> read_into(JsonReader& r, SampleRef& out) {
    // The work sits in a function outside the unnamed namespace that returns its result by value;
    // this overload adapts it to the form the Osc table needs.
    auto sample = read_osc_sample(r);
    if (!sample) return pass(sample);
    out = std::move(*sample);
    return {};
}

Result<void> read_into(JsonReader& r, SoundFileVersion& out) {
    auto v = r.value();
    if (!v) return pass(v);
    if (v->kind == JsonValue::Kind::String) {
        out = v->text;
        return {};
    }
    // Negative numbers, fractions and anything above the u32 range fall through to the error.
    if (auto n = tree_integer(*v, 0, std::numeric_limits<std::uint32_t>::max())) {
        out = static_cast<std::uint32_t>(*n);
        return {};
    }
    return fail("data did not match any variant of untagged enum SoundFileVersion");
}

}  // namespace

Result<SampleRef> read_osc_sample(JsonReader& r) {
    // Null is a valid sample and means that the oscillator has none. It is told apart from a
    // failed read, which returns an error instead of an empty reference.
    if (r.peek() == Next::Null) {
        if (auto ok = r.null(); !ok) return pass(ok);
        return SampleRef{};
    }
    auto v = r.value();
    if (!v) return pass(v);
    auto json = sample_json_from(*v);
    if (!json) return fail("data did not match any variant of untagged enum SampleJson");
    return Sample::from_sample_json(*json);
}

// The entry point for reading a single value. A failed read may have filled part of the local, so
// only its error is returned and the partial value is dropped.
template <typename T>
Result<T> read_json(JsonReader& r) {
    T out{};
    if (auto ok = read_into(r, out); !ok) return pass(ok);
    return out;
}

// The body of read_json is in this source file, so other files can only link against the types
// listed here. A type that is to be read on its own elsewhere needs a line in this list.
template Result<Patch> read_json<Patch>(JsonReader&);
template Result<Sound> read_json<Sound>(JsonReader&);
template Result<SoundFileTag> read_json<SoundFileTag>(JsonReader&);
template Result<SoundFileV1> read_json<SoundFileV1>(JsonReader&);
template Result<SoundFileVersion> read_json<SoundFileVersion>(JsonReader&);
template Result<Mixer> read_json<Mixer>(JsonReader&);
template Result<Rgb> read_json<Rgb>(JsonReader&);
template Result<Adsr> read_json<Adsr>(JsonReader&);
template Result<Osc> read_json<Osc>(JsonReader&);
template Result<FmSlot> read_json<FmSlot>(JsonReader&);
template Result<FmRow> read_json<FmRow>(JsonReader&);
template Result<OscMix> read_json<OscMix>(JsonReader&);
template Result<Filter> read_json<Filter>(JsonReader&);
template Result<Lfo> read_json<Lfo>(JsonReader&);
template Result<ModSlot> read_json<ModSlot>(JsonReader&);
template Result<Macro> read_json<Macro>(JsonReader&);
template Result<ShortName> read_json<ShortName>(JsonReader&);
template Result<Wave> read_json<Wave>(JsonReader&);
template Result<FmLaw> read_json<FmLaw>(JsonReader&);
template Result<FmSource> read_json<FmSource>(JsonReader&);
template Result<Hand> read_json<Hand>(JsonReader&);
template Result<Loud> read_json<Loud>(JsonReader&);
template Result<LoudFrom> read_json<LoudFrom>(JsonReader&);
template Result<Pressure> read_json<Pressure>(JsonReader&);
template Result<ModSource> read_json<ModSource>(JsonReader&);
template Result<ModDest> read_json<ModDest>(JsonReader&);
template Result<FilterKind> read_json<FilterKind>(JsonReader&);
template Result<LfoShape> read_json<LfoShape>(JsonReader&);
template Result<Division> read_json<Division>(JsonReader&);
template Result<MacroGlide> read_json<MacroGlide>(JsonReader&);
template Result<Surface> read_json<Surface>(JsonReader&);

bool is_readable_sound_version(const SoundFileVersion& version) {
    // The text form knows the one word "v1", so "v2" is refused, while the numbers 1 to 3 are
    // accepted and 0 or 4 are not.
    if (const auto* text = std::get_if<std::string>(&version)) return *text == "v1";
    const std::uint32_t number = std::get<std::uint32_t>(version);
    return number >= 1 && number <= 3;
}

std::optional<Sound> Sound::from_file_json(std::string_view bytes) {
    // The bytes are parsed twice. The first pass reads just the version, so a file with an
    // unsupported one is turned away before its sound is interpreted.
    auto tag = parse_json<SoundFileTag>(bytes);
    if (!tag || !is_readable_sound_version(tag->version)) return std::nullopt;
    auto file = parse_json<SoundFileV1>(bytes);
    if (!file) return std::nullopt;
    // Comes last, because the readers accept values that fit their type but not their range. It
    // also turns an older poly_aftertouch flag into the pressure setting.
    Sound::normalize(file->sound);
    // The sound is a member of a local and would be copied without the explicit move.
    return std::move(file->sound);
}

std::optional<Patch> Patch::from_json(std::string_view bytes) {
    auto patch = parse_json<Patch>(bytes);
    // The version is a field of the kit, so it can only be checked after the whole document has
    // been read: a version 4 kit must still parse before it is refused. Kits accept numbers only,
    // and the text "v1" fails earlier as a wrong type.
    if (!patch || patch->version < 1 || patch->version > 3) return std::nullopt;
    // Runs only on a kit of an accepted version. Samples known by path alone still have no audio
    // afterwards; Patch::load_samples fetches it in a separate step, because it reads files.
    Patch::normalize(*patch);
    return std::move(*patch);
}

}  // namespace korvel
