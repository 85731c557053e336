/*
 * Runs the file helpers against the real file system: splitting names, reading under a cap, and
 * atomic replacement when it succeeds, when it fails and when the target is a symbolic link. The
 * tests that touch the disk work below a folder named after the process id, which keeps parallel
 * processes apart. The atomic tests each empty a subfolder first, so that listing it afterwards
 * shows exactly what the write left.
 */
#include "framework/core/files.h"
#include "framework/testing/file_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace nimbo {
namespace {

namespace fs = std::filesystem;

fs::path temp_dir() {
    auto dir = fs::temp_directory_path() / ("korvel-files-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

TEST(Files, FileNameOfSplitsOnBothSeparators) {
    EXPECT_EQ(file_name_of("C:\\drums\\kick.wav"), "kick.wav");
    EXPECT_EQ(file_name_of("/home/me/snare.wav"), "snare.wav");
    EXPECT_EQ(file_name_of("mixed/dir\\hat.wav"), "hat.wav");
    EXPECT_EQ(file_name_of("plain.wav"), "plain.wav");
    // Nothing follows the last separator, so the result is empty and not "dir".
    EXPECT_EQ(file_name_of("dir/"), "");
}

TEST(Files, ReadsRegularFilesOnlyAndUnderTheCap) {
    const auto dir = temp_dir();
    const auto file = dir / "data.bin";
    // The explicit length keeps the zero byte and the text after it; without it the string would
    // end at "ab".
    ASSERT_TRUE(write_file(file, std::string("ab\0cd", 5)));

    auto whole = read_file(file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, std::string("ab\0cd", 5));

    // The file holds 5 bytes; a cap of 5 would still accept it, as only a larger size is refused.
    EXPECT_FALSE(read_file(file, 4));            // larger than the cap
    EXPECT_FALSE(read_file(dir));                // a folder
    EXPECT_FALSE(read_file(dir / "missing"));    // nothing there
    EXPECT_FALSE(read_file("/dev/zero"));        // a device would never end
    // Removes the folder shared by the tests of this process; the next call of temp_dir makes it
    // again.
    fs::remove_all(dir);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration comes in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
    const auto dir = temp_dir() / "atomic";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto file = dir / "settings.json";

    ASSERT_TRUE(write_file_atomic(file, "first, and longer\n"));
    // Shorter than the first text, so a tail left over from the old contents would show in the
    // read below.
    ASSERT_TRUE(write_file_atomic(file, "second\n"));
    EXPECT_EQ(*read_file(file), "second\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"settings.json"});
    fs::remove_all(dir);
}

TEST(Files, FailedAtomicWriteKeepsTheOldFileAndCleansUp) {
    const auto dir = temp_dir() / "atomic-fail";
    fs::remove_all(dir);
    fs::create_directories(dir);

    // A missing folder: nothing can be written at all.
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "settings.json", "x"));

    // A target the rename cannot replace (a folder that holds something): the write itself
    // succeeds, the rename fails, and the temporary file must not stay behind.
    fs::create_directories(dir / "busy" / "inside");
    EXPECT_FALSE(write_file_atomic(dir / "busy", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "busy" / "inside"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"busy"});
    fs::remove_all(dir);
}

TEST(Files, AtomicWriteReplacesALinkedFileWhereItPointsAndKeepsItsMode) {
    if (!nimbo::testing::makes_symlinks()) GTEST_SKIP() << "this file system makes no symbolic links";
    const auto dir = temp_dir() / "linked";
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    const auto real = dir / "real" / "settings.json";
    ASSERT_TRUE(write_file(real, "old"));
    // Usually narrower than the mode of a newly created file, so the check below notices if the
    // old permissions are not carried over.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, dir / "settings.json");
    // The link is resolved first, so both the temporary file and the rename happen in "real".
    // Renaming over the unresolved path would replace the link itself.
    ASSERT_TRUE(write_file_atomic(dir / "settings.json", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "settings.json"));
    EXPECT_EQ(*read_file(real), "new");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"settings.json"});
    // A dangling link is an error and makes no file where it points.
    fs::create_symlink(dir / "gone.json", dir / "dangling.json");
    // Resolving the link fails because its target does not exist, and the call returns before it
    // writes a temporary file.
    EXPECT_FALSE(write_file_atomic(dir / "dangling.json", "x"));
    EXPECT_FALSE(fs::exists(dir / "gone.json"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nimbo
