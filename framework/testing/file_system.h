// Tests only: what the file system under test can do, for tests of links and letter case that
// a file system without them cannot run (Wine makes no symbolic links; Windows ignores case).
#pragma once

#include <filesystem>
#include <system_error>
#include <type_traits>

namespace nimbo::testing {

// Makes a symbolic link at `link` to `target` (a folder link when the target is a folder);
// false when the file system makes none.
inline bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) std::filesystem::create_directory_symlink(target, link, ec);
    else std::filesystem::create_symlink(target, link, ec);
    return !ec;
}

// Whether the file system of the temporary folder makes symbolic links.
inline bool makes_symlinks() {
    const auto base = std::filesystem::temp_directory_path();
    const auto link = base / "nimbo-symlink-probe";
    std::error_code ec;
    std::filesystem::remove(link, ec);
    std::filesystem::create_directory_symlink(base, link, ec);
    const bool made = !ec;
    std::filesystem::remove(link, ec);
    return made;
}

// Whether the file system in `folder` takes names that differ only in letter case for one file.
inline bool folds_letter_case(const std::filesystem::path& folder) {
    const auto probe = folder / "case-probe";
    std::error_code ec;
    std::filesystem::create_directories(probe, ec);
    const bool folds = std::filesystem::exists(folder / "CASE-PROBE", ec);
    std::filesystem::remove(probe, ec);
    return folds;
}

// Whether file names are bytes, so that a name may hold bytes that are not UTF-8 (Windows names
// are UTF-16 text).
inline constexpr bool kNamesAreBytes = std::is_same_v<std::filesystem::path::value_type, char>;

}  // namespace nimbo::testing
