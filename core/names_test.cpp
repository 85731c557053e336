/*
 * Checks the naming, parsing and list-building functions against written-out expectations, along
 * with ModDest and ModSource names. Most tests walk a table of rows with one EXPECT, which carries
 * on after a mismatch and prints the row's key, so one run shows each row that fails. The menu
 * tests first ASSERT the list size, because they then index into the list. Formatters and parsers
 * are pressed at the 32-bit limits, and the LFO rate is compared with the engine's own
 * rate_table(). No state passes between tests, so they can run in any order.
 */
#include "core/names.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include "core/curves.h"

namespace korvel {
namespace {

// One entry for Off plus two laws for four oscillators gives 9. Oscillator i sits at 1 + 2 * i and
// 2 + 2 * i, so i = 2 is at 5 and 6. The host's parameter is an index into this list, so a
// reordering would change what a stored value selects.
TEST(ChoiceLists, FmSourcesAreOffThenEachOscillatorWithBothLaws) {
    const auto items = fm_source_choices();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_TRUE(items[0].is_off());
    for (std::uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[1 + 2 * i], FmSource::osc(i, FmLaw::Linear)) << int(i);
        EXPECT_EQ(items[2 + 2 * i], FmSource::osc(i, FmLaw::Exp)) << int(i);
    }
}

TEST(ChoiceLists, ModSourcesLandmarks) {
    const auto items = mod_source_choices();
    ASSERT_EQ(items.size(), 149u);
    struct Row {
        std::size_t at;
        ModSourceKind kind;
        std::uint8_t index;
        std::uint8_t cc;
    };
    // The rows pin the edges of the runs. The seven favourite controllers fill 8 to 14. The
    // remaining 120 controllers fill 29 to 148 in rising order: 3 comes first because 1 and 2 are
    // favourites, then 5 because 4 is one too.
    const Row rows[] = {
        {0, ModSourceKind::Off, 0, 0},     {7, ModSourceKind::Gate, 0, 0},  {8, ModSourceKind::Cc, 0, 1},
        {14, ModSourceKind::Cc, 0, 64},    {15, ModSourceKind::Random, 0, 0}, {16, ModSourceKind::Lfo, 0, 0},
        {19, ModSourceKind::Lfo, 3, 0},    {20, ModSourceKind::Env, 0, 0},  {24, ModSourceKind::AmpEnv, 0, 0},
        {28, ModSourceKind::Osc, 3, 0},    {29, ModSourceKind::Cc, 0, 3},   {30, ModSourceKind::Cc, 0, 5},
        {148, ModSourceKind::Cc, 0, 127},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(items[r.at].source.kind, r.kind) << r.at;
        EXPECT_EQ(items[r.at].source.index, r.index) << r.at;
        EXPECT_EQ(items[r.at].cc, r.cc) << r.at;
    }
}

TEST(ChoiceLists, ModSourcesOfferEveryControllerButZeroOnce) {
    // Counts how often each controller number is offered. A favourite repeated in the later run of
    // controllers would show as 2, and a forgotten one as 0.
    int seen[128] = {};
    for (const auto& item : mod_source_choices()) {
        if (item.source.kind == ModSourceKind::Cc) ++seen[item.cc];
        else EXPECT_EQ(item.cc, 0) << int(item.source.kind);
        EXPECT_NE(item.source.kind, ModSourceKind::Global);
        EXPECT_NE(item.source.kind, ModSourceKind::Sound);
    }
    EXPECT_EQ(seen[0], 0);
    for (int cc = 1; cc < 128; ++cc) EXPECT_EQ(seen[cc], 1) << cc;
}

TEST(ChoiceLists, ModDestsSkipTheSlotsOwnAmount) {
    // The first, a middle and the last slot put the gap at the start, inside and at the end of the
    // amounts. For slot 5, item 103 is amount 4 and item 104 is amount 6.
    for (int slot : {0, 5, 31}) {
        const auto items = mod_dest_choices(slot);
        ASSERT_EQ(items.size(), 130u) << slot;
        std::vector<int> amounts;
        for (std::size_t i = 99; i < items.size(); ++i) {
            ASSERT_EQ(items[i].kind, ModDestKind::ModAmount) << slot << " " << i;
            amounts.push_back(items[i].index);
        }
        std::vector<int> expected;
        for (int k = 0; k < 32; ++k)
            if (k != slot) expected.push_back(k);
        EXPECT_EQ(amounts, expected) << slot;
    }
}

TEST(ChoiceLists, ModDestFixedLandmarks) {
    const auto items = mod_dest_choices(0);
    struct Row {
        std::size_t at;
        ModDest dest;
    };
    // Grouped kinds are laid out per unit, not per kind. Each oscillator has six mixer entries,
    // four sends then dry and pan, so oscillator index 3 starts at 21 + 3 * 6 = 39 and its pan is
    // at 44. FM amounts take three entries per oscillator, which puts {3, 2} at 9 + 3 * 3 + 2 =
    // 20.
    const Row rows[] = {
        {0, {ModDestKind::Off, 0, 0}},         {1, {ModDestKind::OscPitch, 0, 0}},
        {2, {ModDestKind::OscShape, 0, 0}},    {8, {ModDestKind::OscShape, 3, 0}},
        {9, {ModDestKind::FmAmount, 0, 0}},    {20, {ModDestKind::FmAmount, 3, 2}},
        {21, {ModDestKind::MixerSend, 0, 0}},  {24, {ModDestKind::MixerSend, 0, 3}},
        {25, {ModDestKind::MixerDry, 0, 0}},   {26, {ModDestKind::MixerPan, 0, 0}},
        {44, {ModDestKind::MixerPan, 3, 0}},   {45, {ModDestKind::FilterFreq, 0, 0}},
        {64, {ModDestKind::FilterPan, 3, 0}},  {65, {ModDestKind::LfoRate, 0, 0}},
        {76, {ModDestKind::LfoDepth, 3, 0}},   {77, {ModDestKind::EnvAttack, 0, 0}},
        {92, {ModDestKind::EnvRelease, 3, 0}}, {93, {ModDestKind::AmpAttack, 0, 0}},
        {98, {ModDestKind::AmpPan, 0, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(items[r.at], r.dest) << r.at;
        // Both index bytes are taken over when an item is chosen, so they must be exact.
        EXPECT_EQ(items[r.at].index, r.dest.index) << r.at;
        // Compared byte by byte as well, so the check does not depend on how ModDest's operator==
        // treats these bytes.
        EXPECT_EQ(items[r.at].second, r.dest.second) << r.at;
    }
}

TEST(ValueTexts, Formatters) {
    struct Row {
        const char* what;
        std::string got;
        const char* want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The INT_MIN rows matter most: its magnitude, 2147483648, does not fit a 32-bit int, so a
    // formatter that simply negated the value would overflow. The ±1e20 rows need the range check
    // to come before the conversion to an integer, which is undefined for such floats.
    const Row rows[] = {
        {"rounded half up", format_rounded(2.5f), "3"},
        {"rounded half down", format_rounded(-2.5f), "-3"},
        {"rounded", format_rounded(18399.6f), "18400"},
        {"rounded NaN", format_rounded(nan), "0"},
        {"rounded huge", format_rounded(1e20f), "2147483647"},
        {"rounded -huge", format_rounded(-1e20f), "-2147483648"},
        {"offset 0", format_offset(0), "±00"},
        {"offset 5", format_offset(5), "+05"},
        {"offset -12", format_offset(-12), "-12"},
        {"offset 100", format_offset(100), "+100"},
        {"offset min", format_offset(INT_MIN), "-2147483648"},
        {"offset max", format_offset(INT_MAX), "+2147483647"},
        {"value3 7", format_value3(7), "007"},
        {"value3 0", format_value3(0), "000"},
        {"value3 -7", format_value3(-7), "-07"},
        {"value3 127", format_value3(127), "127"},
        {"value3 1000", format_value3(1000), "1000"},
        {"value3 min", format_value3(INT_MIN), "-2147483648"},
        {"pan 0", format_pan(0), "C00"},
        {"pan -63", format_pan(-63), "L63"},
        {"pan 5", format_pan(5), "R05"},
        {"pan min", format_pan(INT_MIN), "L2147483648"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST(NoteNames, NamesOfNotes) {
    struct Row {
        std::int64_t note;
        const char* name;
    };
    // The octave is the note divided by 12, rounded down, minus 2. For -1 that is -1 - 2 = -3 with
    // pitch class 11, "B-3". Division that truncates towards zero would give "B-2", the name of
    // note 11.
    const Row rows[] = {
        {60, "C3"}, {61, "C#3"}, {0, "C-2"}, {127, "G8"}, {47, "B1"}, {11, "B-2"},
        {12, "C-1"}, {-1, "B-3"}, {-12, "C-3"}, {-13, "B-4"},
    };
    for (const Row& r : rows) EXPECT_EQ(note_name(r.note), r.name) << r.note;
}

TEST(NoteNames, SemitoneNamesCountFromNote48) {
    struct Row {
        std::int32_t offset;
        const char* name;
    };
    // INT_MAX + 48 is 2147483695 = 12 * 178956974 + 7, so pitch class 7 (G) and octave 178956972.
    // The sum has to be made in 64 bits to get there.
    const Row rows[] = {
        {0, "C2"}, {12, "C3"}, {-1, "B1"}, {-48, "C-2"}, {-49, "B-3"}, {79, "G8"},
        // 48 + offset leaves the 32-bit range at both ends; the name is still the true one.
        {INT_MAX, "G178956972"}, {INT_MIN, "E-178956969"},
    };
    for (const Row& r : rows) EXPECT_EQ(semitone_note_name(r.offset), r.name) << r.offset;
}

TEST(NoteNames, ParseNoteName) {
    struct Row {
        const char* text;
        std::optional<std::int32_t> note;
    };
    // A note is (octave + 2) * 12 + pitch class. "C178956968" gives 2147483640, which still fits;
    // one octave more gives 2147483652, which does not. In "C2147483647" the octave itself fits
    // but the note is far out of range. The \xE2\x80\x83 bytes are an em space, so trimming covers
    // more than ASCII blanks. That literal is split because the E of "E1" would otherwise be read
    // as part of the hex escape.
    const Row rows[] = {
        {"C3", 60},      {"C-2", 0},       {"A#4", 82},     {"G8", 127},       {"C9", 132},
        {" c#3\t", 61},  {"C+3", 60},      {"b-3", -1},     {"C03", 60},       {"\xE2\x80\x83" "E1\xE2\x80\x83", 40},
        {"C", std::nullopt},   {"H3", std::nullopt},  {"C#", std::nullopt},  {"Db3", std::nullopt},
        {"C-", std::nullopt},  {"C+", std::nullopt},  {"C 3", std::nullopt}, {"C3x", std::nullopt},
        {"", std::nullopt},    {"   ", std::nullopt},  {"C--3", std::nullopt}, {"C#+", std::nullopt},
        // The octave must be a 32-bit integer, and so must the note.
        {"C178956969", std::nullopt},   {"B178956970", std::nullopt},  {"C178956968", 2147483640},
        {"C-178956973", std::nullopt},  {"C-178956972", -2147483640},  {"C2147483647", std::nullopt},
        {"C2147483648", std::nullopt},  {"C99999999999999999999", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(parse_note_name(r.text), r.note) << r.text;
}

TEST(NoteNames, NamesParseBack) {
    // Crosses note 0 and runs past 127, so negative octaves and notes outside the MIDI range must
    // survive the round trip. An empty result never equals a note, so a failed parse fails here
    // too.
    for (std::int64_t note = -30; note < 140; ++note)
        EXPECT_EQ(parse_note_name(note_name(note)), note) << note;
}

TEST(NoteNames, ParseSemitones) {
    struct Row {
        const char* text;
        std::optional<std::int32_t> offset;
    };
    // Note names count from 48: "A1" is note 45, hence -3. Dropping "±" leaves "-5" of "±-5", and
    // nothing at all of a lone "±", which is therefore refused. Text after the number, as in "7
    // st", refuses the whole input.
    const Row rows[] = {
        {"C2", 0},          {"c3", 12},          {"A1", -3},           {"+7", 7},
        {"-12", -12},       {"±0", 0},           {"7", 7},             {" ±7 ", 7},
        {"±-5", -5},        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt}, {"", std::nullopt}, {"±", std::nullopt},
        {"7 st", std::nullopt},       {"1.5", std::nullopt}, {"H3", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(parse_semitones(r.text), r.offset) << r.text;
}

TEST(FileNames, Slugs) {
    struct Row {
        const char* name;
        const char* slug;
    };
    // Separators at either end vanish instead of becoming "-", which is why "Kick (Hard)!" has no
    // trailing one. A name with no ASCII letter or digit falls back to "sound", so a stem is never
    // empty.
    const Row rows[] = {
        {"Snare 2", "snare-2"},
        {"Kick (Hard)!", "kick-hard"},
        {"--A--", "a"},
        {"", "sound"},
        {"    ", "sound"},
        {"\xC3\xA9t\xC3\xA9", "t"},                  // non-ASCII letters are "other" characters
        {"\xD0\x91\xD0\xB0\xD1\x81", "sound"},
        {"Tom\xF0\x9F\xA5\x81" "Low", "tom-low"},    // one four-byte character is one "-"
        {"Hat\xFF\xFEOpen", "hat-open"},             // stray bytes collapse like any other run
        {"808", "808"},
    };
    for (const Row& r : rows) EXPECT_EQ(file_slug(r.name), r.slug) << r.name;
    EXPECT_EQ(sound_file_name("Snare 2"), "snare-2-zvs.json");
    EXPECT_EQ(sound_file_name(""), "sound-zvs.json");
}

TEST(LfoPreview, LfoRate) {
    EXPECT_FLOAT_EQ(lfo_rate_hz(0.0f), 0.05f);
    // Halfway between two table entries, so this tests a value the table does not hold: 0.05 *
    // 1000^0.5 = 1.5811.
    EXPECT_NEAR(lfo_rate_hz(63.5f), 1.5811f, 1e-3);
    EXPECT_FLOAT_EQ(lfo_rate_hz(127.0f), rate_table()[127]);
    EXPECT_NEAR(lfo_rate_hz(127.0f), 50.0f, 1e-4);
    // Whole values are the engine's table entries exactly.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(lfo_rate_hz(static_cast<float>(i)), rate_table()[i]) << i;
    // Values past either end hold the end rate.
    EXPECT_FLOAT_EQ(lfo_rate_hz(-5.0f), 0.05f);
    EXPECT_NEAR(lfo_rate_hz(500.0f), 50.0f, 1e-4);
}

TEST(LfoPreview, GlideCurve) {
    EXPECT_FLOAT_EQ(glide_curve(0.0f, 2.0f, 4.0f), 2.0f);
    // The glide stops 95% of the way to b: from 2 to 4 it ends at 3.9, not 4.
    EXPECT_FLOAT_EQ(glide_curve(1.0f, 2.0f, 4.0f), 2.0f + 2.0f * 0.95f);
    // The expected points fit a + (b - a) * (1 - 0.05^t). At t = 0.5 that is 1 - sqrt(0.05), about
    // 0.776, so the curve does most of its moving early.
    EXPECT_NEAR(glide_curve(0.5f, 0.0f, 1.0f), 1.0f - std::sqrt(0.05f), 1e-6);
    EXPECT_FLOAT_EQ(glide_curve(-1.0f, 2.0f, 4.0f), 2.0f);
    // t is held to 0..1, so a late t keeps the end value of 3.9 and does not run on towards 4.
    EXPECT_FLOAT_EQ(glide_curve(3.0f, 2.0f, 4.0f), glide_curve(1.0f, 2.0f, 4.0f));
}


TEST(ModNames, DestinationsByKindWithOneBasedIndices) {
    struct Case {
        ModDest dest;
        const char* expected;
    };
    // Index bytes that a kind has no use for must not reach the text: Off with {3, 2} is still
    // "--", and AmpRelease with {5, 5} shows no number.
    const Case cases[] = {
        {{ModDestKind::Off, 3, 2}, "--"},
        {{ModDestKind::OscPitch, 0, 0}, "OSC 1 Pitch"},
        {{ModDestKind::OscShape, 3, 0}, "OSC 4 Shape"},
        {{ModDestKind::FmAmount, 1, 2}, "FM O2/3 Amp"},
        {{ModDestKind::MixerSend, 0, 3}, "MIX O1 \u2192 F4"},
        {{ModDestKind::MixerDry, 2, 0}, "MIX O3 Dry"},
        {{ModDestKind::MixerPan, 1, 0}, "MIX O2 Pan"},
        {{ModDestKind::FilterFreq, 0, 0}, "FLT 1 Freq"},
        {{ModDestKind::FilterPan, 3, 0}, "FLT 4 Pan"},
        {{ModDestKind::LfoHumanise, 1, 0}, "LFO 2 Hum"},
        {{ModDestKind::LfoDepth, 3, 0}, "LFO 4 Depth"},
        {{ModDestKind::EnvSustain, 2, 0}, "ENV 3 Sustain"},
        {{ModDestKind::AmpRelease, 5, 5}, "AMP Release"},
        {{ModDestKind::AmpPan, 0, 0}, "AMP Pan"},
        {{ModDestKind::ModAmount, 31, 0}, "MOD 32 Amt"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.dest.name(), c.expected) << c.expected;
    // The packed word holds the kind in its lowest byte, then index, then second: 03, 01, 02 reads
    // as FmAmount {1, 2}, shown one-based as "O2/3".
    EXPECT_EQ(ModDest::name(0x00020103u), "FM O2/3 Amp") << "the packed word";
    EXPECT_EQ(ModDest::name(26u), "--");
    EXPECT_EQ(ModDest::name(0xFFu), "--");
    // Every destination of a slot's menu has a name of its own.
    std::set<std::string> names;
    // The set drops duplicates, so two destinations sharing a name would leave it smaller than the
    // menu.
    for (const ModDest& d : mod_dest_choices(0)) names.insert(d.name());
    EXPECT_EQ(names.size(), mod_dest_choices(0).size());
}

TEST(ModNames, SourcesByKindAndControllersByNumber) {
    struct Case {
        ModSourceKind kind;
        std::uint8_t index;
        std::uint8_t cc;
        const char* expected;
    };
    // The controller number counts for Cc alone: Velocity with 64 is "Vel", not "Sustain". Global
    // macros are padded to two digits, while Sound macros are not.
    const Case cases[] = {
        {ModSourceKind::Off, 0, 1, "--"},
        {ModSourceKind::Velocity, 0, 1, "Vel"},
        {ModSourceKind::Aftertouch, 0, 1, "A.Touch"},
        {ModSourceKind::Mpe, 0, 1, "MPE"},
        {ModSourceKind::PitchBend, 0, 1, "Bend"},
        {ModSourceKind::Cc, 0, 1, "Modwheel"},
        {ModSourceKind::Cc, 0, 2, "Breath"},
        {ModSourceKind::Cc, 0, 4, "Foot"},
        {ModSourceKind::Cc, 0, 7, "Volume"},
        {ModSourceKind::Cc, 0, 10, "Pan"},
        {ModSourceKind::Cc, 0, 11, "Expr"},
        {ModSourceKind::Cc, 0, 64, "Sustain"},
        {ModSourceKind::Cc, 0, 5, "CC 05"},
        {ModSourceKind::Cc, 0, 0, "CC 00"},
        {ModSourceKind::Cc, 0, 127, "CC 127"},
        {ModSourceKind::Velocity, 0, 64, "Vel"},
        {ModSourceKind::Lfo, 1, 1, "LFO 2"},
        {ModSourceKind::Env, 3, 1, "ENV 4"},
        {ModSourceKind::AmpEnv, 0, 1, "ENV Amp"},
        {ModSourceKind::Osc, 0, 1, "OSC 1"},
        {ModSourceKind::Global, 0, 1, "Macro G01"},
        {ModSourceKind::Global, 15, 1, "Macro G16"},
        {ModSourceKind::Sound, 7, 1, "Macro 8"},
    };
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    for (const Case& c : cases) EXPECT_EQ((ModSource{c.kind, c.index}.name(c.cc)), c.expected) << c.expected;
    // Kind numbers that stand for no source give the same text as Off.
    EXPECT_EQ(ModSource::name(16, 0, 1), "--");
    EXPECT_EQ(ModSource::name(255, 0, 1), "--");
}

}  // namespace
}  // namespace korvel
