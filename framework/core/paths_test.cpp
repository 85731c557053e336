/*
 * Checks path comparison on text alone, the fallback of the canonical form on a real directory
 * tree, and the replacement of invalid bytes. The tree lives under the temporary directory and is
 * removed at the end.
 */
#include "framework/core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/core/text.h"

namespace nimbo {
namespace {

TEST(Paths, SamePathComparesComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"/a/b", "/a//b/", true},
        {"/a/b", "/a/./b", true},
        {"./a", "a", true},
        {"/a/b", "/A/b", false},
        {"/a", "a", false},
        {"/a/b", "/a/b/c", false},
        {"/a/../b", "/b", false},  // no resolution: ".." is a component like any other
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(same_path(c.a, c.b), c.same);
        // Swapped arguments must give the same answer, which also tries the shorter path on either
        // side.
        EXPECT_EQ(same_path(c.b, c.a), c.same);
    }
}

TEST(Paths, CanonicalFormFallsBackToTheGivenPath) {
    const auto root = std::filesystem::temp_directory_path() / "nimbo-paths-test";
    // Clears what an interrupted run may have left, since creating a link that already exists
    // would throw.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "real");
    std::filesystem::create_directory_symlink(root / "real", root / "link");
    // A link to itself can never be resolved, which forces the fallback.
    std::filesystem::create_directory_symlink(root / "loop", root / "loop");

    EXPECT_EQ(canonical_or_given(root / "link"), std::filesystem::canonical(root / "real"));
    EXPECT_EQ(canonical_or_given(root / "missing"), root / "missing");
    EXPECT_EQ(canonical_or_given(root / "loop"), root / "loop");
    std::filesystem::remove_all(root);
}

TEST(Paths, PathTextReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(path_text("/kits/drums"), "/kits/drums");
    EXPECT_EQ(path_text(std::string("/kits/d\xff") + "x"), "/kits/d\xEF\xBF\xBDx");
    // 0xC3 opens a two-byte sequence that never finishes.
    EXPECT_TRUE(utf8::is_valid(path_text(std::string("\xc3"))));
}

}  // namespace
}  // namespace nimbo
