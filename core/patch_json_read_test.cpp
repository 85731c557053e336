/*
 * Checks the JSON readers and writers of kits and sounds against each other and against fixed
 * texts. Small builders make a valid minimal document, tests swap one fragment of it, and tables
 * pair each changed text with the exact error message, or with an empty string when it must read.
 * parse_json is used where the raw result matters; Patch::from_json and Sound::from_file_json are
 * used where version tests and normalisation must take part as well. Round trips start from a
 * densely filled kit that is normalised first, because reading a kit normalises it and would
 * otherwise change it. The last test feeds cut, random and deeply nested text and asks only that
 * the readers return.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>

#include "core/patch_json.h"

namespace korvel {
namespace {

using nimbo::Result;

// "[x,x,...]" with n copies.
std::string list_of(int n, const std::string& item) {
    // The item goes in verbatim, so it must already be JSON. Counts other than the expected one
    // are allowed on purpose: that is how the tests build lists of 31 or 33 slots.
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
}

// The text with its one occurrence of `from` replaced.
std::string with(const std::string& text, const std::string& from, const std::string& to) {
    // EXPECT is used instead of ASSERT because the fatal form can only stand in a function
    // returning void. When the fragment is missing, at is npos and at + 1 wraps to 0; the second
    // search then finds nothing either, so only the first check reports and the text comes back
    // unchanged.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "not unique: " << from;
    std::string out = text;
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

// The fragments below are also search keys for with(), so their spelling and uniqueness matter.
// Here `null` must occur exactly once, since the sample tests replace it with other sample forms.
const std::string kOsc = R"({"wave":"Sin","semitones":0,"cents":0,"shape":0,"sample":null})";
const std::string kFmRow = R"({"slots":[{"source":"Off","amount":0},{"source":"Off","amount":0},{"source":"Off","amount":0}],"through_zero":false})";
const std::string kMix = R"({"send":[0,0,0,0],"dry":127,"pan":0})";
// The tests replace `18400.0` by its exact spelling; writing it as 18400 would leave nothing to
// replace.
const std::string kFilter = R"({"kind":"Lp24","freq_hz":18400.0,"res":0,"drive":0,"chain":null,"gain":127,"pan":0})";
const std::string kLfo = R"({"shape":"Sin","sync":false,"rate":0,"division":"N1_4","humanise":0,"reset":false})";
const std::string kAdsr = R"({"attack":0,"decay":64,"sustain":0,"release":10})";
const std::string kMod = R"({"source":"Off","cc":1,"dest":"Off","amount":0,"wire":0})";

// A sound object with only the keys that have no default.
std::string minimal_sound(const std::string& name = "Kick") {
    // The name is pasted between quotes without escaping, so it must not hold quotes or
    // backslashes. Tests insert extra keys by replacing `"level":100`, which therefore has to stay
    // unique within one sound; a second key ending in that text and value would break them.
    return R"({"name":")" + name + R"(","color":{"r":1,"g":2,"b":3},"note":36,"voices":2,"level":100,"pan":0,"amp":)" +
           kAdsr + ",\"osc\":" + list_of(4, kOsc) + ",\"fm\":" + list_of(4, kFmRow) + ",\"mix\":" + list_of(4, kMix) +
           ",\"filters\":" + list_of(4, kFilter) + ",\"lfo\":" + list_of(4, kLfo) + ",\"env\":" + list_of(4, kAdsr) +
           ",\"mods\":" + list_of(32, kMod) + "}";
}

// Leaves out soft_clip, which has a default, so it doubles as the test text for a mixer with only
// its required keys.
const std::string kMixer = R"({"mute":[false,false,false,false,false,false],"master":100})";

// `"version":3` occurs once here because sounds carry no version of their own. Text inside a sound
// occurs six times, so a change to a sound must be made before the six copies are joined, not with
// with() on the finished kit.
std::string minimal_kit() {
    return R"({"version":3,"sounds":)" + list_of(6, minimal_sound()) + R"(,"mixer":)" + kMixer + "}";
}

// The version is raw JSON: a caller wanting the text form passes the quotes too, as in "\"v1\"",
// while "3" gives a number.
std::string sound_file(const std::string& version, const std::string& sound = minimal_sound()) {
    return R"({"version":)" + version + R"(,"sound":)" + sound + "}";
}

template <typename T>
std::string error_of(const Result<T>& r) {
    // Success becomes a fixed marker, so one string comparison covers both outcomes and a failing
    // check prints the message that was actually produced.
    return r ? std::string("(read)") : r.error().message;
}

// Whether a whole document reads as one T, for tables that mix readers.
template <typename T>
Result<void> reads_as(const std::string& text) {
    // The value is dropped and only the error kept, which gives every T the same signature. That
    // lets a table hold plain function pointers to readers of different types.
    auto v = parse_json<T>(text);
    if (!v) return std::unexpected(v.error());
    return {};
}

// ---- A kit with every field away from its default and every enumeration variant in use.

Patch populated_kit() {
    // Any value set here must survive normalisation in a form that can be written and read back,
    // or the round trips fail. A new field should get a value other than its default; left at the
    // default, a writer that forgot it would go unnoticed.
    Patch p;
    for (int i = 0; i < kSoundCount; ++i) {
        Sound& s = p.sounds[i];
        // The quotes and the backslash force the writer to escape and the reader to undo it. The
        // name is eight characters long, within the ten that a name given as text keeps.
        s.name = ShortName::from_text("Snd \"" + std::to_string(i) + "\"\\");
        s.color = {static_cast<std::uint8_t>(10 * i), 200, 255};
        s.note = static_cast<std::uint8_t>(36 + i);
        s.voices = static_cast<std::uint8_t>(1 + i);
        s.level = 100 - i;
        s.vel_level = 90;
        s.pan = -20 + i;
        s.instability = 5;
        // With six sounds, i runs from 0 to 5, so the remainders by 2, 3 and 5 used here are all
        // reached at least once.
        s.pressure = static_cast<Pressure>(i % 3);
        s.surface = static_cast<Surface>(i % 5);
        s.hand = static_cast<Hand>(i % 2);
        s.loud = static_cast<Loud>(i % 3);
        s.loud_from = static_cast<LoudFrom>(i % 5);
        s.amp = {1, 2, 3, 4};
        for (int j = 0; j < kOscCount; ++j) {
            // Numbers the oscillators across the whole kit, 0 to 23 for six sounds of four. Taking
            // it modulo a variant count steps through the variants from sound to sound; with the
            // nine waves, sound 0 has 0 to 3, sound 1 has 4 to 7, and sound 2 starts at 8 and
            // wraps to 0.
            const int k = i * 4 + j;
            Osc& o = s.osc[j];
            o.wave = static_cast<Wave>(k % kWaveCount);
            o.semitones = -12 + j;
            o.cents = 50 - j;
            o.shape = 64 + j;
            // Only the first oscillator has a sample, so both the path and the null form are
            // written. Data stays empty and the rate 0 because a document carries nothing but the
            // path.
            if (j == 0) o.sample = std::make_shared<const Sample>(Sample{"kick.wav", "kits/kick.wav", {}, 0.0f});
            FmRow& row = s.fm[j];
            // The three slots cover a source without data and both FM laws, with a different
            // amount in each so that a change of order would show.
            row.slots = {FmSlot{FmSource::off(), 1}, FmSlot{FmSource::osc(static_cast<std::uint8_t>(j), FmLaw::Exp), 2},
                         FmSlot{FmSource::osc(3, FmLaw::Linear), 127}};
            row.through_zero = j % 2 == 1;
            s.mix[j] = OscMix{{1, 2, 3, 4}, 100, 10 - j};
            Filter& f = s.filters[j];
            f.kind = static_cast<FilterKind>(k % kFilterKindCount);
            // The kits are compared with exact equality, so a fraction such as 497.7371 also
            // checks that the writer gives enough digits to get the same float back. The table has
            // four entries, one for each value of j.
            const float freqs[] = {497.7371f, 20.0f, 20000.0f, 6541.6875f};
            f.freq_hz = freqs[j];
            f.res = 3;
            f.drive = 4;
            // Filters 0 to 2 get the chain values 1 to 3 and filter 3 keeps its empty one, so both
            // the number and the absent form are written.
            if (j < 3) f.chain = static_cast<std::uint8_t>(j + 1);
            f.gain = 120;
            f.pan = -63;
            s.lfo[j] = Lfo{static_cast<LfoShape>(k % kLfoShapeCount), j % 2 == 0, 70,
                           static_cast<Division>(k % kDivisionCount), 9, j % 2 == 1};
            s.env[j] = {10, 20, 30, 40 + j};
        }
        for (int m = 0; m < kModSlotCount; ++m) {
            ModSlot& slot = s.mods[m];
            // The shift by i gives the same slot a different kind in each sound. The round-trip
            // test counts the kinds that result, so a kind this formula no longer reaches is
            // reported there.
            slot.source = ModSource{static_cast<ModSourceKind>((m + i) % kModSourceKindCount), static_cast<std::uint8_t>(m % 4)};
            const auto dest_kind = static_cast<ModDestKind>((m + i) % kModDestKindCount);
            // A slot that modulates an amount points at another slot.
            const auto index = static_cast<std::uint8_t>(dest_kind == ModDestKind::ModAmount ? (m + 1) % 32 : m % 4);
            // For m = 1 a kind that is not ModAmount gets index 1 and second number 2, so a reader
            // that swapped the two would be caught. For ModAmount the index is the following slot,
            // and slot 31 wraps to 0.
            slot.dest = ModDest{dest_kind, index, static_cast<std::uint8_t>((m + 1) % 3)};
            slot.cc = static_cast<std::uint8_t>(m);
            // Runs from -127 at slot 0 to 121 at slot 31, so negative and positive amounts are
            // both written.
            slot.amount = m * 8 - 127;
            slot.wire = static_cast<std::uint8_t>(m);
        }
        for (int m = 0; m < kSoundMacroCount; ++m) {
            // Odd macros have a controller (21 for m = 1) and even ones none, which exercises both
            // the number and the empty form of an optional field.
            s.macros[m] = Macro{ShortName::from_text("M" + std::to_string(m)),
                                m % 2 ? std::optional<std::uint8_t>(m + 20) : std::nullopt, m * 10};
        }
        // Sounds 0, 2 and 4 take the divisions numbered 0, 4 and 8; the odd ones use the variant
        // that carries no data.
        s.macro_glide = i % 2 ? MacroGlide::instant() : MacroGlide::division(static_cast<Division>(i * 2));
        // Only one snapshot is filled. The others stay empty and must come back empty, not as
        // lists of zeros.
        s.macro_snaps[1] = MacroSnap<kSoundMacroCount>{0, 1, 2, 3, 4, 5, 6, 127};
        s.macro_zero_cc = i % 2 ? std::optional<std::uint8_t>(5) : std::nullopt;
        s.macro_snap_cc = {std::nullopt, 7, std::nullopt, 127};
    }
    p.mixer = Mixer{{true, false, true, false, false, true}, 100, true};
    p.clock_override = true;
    p.clock_bpm = 133;
    p.midi_channel = 10;
    for (int m = 0; m < kGlobalMacroCount; ++m) {
        p.macros[m] = Macro{ShortName::from_text("G" + std::to_string(m)), std::optional<std::uint8_t>(m + 1), 127 - m};
    }
    p.macro_glide = MacroGlide::division(Division::N1_8t);
    // A snapshot that is present but all zero is different from an absent one; the pair of this
    // and the untouched entries checks that the difference survives.
    p.macro_snaps[0] = MacroSnap<kGlobalMacroCount>{};
    p.macro_snaps[3] = MacroSnap<kGlobalMacroCount>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    p.macro_zero_cc = 64;
    p.macro_snap_cc = {1, std::nullopt, 3, std::nullopt};
    return p;
}

// Samples come back as new references holding only the path; make the expectation share them.
void adopt_samples(Sound& expected, const Sound& actual) {
    for (int j = 0; j < kOscCount; ++j) {
        const SampleRef& got = actual.osc[j].sample;
        const SampleRef& want = expected.osc[j].sample;
        // Null must agree on both sides before want is dereferenced below. A failed ASSERT leaves
        // only this helper, not the calling test, so the comparison that follows there still runs.
        ASSERT_EQ(got == nullptr, want == nullptr) << j;
        if (!got) continue;
        EXPECT_EQ(got->path, want->path);
        // No name is written, so this one has been derived from the last part of kits/kick.wav.
        EXPECT_EQ(got->name, "kick.wav");
        EXPECT_TRUE(got->data.empty());
        // From here both sides hold the same reference, so the later comparison of whole sounds
        // says nothing about samples. The checks just above are what tests them.
        expected.osc[j].sample = got;
    }
}

TEST(PatchJsonRead, PopulatedKitRoundTrips) {
    Patch kit = populated_kit();
    Patch::normalize(kit);
    // A second pass must change nothing. Reading normalises again, so if one pass were not enough
    // the kit read back would differ from the one written, and the failure would look like a JSON
    // fault.
    ASSERT_EQ(kit, [&] { Patch again = kit; Patch::normalize(again); return again; }()) << "fixture not normal";
    // Every variant of the data-carrying enumerations is in use.
    std::set<int> sources, dests;
    // Gathers the kinds over all sounds, after normalisation, so a kind that normalising had
    // replaced would be missing from the count.
    for (const auto& s : kit.sounds)
        for (const auto& m : s.mods) sources.insert(int(m.source.kind)), dests.insert(int(m.dest.kind));
    ASSERT_EQ(sources.size(), std::size_t(kModSourceKindCount));
    ASSERT_EQ(dests.size(), std::size_t(kModDestKindCount));

    // The writer puts version 3 in the text whatever the field holds. Writing with 2 and expecting
    // 3 proves that the field is not simply copied.
    kit.version = 2;
    auto back = Patch::from_json(Patch::to_json(kit));
    ASSERT_TRUE(back.has_value());
    kit.version = 3;
    for (int i = 0; i < kSoundCount; ++i) adopt_samples(kit.sounds[i], back->sounds[i]);
    EXPECT_EQ(*back, kit);
    // Compares text as well as values, which does not depend on how equality is defined for each
    // type.
    EXPECT_EQ(Patch::to_json(*back), Patch::to_json(kit));
}

TEST(PatchJsonRead, SoundFileRoundTripsWithoutGlobalSlots) {
    Patch kit = populated_kit();
    Patch::normalize(kit);
    // Takes a copy, because adopt_samples and the loop below change the expected sound.
    Sound sound = kit.sounds[1];
    auto back = Sound::from_file_json(Sound::to_file_json(sound));
    ASSERT_TRUE(back.has_value());
    adopt_samples(sound, *back);
    int dropped = 0;
    // A slot driven by a Global source does not survive the trip through a sound file and comes
    // back as an unused slot. The expectation is changed in the same way before the comparison.
    for (auto& slot : sound.mods) {
        if (slot.source.kind == ModSourceKind::Global) slot = ModSlot::unused(), ++dropped;
    }
    // Guards the test itself: without a Global slot in the fixture, the comparison would pass
    // without testing the rule.
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(*back, sound);
}

TEST(PatchJsonRead, InvalidUtf8NameComesBackEmpty) {
    Patch kit = populated_kit();
    Patch::normalize(kit);
    // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it; `(` is
    // 0x28, so the name is invalid. It is set after normalising so that the writer is what meets
    // the bad bytes.
    kit.sounds[2].name = ShortName::from_raw("\xC3(", 2);
    auto back = Patch::from_json(Patch::to_json(kit));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->sounds[2].name, ShortName::empty());
}

// ---- Sound objects.

TEST(PatchJsonRead, SoundDefaultsForAbsentKeys) {
    // parse_json does not normalise, so the values checked here are the reader's own defaults. The
    // last two checks confirm that required keys still come from the text.
    auto s = parse_json<Sound>(minimal_sound());
    ASSERT_TRUE(s.has_value()) << s.error().message;
    EXPECT_EQ(s->vel_level, 127);
    EXPECT_EQ(s->instability, 0);
    EXPECT_EQ(s->pressure, Pressure::Chan);
    EXPECT_EQ(s->surface, Surface::Snare);
    EXPECT_EQ(s->hand, Hand::Press);
    EXPECT_EQ(s->loud, Loud::Hard);
    EXPECT_EQ(s->loud_from, LoudFrom::Hand);
    EXPECT_EQ(s->macros, (std::array<Macro, kSoundMacroCount>{}));
    EXPECT_TRUE(s->macro_glide.is_instant());
    for (const auto& snap : s->macro_snaps) EXPECT_FALSE(snap.has_value());
    EXPECT_FALSE(s->macro_zero_cc.has_value());
    for (const auto& cc : s->macro_snap_cc) EXPECT_FALSE(cc.has_value());
    EXPECT_EQ(s->name, ShortName::from_text("Kick"));
    EXPECT_EQ(s->amp, (Adsr{0, 64, 0, 10}));
}

TEST(PatchJsonRead, SoundValueRules) {
    // Changes are made to this one text, so apart from the first three each case differs from a
    // readable sound in a single place and its error can only come from there.
    const std::string base = minimal_sound();
    struct Case { const char* name; std::string text; const char* error; };  // "" reads
    // Values are held to their type, not to a musical range: level 300 reads, while 2147483648 is
    // one more than an i32 holds. Only known keys may not repeat; `x` occurs twice in one case and
    // is skipped both times, though a skipped value must still be valid JSON. Lists fail
    // differently on each side: 31 slots are an invalid length, while after 32 the reader wants
    // the closing bracket and calls a 33rd trailing characters. In the last case one slot is added
    // to 31, so the length is right and only `cc` is missing.
    const Case cases[] = {
        {"empty object", "{}", "missing field `name`"},
        {"not an object", "3", "invalid type: integer `3`, expected struct Sound"},
        {"nothing", "", "EOF while parsing a value"},
        {"level 100.0", with(base, "\"level\":100", "\"level\":100.0"), "invalid type: floating point `100.0`, expected i32"},
        {"level 1e2", with(base, "\"level\":100", "\"level\":1e2"), "invalid type: floating point `1e2`, expected i32"},
        {"level as text", with(base, "\"level\":100", "\"level\":\"100\""), "invalid type: string \"100\", expected i32"},
        {"level -7 and 300 read", with(base, "\"level\":100", "\"level\":300,\"instability\":-7"), ""},
        {"level past i32", with(base, "\"level\":100", "\"level\":2147483648"), "invalid value: integer `2147483648`, expected i32"},
        {"note 300", with(base, "\"note\":36", "\"note\":300"), "invalid value: integer `300`, expected u8"},
        {"voices 0 reads", with(base, "\"voices\":2", "\"voices\":0"), ""},
        {"vel_level null", with(base, "\"level\":100", "\"level\":100,\"vel_level\":null"), "invalid type: null, expected i32"},
        {"macro_zero_cc null", with(base, "\"level\":100", "\"level\":100,\"macro_zero_cc\":null"), ""},
        {"boolean as number", with(base, "\"level\":100", "\"level\":100,\"poly_aftertouch\":1"), "invalid type: integer `1`, expected a boolean"},
        {"repeated key", with(base, "\"level\":100", "\"level\":100,\"level\":100"), "duplicate field `level`"},
        {"unknown keys skipped", with(base, "\"level\":100", R"("Name":1,"x":{"a":[[{}],{"b":null}]},"x":2,"level":100)"), ""},
        {"malformed skipped value", with(base, "\"level\":100", R"("x":[1,,2],"level":100)"), "expected value"},
        {"escaped key", with(base, "\"level\":100", R"("lev\u0065l":100)"), ""},
        {"Name is not name", with(base, R"("name":"Kick")", R"("Name":"Kick")"), "missing field `name`"},
        {"31 mods", with(base, list_of(32, kMod), list_of(31, kMod)), "invalid length 31, expected an array of length 32"},
        {"33 mods", with(base, list_of(32, kMod), list_of(33, kMod)), "trailing characters"},
        {"mods trailing comma", with(base, list_of(32, kMod), list_of(32, kMod).insert(list_of(32, kMod).size() - 1, ",")), "trailing comma"},
        {"mods not a list", with(base, list_of(32, kMod), "{}"), "invalid type: map, expected an array of length 32"},
        {"snapshot of 7", with(base, "\"level\":100", "\"level\":100,\"macro_snaps\":[null,[1,2,3,4,5,6,7],null,null]"), "invalid length 7, expected an array of length 8"},
        {"snapshot entries", with(base, "\"level\":100", "\"level\":100,\"macro_snaps\":[null,[1,2,3,4,5,6,7,8],null,null]"), ""},
        {"name null", with(base, R"("name":"Kick")", R"("name":null)"), "data did not match any variant of untagged enum NameDef"},
        {"name as list", with(base, R"("name":"Kick")", R"("name":[75])"), "data did not match any variant of untagged enum NameDef"},
        {"name buf without len", with(base, R"("name":"Kick")", R"("name":{"buf":[75]})"), "data did not match any variant of untagged enum NameDef"},
        {"name buf twice", with(base, R"("name":"Kick")", R"("name":{"buf":[75],"len":1,"buf":[75]})"), "data did not match any variant of untagged enum NameDef"},
        {"mod slot without cc", with(base, list_of(32, kMod), list_of(31, kMod) .insert(1, R"({"source":"Off","dest":"Off","amount":0},)")), "missing field `cc`"},
    };
    for (const auto& c : cases) {
        auto s = parse_json<Sound>(c.text);
        // An empty expectation stands for success and is turned into the same marker that error_of
        // gives for a value that was read.
        EXPECT_EQ(error_of(s), *c.error ? c.error : "(read)") << c.name;
    }
}

TEST(PatchJsonRead, SoundValuesReadUnclampedThenNormalise) {
    const std::string base = minimal_sound();
    // Three values that the reader accepts as they are and that normalising then changes: a level
    // above 127, controller 0, and the old aftertouch flag.
    auto s = parse_json<Sound>(with(base, "\"level\":100", R"("level":300,"macro_zero_cc":0,"poly_aftertouch":true)"));
    ASSERT_TRUE(s.has_value()) << s.error().message;
    EXPECT_EQ(s->level, 300);
    EXPECT_EQ(s->macro_zero_cc, std::optional<std::uint8_t>(0));
    // Has to be called by hand, since parse_json leaves the value raw. Level 300 becomes 127,
    // controller 0 becomes no controller, and the flag turns the default Chan pressure into Poly.
    Sound::normalize(*s);
    EXPECT_EQ(s->level, 127);
    EXPECT_FALSE(s->macro_zero_cc.has_value());
    EXPECT_EQ(s->pressure, Pressure::Poly);
    // The old flag is read but not written again; its meaning now travels in `pressure`.
    EXPECT_EQ(Sound::to_file_json(*s).find("poly_aftertouch"), std::string::npos);

    // Beside mpe the legacy flag changes nothing.
    auto mpe = parse_json<Sound>(with(base, "\"level\":100", R"("level":1,"pressure":"mpe","poly_aftertouch":true)"));
    ASSERT_TRUE(mpe.has_value());
    Sound::normalize(*mpe);
    EXPECT_EQ(mpe->pressure, Pressure::Mpe);
}

TEST(PatchJsonRead, SoundArrayForm) {
    // Positions 0..21 in order, with poly_aftertouch at 9.
    const std::string head = R"(["Kick",{"r":1,"g":2,"b":3},36,2,100,90,0,4,"poly",false,"Tom","Rise","soft","vel",)" + kAdsr +
                             "," + list_of(4, kOsc) + "," + list_of(4, kFmRow) + "," + list_of(4, kMix) + "," +
                             list_of(4, kFilter) + "," + list_of(4, kLfo) + "," + list_of(4, kAdsr);
    // An array may stop early when everything after that point has a default. Position 21, the
    // mods, is the last required one, so these 22 elements are enough.
    auto s = parse_json<Sound>(head + "," + list_of(32, kMod) + "]");
    ASSERT_TRUE(s.has_value()) << s.error().message;
    EXPECT_EQ(s->vel_level, 90);
    EXPECT_EQ(s->surface, Surface::Tom);
    EXPECT_EQ(s->loud_from, LoudFrom::Vel);
    EXPECT_TRUE(s->macro_glide.is_instant());

    // The head holds positions 0 to 20, which is 21 elements. The message still names all 27,
    // optional ones included.
    EXPECT_EQ(error_of(parse_json<Sound>(head + "]")), "invalid length 21, expected struct Sound with 27 elements");
    // Adds the five optional positions after the mods: macros, glide, snapshots, zero controller
    // and snapshot controllers, which makes 22 + 5 = 27.
    const std::string full = head + "," + list_of(32, kMod) + "," + list_of(8, R"({"name":"m"})") +
                             R"(,"Instant",[null,null,null,null],null,[null,null,null,null])";
    EXPECT_EQ(error_of(parse_json<Sound>(full + "]")), "(read)");
    // A 28th element is refused; unlike an unknown key, an extra position is not skipped.
    EXPECT_EQ(error_of(parse_json<Sound>(full + ",1]")), "trailing characters");
}

// ---- Sub-records.

TEST(PatchJsonRead, RecordRules) {
    // The reader is stored beside its text, so records of different types share one table.
    struct Case { const char* name; Result<void> (*read)(const std::string&); std::string text; const char* error; };
    const auto osc = reads_as<Osc>;
    const auto filter = reads_as<Filter>;
    const auto macro = reads_as<Macro>;
    const auto mixer = reads_as<Mixer>;
    const auto mod = reads_as<ModSlot>;
    const auto row = reads_as<FmRow>;
    const auto rgb = reads_as<Rgb>;
    // A field that may be null can still be required: an oscillator needs its `sample` key, while
    // a filter may leave out `chain`. In array form chain cannot be left out, because gain and pan
    // come after it: with six elements, the fifth is taken as chain and the sixth as gain, and pan
    // is missing. Defaults at the end of an array may be dropped, so a ModSlot reads from four
    // elements without its wire and a Macro from its name alone.
    const Case cases[] = {
        {"osc without sample", osc, R"({"wave":"Sin","semitones":0,"cents":0,"shape":0})", "missing field `sample`"},
        {"osc as array", osc, R"(["Saw",1,2,3,"a.wav"])", ""},
        {"filter without chain", filter, R"({"kind":"Lp24","freq_hz":1000,"res":0,"drive":0,"gain":0,"pan":0})", ""},
        {"filter array of 6", filter, R"(["Lp24",1000,0,0,0,0])", "invalid length 6, expected struct Filter with 7 elements"},
        {"filter array of 7", filter, R"(["Lp24",1000,0,0,null,0,0])", ""},
        {"freq null", filter, with(kFilter, "18400.0", "null"), "invalid type: null, expected f32"},
        {"freq as text", filter, with(kFilter, "18400.0", "\"1\""), "invalid type: string \"1\", expected f32"},
        {"macro with name only", macro, R"({"name":"A"})", ""},
        {"macro without name", macro, R"({"cc":3,"value":1})", "missing field `name`"},
        {"macro array", macro, R"(["A"])", ""},
        {"macro empty array", macro, "[]", "invalid length 0, expected struct Macro with 3 elements"},
        {"mixer without soft_clip", mixer, kMixer, ""},
        {"mixer without master", mixer, R"({"mute":[false,false,false,false,false,false]})", "missing field `master`"},
        {"mute of 5", mixer, R"({"mute":[false,false,false,false,false],"master":1})", "invalid length 5, expected an array of length 6"},
        {"mute of numbers", mixer, R"({"mute":[0,0,0,0,0,0],"master":1})", "invalid type: integer `0`, expected a boolean"},
        {"mod slot without wire", mod, R"({"source":"Off","cc":1,"dest":"Off","amount":0})", ""},
        {"mod slot array of 4", mod, R"(["Off",1,"Off",0])", ""},
        {"mod slot array of 3", mod, R"(["Off",1,"Off"])", "invalid length 3, expected struct ModSlot with 5 elements"},
        {"mod slot as text", mod, "\"Off\"", "invalid type: string \"Off\", expected struct ModSlot"},
        {"mod slot cc null", mod, R"({"source":"Off","cc":null,"dest":"Off","amount":0})", "invalid type: null, expected u8"},
        {"fm row of 2 slots", row, R"({"slots":[{"source":"Off","amount":0},{"source":"Off","amount":0}],"through_zero":true})",
         "invalid length 2, expected an array of length 3"},
        {"rgb too long", rgb, "[1,2,3,4]", "trailing characters"},
        {"rgb repeated", rgb, R"({"r":1,"g":2,"b":3,"r":1})", "duplicate field `r`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.read(c.text)), *c.error ? c.error : "(read)") << c.name;
    }
}

TEST(PatchJsonRead, FrequenciesTakeAnyNumber) {
    // Float fields take integers and exponents, whereas integer fields refuse even 1e2. All four
    // spellings mean 1000, which a float holds exactly, so plain equality is right here.
    for (const char* text : {"1000", "1000.0", "1e3", "10000e-1"}) {
        auto f = parse_json<Filter>(with(kFilter, "18400.0", text));
        ASSERT_TRUE(f.has_value()) << text;
        EXPECT_EQ(f->freq_hz, 1000.0f) << text;
    }
}

// ---- Enumerations.

TEST(PatchJsonRead, EnumerationForms) {
    struct Case { const char* name; Result<void> (*read)(const std::string&); const char* text; const char* error; };
    const auto wave = reads_as<Wave>;
    const auto fm = reads_as<FmSource>;
    const auto src = reads_as<ModSource>;
    const auto dest = reads_as<ModDest>;
    const auto glide = reads_as<MacroGlide>;
    const auto loud = reads_as<Loud>;
    // A variant without data is a bare word or an object whose single member is null. One with a
    // single value needs the object form, as in {"Lfo":2}, and one with several fields takes an
    // object or an array inside it. Names are case-sensitive, and a second member fails where the
    // closing brace is expected. Numbers are bounded only by u8: 255 reads, 300 does not. The
    // unknown-variant messages list every accepted name in order, so adding or moving a variant
    // changes the expected text.
    const Case cases[] = {
        {"word", wave, R"("Phx")", ""},
        {"object with null", wave, R"({"Sin":null})", ""},
        {"object with 0", wave, R"({"Sin":0})", "invalid type: integer `0`, expected unit variant"},
        {"lower case", wave, R"("sin")", "unknown variant `sin`, expected one of `Sin`, `Sqr`, `Saw`, `Tri`, `White`, `Pink`, `Wav`, `Phy`, `Phx`"},
        {"number", wave, "0", "invalid type: integer `0`, expected an enum variant"},
        {"null", wave, "null", "invalid type: null, expected an enum variant"},
        {"array", wave, R"(["Sin"])", "invalid type: sequence, expected an enum variant"},
        {"empty object", wave, "{}", "invalid type: map, expected an enum variant"},
        {"two members", wave, R"({"Sin":null,"Saw":null})", "expected `}`"},
        {"upper-case Loud", loud, R"("Hard")", "unknown variant `Hard`, expected one of `drop`, `hard`, `soft`"},
        {"fm osc bare", fm, R"("Osc")", "invalid type: unit variant, expected struct variant"},
        {"fm osc object", fm, R"({"Osc":{"index":2,"law":"Exp"}})", ""},
        {"fm osc array", fm, R"({"Osc":[2,"Exp"]})", ""},
        {"fm osc without law", fm, R"({"Osc":{"index":2}})", "missing field `law`"},
        {"fm osc short array", fm, R"({"Osc":[2]})", "invalid length 1, expected struct variant FmSource::Osc with 2 elements"},
        {"fm off with data", fm, R"({"Off":0})", "invalid type: integer `0`, expected unit variant"},
        {"lfo 2", src, R"({"Lfo":2})", ""},
        {"lfo 255 reads", src, R"({"Lfo":255})", ""},
        {"lfo null", src, R"({"Lfo":null})", "invalid type: null, expected u8"},
        {"lfo 300", src, R"({"Lfo":300})", "invalid value: integer `300`, expected u8"},
        {"lfo bare", src, R"("Lfo")", "invalid type: unit variant, expected newtype variant"},
        {"amp env", src, R"("AmpEnv")", ""},
        {"fm amount", dest, R"({"FmAmount":{"osc":1,"slot":2}})", ""},
        {"mixer send without filter", dest, R"({"MixerSend":{"osc":1}})", "missing field `filter`"},
        {"mixer send array", dest, R"({"MixerSend":[1,2,3]})", "trailing characters"},
        {"mod amount", dest, R"({"ModAmount":31})", ""},
        {"amp level word", dest, R"("AmpLevel")", ""},
        {"filter freq bare", dest, R"("FilterFreq")", "invalid type: unit variant, expected newtype variant"},
        {"glide word", glide, R"({"Division":"N1_4"})", ""},
        {"glide object", glide, R"({"Division":{"N1_4":null}})", ""},
        {"glide bare", glide, R"("Division")", "invalid type: unit variant, expected newtype variant"},
        {"division as glide", glide, R"("N1_4")", "unknown variant `N1_4`, expected one of `Instant`, `Division`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.read(c.text)), *c.error ? c.error : "(read)") << c.name;
    }
}

TEST(PatchJsonRead, EnumerationValues) {
    EXPECT_EQ(parse_json<Wave>(R"({"Sin":null})").value(), Wave::Sin);
    // The array form goes by position, index first and law second; the object form on the next
    // line gives the same value with its keys in the other order.
    EXPECT_EQ(parse_json<FmSource>(R"({"Osc":[2,"Exp"]})").value(), FmSource::osc(2, FmLaw::Exp));
    EXPECT_EQ(parse_json<FmSource>(R"({"Osc":{"law":"Exp","index":2}})").value(), FmSource::osc(2, FmLaw::Exp));
    EXPECT_EQ(parse_json<ModSource>(R"({"Global":15})").value(), (ModSource{ModSourceKind::Global, 15}));
    // osc lands in the first number and filter in the second; using 3 and 1 makes a swap visible.
    EXPECT_EQ(parse_json<ModDest>(R"({"MixerSend":{"osc":3,"filter":1}})").value(), (ModDest{ModDestKind::MixerSend, 3, 1}));
    EXPECT_EQ(parse_json<MacroGlide>(R"({"Division":{"N1_8t":null}})").value(), MacroGlide::division(Division::N1_8t));
    EXPECT_EQ(parse_json<LoudFrom>(R"("vel")").value(), LoudFrom::Vel);
}

// ---- Kits.

TEST(PatchJsonRead, MinimalKitTakesDefaults) {
    // Goes through the full kit reader, so these defaults are also shown to pass normalisation
    // unchanged.
    auto p = Patch::from_json(minimal_kit());
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p->clock_override);
    EXPECT_EQ(p->clock_bpm, 120);
    EXPECT_EQ(p->midi_channel, 0);
    // The default names of the kit's macros depend on their position, unlike the macros of a
    // sound, which default to a plain Macro.
    for (int i = 0; i < kGlobalMacroCount; ++i) {
        EXPECT_EQ(p->macros[i], (Macro{ShortName::from_text(global_macro_default_name(i)), std::nullopt, 0})) << i;
    }
    EXPECT_TRUE(p->macro_glide.is_instant());
    for (const auto& snap : p->macro_snaps) EXPECT_FALSE(snap.has_value());
    EXPECT_FALSE(p->macro_zero_cc.has_value());
    for (const auto& cc : p->macro_snap_cc) EXPECT_FALSE(cc.has_value());
    EXPECT_FALSE(p->mixer.soft_clip);
}

TEST(PatchJsonRead, KitRules) {
    // The same text that minimal_kit embeds. Replacing the whole list at once keeps the match
    // unique, which a single sound would not be.
    const std::string sounds = list_of(6, minimal_sound());
    const std::string kit = minimal_kit();
    struct Case { const char* name; std::string text; const char* error; };
    // These go through parse_json, so version 7 and a tempo of 500 read; refusing the one and
    // limiting the other is left to Patch::from_json. In array form the first three of 11
    // elements, version, sounds and mixer, are enough. A kit snapshot has 16 entries, so the eight
    // that suit a sound are too few. White space may follow the document, but a leading byte-order
    // mark is not white space and fails at the first byte.
    const Case cases[] = {
        {"empty", "{}", "missing field `version`"},
        {"version only", R"({"version":3})", "missing field `sounds`"},
        {"no mixer", R"({"version":3,"sounds":)" + sounds + "}", "missing field `mixer`"},
        {"five sounds", with(kit, sounds, list_of(5, minimal_sound())), "invalid length 5, expected an array of length 6"},
        {"seven sounds", with(kit, sounds, list_of(7, minimal_sound())), "trailing characters"},
        {"version twice", with(kit, "\"version\":3", "\"version\":3,\"version\":3"), "duplicate field `version`"},
        {"version as text", with(kit, "\"version\":3", "\"version\":\"3\""), "invalid type: string \"3\", expected u32"},
        {"version 7 reads raw", with(kit, "\"version\":3", "\"version\":7"), ""},
        {"bpm 120.0", with(kit, "\"version\":3", "\"version\":3,\"clock_bpm\":120.0"), "invalid type: floating point `120.0`, expected i32"},
        {"bpm 500 reads raw", with(kit, "\"version\":3", "\"version\":3,\"clock_bpm\":500"), ""},
        {"channel 300", with(kit, "\"version\":3", "\"version\":3,\"midi_channel\":300"), "invalid value: integer `300`, expected u8"},
        {"unknown key", with(kit, "\"version\":3", "\"version\":3,\"future\":{\"x\":[1]}"), ""},
        {"array form", "[3," + sounds + "," + kMixer + "]", ""},
        {"short array form", "[3," + sounds + "]", "invalid length 2, expected struct Patch with 11 elements"},
        {"15 global macros", with(kit, "\"version\":3", "\"version\":3,\"macros\":" + list_of(15, R"({"name":"a"})")),
         "invalid length 15, expected an array of length 16"},
        {"snapshot of 8 in a kit", with(kit, "\"version\":3", "\"version\":3,\"macro_snaps\":[null,[1,2,3,4,5,6,7,8],null,null]"),
         "invalid length 8, expected an array of length 16"},
        {"trailing space", kit + " \r\n\t", ""},
        {"trailing text", kit + " x", "trailing characters"},
        {"byte-order mark", "\xEF\xBB\xBF" + kit, "expected value"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(parse_json<Patch>(c.text)), *c.error ? c.error : "(read)") << c.name;
}

TEST(PatchJsonRead, KitVersionsAndNormalisation) {
    const std::string kit = minimal_kit();
    // Versions 1 to 3 are accepted here. The next line shows that the type counts as well as the
    // value: 3.0 and "3" are refused although they name a supported version.
    for (const char* v : {"1", "2", "3"}) EXPECT_TRUE(Patch::from_json(with(kit, "\"version\":3", std::string("\"version\":") + v))) << v;
    for (const char* v : {"0", "4", "7", "\"3\"", "3.0"}) EXPECT_FALSE(Patch::from_json(with(kit, "\"version\":3", std::string("\"version\":") + v))) << v;

    auto p = Patch::from_json(with(kit, "\"version\":3", R"("version":1,"clock_bpm":500,"extra":1)"));
    ASSERT_TRUE(p.has_value());
    // Reading limits the tempo, 500 to 300, but keeps the version as it was in the text. Only
    // writing raises it to 3, as the check on the new text shows.
    EXPECT_EQ(p->clock_bpm, 300);
    EXPECT_EQ(p->version, 1u);
    const std::string again = Patch::to_json(*p);
    EXPECT_TRUE(again.starts_with(R"({"version":3,)"));
    // Unknown keys are skipped, not stored, so reading and writing a kit loses them.
    EXPECT_EQ(again.find("extra"), std::string::npos);
}

// ---- Sound files and their legacy forms.

TEST(PatchJsonRead, SoundFileVersions) {
    struct Case { const char* version; bool reads; };
    // The text form is accepted only as exactly "v1"; "3" in quotes is not a number here.
    // 4294967296 is one more than a u32 can hold.
    const Case cases[] = {{"\"v1\"", true}, {"1", true}, {"2", true}, {"3", true}, {"\"V1\"", false}, {"\"3\"", false},
                          {"0", false}, {"4", false}, {"3.5", false}, {"-1", false}, {"4294967296", false}, {"null", false}};
    for (const auto& c : cases) EXPECT_EQ(Sound::from_file_json(sound_file(c.version)).has_value(), c.reads) << c.version;

    // The version is either text or a whole number. 3.5 is neither, and the error names the choice
    // as a whole instead of one failed attempt.
    EXPECT_EQ(error_of(parse_json<SoundFileTag>(sound_file("3.5"))), "data did not match any variant of untagged enum SoundFileVersion");
    EXPECT_EQ(error_of(parse_json<SoundFileV1>(R"({"version":3})")), "missing field `sound`");
    EXPECT_EQ(error_of(parse_json<SoundFileTag>(R"({"sound":{}})")), "missing field `version`");
    // Each view has one field, so each takes position 0 of an array as its own. [3] is a version
    // to the tag view but a bad sound to the other, as the next line shows.
    EXPECT_EQ(error_of(parse_json<SoundFileTag>("[3]")), "(read)");
    EXPECT_EQ(error_of(parse_json<SoundFileV1>("[3]")), "invalid type: integer `3`, expected struct Sound");
    // substr(1) removes the opening brace, so the unknown key can be put first; this shows that
    // the version need not lead the object.
    EXPECT_TRUE(Sound::from_file_json(R"({"extra":[1,{}],)" + sound_file("3").substr(1)).has_value());
    // The skipped sound must still be well formed for the version view.
    EXPECT_EQ(error_of(parse_json<SoundFileTag>(R"({"version":3,"sound":{"a":}})")), "expected value");
}

TEST(PatchJsonRead, LegacyNamesAndSamples) {
    const std::string base = minimal_sound();
    // Builds 40 letter codes, A to Z and then A to N, eight more than a stored name can hold.
    std::string buf40 = "[";
    for (int i = 0; i < 40; ++i) buf40 += (i ? "," : "") + std::to_string(65 + i % 26);
    buf40 += "]";
    // Puts len before buf and an unknown key between them: order does not matter in the older
    // form, and extra keys are skipped there too.
    auto s = parse_json<Sound>(with(base, R"("name":"Kick")", R"("name":{"len":40,"extra":1,"buf":)" + buf40 + "}"));
    ASSERT_TRUE(s.has_value()) << s.error().message;
    // The length is cut to 32 along with the bytes: 26 letters and then A to F. The ten-character
    // limit does not apply to this older form.
    EXPECT_EQ(s->name.length(), 32);
    EXPECT_EQ(s->name.bytes(), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF");
    // Names given as text keep the ten-character limit.
    auto text = parse_json<Sound>(with(base, R"("name":"Kick")", R"("name":"Kick Drum Deluxe")"));
    EXPECT_EQ(text->name.bytes(), "Kick Drum ");

    // A null sample_name means that the text reads but gives no sample; it is not the same as an
    // error, which goes in its own column.
    struct Case { const char* name; const char* text; const char* error; const char* sample_name; std::size_t frames; };
    // A name given in the object wins; otherwise it is the last part of the path, after a slash or
    // a backslash, and frames with neither are called `wave`. An empty path and an empty object
    // name nothing and give no sample. Any wrong type or repeated key, even deep in frames, is
    // reported with the one message for the whole choice.
    const Case cases[] = {
        {"path", R"("kits/kick.wav")", "", "kick.wav", 0},
        {"windows path", R"("C:\\drums\\snare.wav")", "", "snare.wav", 0},
        {"empty path", R"("")", "", nullptr, 0},
        {"empty object", "{}", "", nullptr, 0},
        {"frames without name", R"({"frames":[0.5,-1,0],"rate":44100})", "", "wave", 3},
        {"frames with path", R"({"path":"a/kick.wav","frames":[1e-3],"rate":48000.5})", "", "kick.wav", 1},
        {"own name", R"({"name":"Boom","path":"x.wav"})", "", "Boom", 0},
        {"number", "3", "data did not match any variant of untagged enum SampleJson", nullptr, 0},
        {"boolean", "true", "data did not match any variant of untagged enum SampleJson", nullptr, 0},
        {"array", R"(["a.wav"])", "data did not match any variant of untagged enum SampleJson", nullptr, 0},
        {"repeated path", R"({"path":"a","path":"b"})", "data did not match any variant of untagged enum SampleJson", nullptr, 0},
        {"frames of text", R"({"frames":["x"]})", "data did not match any variant of untagged enum SampleJson", nullptr, 0},
    };
    for (const auto& c : cases) {
        auto o = parse_json<Osc>(with(kOsc, "null", c.text));
        ASSERT_EQ(error_of(o), *c.error ? c.error : "(read)") << c.name;
        // Expected failures stop here, because there is no value to look into; the remaining
        // checks are for texts that read.
        if (!o) continue;
        if (!c.sample_name) {
            EXPECT_EQ(o->sample, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(o->sample, nullptr) << c.name;
        EXPECT_EQ(o->sample->name, c.sample_name) << c.name;
        EXPECT_EQ(o->sample->data.size(), c.frames) << c.name;
    }
    auto legacy = parse_json<Osc>(with(kOsc, "null", R"({"frames":[0.5],"rate":44100})"));
    EXPECT_EQ(legacy->sample->rate, 44100.0f);
    EXPECT_EQ(legacy->sample->data[0], 0.5f);
}

TEST(PatchJsonRead, LegacyKitIsWrittenInTodaysForms) {
    std::string sound = minimal_sound();
    // Only the first len bytes belong to the name: four of the six, so the zeros at the end are
    // left out.
    sound = with(sound, R"("name":"Kick")", R"("name":{"buf":[75,105,99,107,0,0],"len":4})");
    sound = with(sound, R"("level":100)", R"("level":100,"poly_aftertouch":true)");
    const std::string legacy_osc = R"({"wave":{"Wav":null},"semitones":0,"cents":0,"shape":0,)"
                                   R"("sample":{"name":"Boom","path":"a/kick.wav","frames":[0.5],"rate":44100}})";
    // kOsc occurs four times in a sound. Including the key and the opening bracket in the match
    // picks out the first one; the filters and mods below use the same means.
    sound = with(sound, "\"osc\":[" + kOsc, "\"osc\":[" + legacy_osc);
    sound = with(sound, "\"filters\":[" + kFilter, R"("filters":[["Hp12",1000,1,2,null,3,4])");
    // A slot in array form without its wire, holding a destination that is itself in array form.
    // The wire is expected to become 0.
    sound = with(sound, "\"mods\":[" + kMod, R"("mods":[[{"Lfo":1},2,{"MixerSend":[1,2]},-5])");
    // The changed sound is copied only now. Had the copies been made first, each fragment would
    // occur six times and with() would report it.
    const std::string kit = R"({"version":1,"sounds":)" + list_of(6, sound) + R"(,"mixer":)" + kMixer +
                            R"(,"macros":)" + list_of(16, R"({"name":"Macro G3"})") + "}";

    auto first = Patch::from_json(kit);
    ASSERT_TRUE(first.has_value());
    const Sound& s = first->sounds[0];
    EXPECT_EQ(s.name, ShortName::from_text("Kick"));
    EXPECT_EQ(s.pressure, Pressure::Poly);
    EXPECT_EQ(s.osc[0].wave, Wave::Wav);
    ASSERT_NE(s.osc[0].sample, nullptr);
    EXPECT_EQ(s.osc[0].sample->name, "Boom");
    EXPECT_EQ(s.osc[0].sample->data, std::vector<float>{0.5f});
    EXPECT_EQ(s.filters[0].kind, FilterKind::Hp12);
    EXPECT_EQ(s.mods[0], (ModSlot{{ModSourceKind::Lfo, 1}, 2, {ModDestKind::MixerSend, 1, 2}, -5, 0}));
    // All sixteen macros were given the name `Macro G3`. It is checked on the third, index 2,
    // whose number it matches, and there it becomes the two-digit form.
    EXPECT_EQ(first->macros[2].name, ShortName::from_text("Macro G03"));

    const std::string text = Patch::to_json(*first);
    // The pieces show that older input is written in the current forms: the name as plain text,
    // the wave as a word, the sample as its path, and the MixerSend array as an object with named
    // fields.
    for (const char* piece : {R"("name":"Kick",)", R"("pressure":"poly",)", R"("wave":"Wav",)",
                              R"("sample":"a/kick.wav")", R"("dest":{"MixerSend":{"osc":1,"filter":2}})"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(text.find("poly_aftertouch"), std::string::npos);

    // Read again, the kit is the same but for the sample, which now is a path to load.
    auto second = Patch::from_json(text);
    ASSERT_TRUE(second.has_value());
    // The name Boom and the frames are not part of the written kit, so the name now comes from the
    // path and the audio has to be loaded.
    EXPECT_EQ(second->sounds[0].osc[0].sample->name, "kick.wav");
    EXPECT_TRUE(second->sounds[0].osc[0].sample->needs_loading());
    // Puts the first kit's samples in place of the reloaded ones, the one expected difference
    // apart from the version, so that the rest can be compared as a whole.
    for (int i = 0; i < kSoundCount; ++i) second->sounds[i].osc[0].sample = first->sounds[i].osc[0].sample;
    EXPECT_EQ(second->version, 3u);
    first->version = 3;
    EXPECT_EQ(*second, *first);
}

// ---- Hostile input.

TEST(PatchJsonRead, RandomAndTruncatedDocumentsOnlyFail) {
    Patch kit = populated_kit();
    Patch::normalize(kit);
    const std::string kit_text = Patch::to_json(kit);
    const std::string sound_text = Sound::to_file_json(kit.sounds[0]);

    // The results are dropped because random text may happen to be valid for one of the readers.
    // What is tested is that each call returns.
    const auto read_all = [](const std::string& text) {
        (void)Patch::from_json(text);
        (void)Sound::from_file_json(text);
        (void)parse_json<Sound>(text);
        (void)parse_json<ModSlot>(text);
        (void)parse_json<ModDest>(text);
        (void)parse_json<SoundFileTag>(text);
    };

    // Cuts of a sound file and of a kit fail without harm.
    for (std::size_t n = 0; n < sound_text.size(); n += 5) {
        // n stays below the full size, so the closing brace is missing from every cut and none may
        // read. The first cut is the empty text.
        ASSERT_FALSE(Sound::from_file_json(sound_text.substr(0, n)).has_value()) << n;
    }
    // The step is wider because a kit holds six sounds and its text is much longer.
    for (std::size_t n = 0; n < kit_text.size(); n += 97) {
        ASSERT_FALSE(Patch::from_json(kit_text.substr(0, n)).has_value()) << n;
    }

    // The fixed seed, together with rng() % n instead of a library distribution, gives the same
    // texts on every run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    // Mixes JSON's own characters with bytes from beyond ASCII. 0xC3 and 0xA9 form a valid
    // character only when they land side by side in that order, and 0xFF is never valid in UTF-8.
    const std::string alphabet = "{}[],:\"\\0123456789.-+eEtruefalsnl \n\xC3\xA9\xFF";
    for (int round = 0; round < 120; ++round) {
        // Random text from JSON's own characters.
        std::string noise(rng() % 200, ' ');
        for (char& c : noise) c = alphabet[rng() % alphabet.size()];
        read_all(noise);
        // A real document with a few bytes changed.
        std::string mutated = round % 2 ? kit_text : sound_text;
        // The three places may coincide, or a byte may be replaced by itself, so the document can
        // still be valid; this is why no failure is asserted for it.
        for (int k = 0; k < 3; ++k) mutated[rng() % mutated.size()] = alphabet[rng() % alphabet.size()];
        read_all(mutated);
    }
    // Deep nesting, in a known key and in a skipped one.
    const std::string deep = std::string(200000, '[');
    // 200000 open brackets would exhaust the stack of a reader that called itself for each level
    // without a limit. The reader must give up first.
    read_all(deep);
    // Here the nesting sits under an unknown key, so it tests the code that skips values. On the
    // next line it sits in a known one, `name`, which the tag view passes over as part of the
    // skipped sound.
    EXPECT_FALSE(Patch::from_json(R"({"x":)" + deep).has_value());
    EXPECT_FALSE(Sound::from_file_json(R"({"version":3,"sound":{"name":)" + deep).has_value());
}

}  // namespace
}  // namespace korvel
