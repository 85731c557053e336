/*
 * Checks the conversions in both directions on valid text, then on malformed input, where the
 * strict ones must refuse and the lossy one must substitute.
 */
#include "framework/win32/wide_text.h"

#include <gtest/gtest.h>

namespace nimbo::win32 {
namespace {

TEST(WideText, ConvertsBothWaysAndRefusesWhatIsNotText) {
    struct Row {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    };
    const Row rows[] = {
        {"empty", "", L""},
        {"ASCII", "Speakers", L"Speakers"},
        {"two-byte letters", "J\xC3\xBCrgen", L"J\u00FCrgen"},
        {"outside the basic plane", "\xF0\x9D\x85\x9F", std::wstring{wchar_t(0xD834), wchar_t(0xDD5F)}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(to_wide(r.utf8), r.utf16) << r.name;
        EXPECT_EQ(from_wide(r.utf16), r.utf8) << r.name;
    }
    EXPECT_FALSE(to_wide("k\xFF.wav"));
    // A high surrogate with no low one after it: strict conversion gives none, while the lossy one
    // keeps the "a" and writes U+FFFD as three bytes.
    const std::wstring lone_half{L'a', wchar_t(0xD834)};
    EXPECT_FALSE(from_wide(lone_half));
    EXPECT_EQ(from_wide_lossy(lone_half), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace nimbo::win32
