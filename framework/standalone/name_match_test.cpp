/*
 * Checks lower-casing across scripts and on broken UTF-8, then how a pattern picks among names.
 */
#include "framework/standalone/name_match.h"

#include <gtest/gtest.h>

#include <vector>


namespace nimbo {
namespace {

TEST(NameMatch, LowerCasesEveryScript) {
    struct Case { const char* text; const char* lowered; };
    const Case cases[] = {
        {"USB Keys 61", "usb keys 61"},
        {"ÜBER Ärger", "über ärger"},
        {"ΣΩ Кейс", "σω кейс"},
        {"İ", "i\xCC\x87"},
        {"bad \xFF byte", "bad \xFF byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(lower_case(c.text), c.lowered) << c.text;
}

TEST(NameMatch, PrefersTheWholeNameOverAContainingOne) {
    const std::vector<std::string> names = {"Drum Pad", "USB Keys 61", "Keys", "Keyboard 2"};
    struct Case { const char* pattern; std::optional<std::size_t> picked; };
    // "key" equals no name, so the first containing one, index 1, wins; "keys" also occurs there
    // but equals index 2. The empty pattern is contained in index 0, and "*" is an ordinary
    // character found nowhere.
    const Case cases[] = {
        {"key", 1}, {"KEY", 1}, {"keys", 2}, {"", 0}, {"board", 3}, {"*", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_name(names, c.pattern), c.picked) << c.pattern;
    EXPECT_TRUE(name_contains("USB Keys 61", "KEYS"));
    EXPECT_FALSE(name_is("USB Keys 61", "keys"));
    EXPECT_TRUE(name_is("Keys", "KEYS"));
}

}  // namespace
}  // namespace nimbo
