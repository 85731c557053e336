/*
 * Checks names at the edges of their two limits, ten characters and 32 bytes, and the raw form
 * that skips the first of them. Tables pair an input with the text expected from it and print
 * something to tell the failing row by. The last test follows a name into Macro, whose label falls
 * back when the name has no visible text.
 */
#include "core/short_name.h"

#include <gtest/gtest.h>

#include <string>

#include "core/patch.h"

namespace korvel {
namespace {

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kDrum = "\xF0\x9F\xA5\x81";  // one 4-byte character
const std::string kEuro = "\xE2\x82\xAC";      // one 3-byte character

// Bytes past the length stay zero, so two names with one text compare equal.
void expect_zero_tail(const ShortName& name) {
    for (std::size_t i = name.length(); i < ShortName::kCapacity; ++i) EXPECT_EQ(name.buffer()[i], 0) << i;
}

TEST(ShortName, FromTextKeepsTenCharactersWithin32Bytes) {
    struct Row {
        const char* what;
        std::string text;
        std::string kept;
    };
    // Ten 4-byte characters would take 40 bytes, so eight fill the buffer, while ten 3-byte ones
    // take 30 and fit. The split literal in the last row keeps "cd" out of the hex escape.
    const Row rows[] = {
        {"ten characters", "Hello World Drums", "Hello Worl"},
        {"short", "Kick", "Kick"},
        {"empty", "", ""},
        {"ten 4-byte characters give eight", repeat(kDrum, 10), repeat(kDrum, 8)},
        {"a 4-byte character cut by the byte limit goes whole", "ab" + repeat(kDrum, 8), "ab" + repeat(kDrum, 7)},
        {"ten 3-byte characters fit", repeat(kEuro, 11), repeat(kEuro, 10)},
        {"exactly 32 bytes", repeat(kDrum, 8), repeat(kDrum, 8)},
        {"text that is not UTF-8 keeps its valid start", "Ab\xFF" "cd", "Ab"},
    };
    for (const Row& r : rows) {
        const ShortName name = ShortName::from_text(r.text);
        EXPECT_EQ(name.bytes(), r.kept) << r.what;
        EXPECT_EQ(name.as_str(), r.kept) << r.what;
        expect_zero_tail(name);
    }
}

TEST(ShortName, FromRawTakesTheOlderFormAsItIs) {
    const std::string forty(40, 'x');
    const ShortName capped = ShortName::from_raw(forty, 40);
    EXPECT_EQ(capped.length(), 32);
    EXPECT_EQ(capped.bytes(), std::string(32, 'x'));

    // A short buffer is padded with zeros; the length is kept even where it reaches the padding.
    const ShortName padded = ShortName::from_raw("abc", 5);
    // The explicit length keeps the two zeros; without it the string would end at the first.
    EXPECT_EQ(padded.bytes(), std::string("abc\0\0", 5));

    // No character limit and no UTF-8 check.
    const ShortName long_name = ShortName::from_raw("A long old-style name", 21);
    EXPECT_EQ(long_name.as_str(), "A long old-style name");
    // All 21 bytes are stored; the cut to ten characters comes only with label.
    EXPECT_EQ(long_name.label(), "A long old");
    const ShortName invalid = ShortName::from_raw("ab\xFF", 3);
    EXPECT_EQ(invalid.length(), 3);
    EXPECT_EQ(invalid.as_str(), "");
    EXPECT_EQ(invalid.label(), "");
}

TEST(ShortName, SoundOrDefault) {
    struct Row {
        std::string text;
        int slot;
        std::string want;
    };
    // Slots count from 0, so slot 2 gives "Sound 3". Trimming comes before the cut: the other
    // order would leave only "A very l" of the last row.
    const Row rows[] = {
        {"", 2, "Sound 3"},
        {" \t ", 0, "Sound 1"},
        {"\xE2\x80\x83", 9, "Sound 10"},  // an em space is white space too
        {"  Kick  ", 0, "Kick"},
        {"  A very long kick  ", 0, "A very lon"},
    };
    for (const Row& r : rows) EXPECT_EQ(ShortName::sound_or_default(r.text, r.slot).as_str(), r.want) << r.text;
}

TEST(ShortName, LabelIsNotTrimmed) {
    EXPECT_EQ(ShortName::from_text("  ab").label(), "  ab");
    EXPECT_EQ(ShortName::empty().label(), "");
    EXPECT_EQ(ShortName::empty(), ShortName::from_text(""));
}

TEST(Macro, LabelOr) {
    struct Row {
        ShortName name;
        const char* want;
    };
    // Blank, empty and invalid names all take the fallback, and " Bass " loses the spaces that
    // ShortName::label would keep.
    const Row rows[] = {
        {ShortName::from_text("  "), "fallback"},
        {ShortName::empty(), "fallback"},
        {ShortName::from_raw("\xFF\xFE", 2), "fallback"},
        {ShortName::from_text(" Bass "), "Bass"},
    };
    for (const Row& r : rows) {
        Macro m;
        m.name = r.name;
        // The message uses bytes because as_str would show nothing for the invalid name.
        EXPECT_EQ(m.label_or("fallback"), r.want) << r.name.bytes();
    }
}

}  // namespace
}  // namespace korvel
