/*
 * Checks the UTF-8 helpers against hand-written byte sequences, covering malformed input, cuts
 * inside a character, empty text and code points of each encoded length.
 */
#include "framework/core/text.h"

#include <gtest/gtest.h>

namespace nimbo::utf8 {
namespace {

TEST(Utf8, Validity) {
    struct Case { const char* name; std::string bytes; bool valid; };
    const Case cases[] = {
        {"ascii", "Kick", true},
        {"two-byte", "\xC3\xA9", true},
        {"four-byte", "\xF0\x9F\xA5\x81", true},
        {"lone continuation", "\x80", false},
        {"truncated", "\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"empty", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid(c.bytes), c.valid) << c.name;
}

TEST(Utf8, CountsAndCuts) {
    // The characters take 1, 2, 3, 4 and 1 bytes, so the boundaries lie at 1, 3, 6, 10 and 11.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\xA5\x81z";  // a é € 🥁 z
    EXPECT_EQ(count_chars(text), 5u);
    EXPECT_EQ(first_chars(text, 2), "a\xC3\xA9");
    EXPECT_EQ(first_chars(text, 0), "");
    EXPECT_EQ(first_chars(text, 99), text);
    // Byte cuts back up to the last whole character.
    EXPECT_EQ(cut_to_bytes(text, 4), "a\xC3\xA9");
    EXPECT_EQ(cut_to_bytes(text, 6), "a\xC3\xA9\xE2\x82\xAC");
    // Byte 9 falls inside the four-byte character, so the cut goes back to 6.
    EXPECT_EQ(cut_to_bytes(text, 9), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(cut_to_bytes(text, 100), text);
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim("  Kick\t\n"), "Kick");
    // The literals are split because a hex escape takes every hex digit that follows: A would
    // otherwise join \xA0.
    EXPECT_EQ(trim("\xC2\xA0" "A B" "\xE3\x80\x80"), "A B");  // no-break space, ideographic space
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(Utf8, DecodeAndAppendRoundTrip) {
    for (char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F941'}) {
        std::string s;
        append(s, cp);
        std::size_t pos = 0;
        EXPECT_EQ(decode(s, pos), cp);
        // A wrong length from either side would leave pos short of the end.
        EXPECT_EQ(pos, s.size());
    }
}

}  // namespace
}  // namespace nimbo::utf8
