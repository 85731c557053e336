#include "framework/core/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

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
    EXPECT_EQ(file_name_of("dir/"), "");
}

TEST(Files, ReadsRegularFilesOnlyAndUnderTheCap) {
    const auto dir = temp_dir();
    const auto file = dir / "data.bin";
    ASSERT_TRUE(write_file(file, std::string("ab\0cd", 5)));

    auto whole = read_file(file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, std::string("ab\0cd", 5));

    EXPECT_FALSE(read_file(file, 4));            // larger than the cap
    EXPECT_FALSE(read_file(dir));                // a folder
    EXPECT_FALSE(read_file(dir / "missing"));    // nothing there
    EXPECT_FALSE(read_file("/dev/zero"));        // a device would never end
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nimbo
