// Atomic writes against writers killed part way, which takes fork and signals.
#include "framework/core/files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace nimbo {
namespace {

namespace fs = std::filesystem;

fs::path temp_dir() {
    auto dir = fs::temp_directory_path() / ("korvel-files-linux-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> sorted_names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Writers killed part way leave hidden temporary files; the next write in the folder clears those
// old enough to belong to no write still running, and only those.
TEST(Files, AWriteAfterKilledWritesLeavesNoStaleTemporaryFile) {
    const auto dir = temp_dir() / "killed";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto file = dir / "settings.json";
    const std::string bytes(std::size_t{1} << 20, 'x');
    for (int i = 0; i < 30; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) (void)write_file_atomic(file, bytes);
        }
        ::usleep(static_cast<useconds_t>(500 + 300 * (i % 10)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path() == file) continue;
        EXPECT_EQ(entry.path().filename().string().front(), '.') << entry.path() << " shows in listings";
        fs::last_write_time(entry.path(), long_ago);
    }
    // A write in progress elsewhere (young) and hidden files of other kinds stay.
    const auto young = dir / ".settings.json.00000000000000aa.tmp";
    const auto other = dir / ".keep.tmp";
    ASSERT_TRUE(write_file(young, "y"));
    ASSERT_TRUE(write_file(other, "o"));
    fs::last_write_time(other, long_ago);

    ASSERT_TRUE(write_file_atomic(file, "done\n"));
    EXPECT_EQ(*read_file(file), "done\n");
    EXPECT_EQ(sorted_names_in(dir), (std::vector<std::string>{".keep.tmp", ".settings.json.00000000000000aa.tmp", "settings.json"}));
    fs::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace nimbo
