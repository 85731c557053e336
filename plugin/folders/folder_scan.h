// Reads a user folder into a small tree of entries: subfolders that hold something usable and the
// files in them that a filter accepts, bounded in depth and width, each real folder read once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// One entry of a scan: a file the filter named (its path, no children) or a folder (its children).
struct ScanEntry {
    std::string name;
    std::optional<std::filesystem::path> file;
    std::vector<ScanEntry> children;

    bool is_file() const { return file.has_value(); }
};

// The filter: a file's label, or none to leave the file out. It may read the file.
using ScanFilter = std::function<std::optional<std::string>(const std::filesystem::path& path)>;

// Folders deeper than this below the scanned one are not read (the root is depth 0).
inline constexpr int kMaxScanDepth = 6;
// At most this many entries are kept per folder.
inline constexpr std::size_t kMaxScanEntries = 400;

// The scan of one folder: its folder entries, sorted by name, then its file entries, sorted by
// name; empty when the path is not a folder. Links are followed, but a folder already read in
// this scan (through another link, or a link back up the tree) is skipped. Names starting with
// ".", "__MACOSX" and names that are not UTF-8 are skipped. Each listing is read in the order of
// its names (ASCII upper-cased, then bytes), so the kept entries do not depend on how the file
// system orders a folder. Any thread (reads files).
std::vector<ScanEntry> scan_folder_tree(const std::filesystem::path& path, const ScanFilter& filter);

// Gives later entries whose names equal an earlier one's without regard to ASCII case the
// suffixes " 2", " 3", ... until each is unique.
void unique_sibling_names(std::vector<ScanEntry>& entries);

// Names compared byte by byte after ASCII lower-casing; a prefix sorts first.
bool name_order(std::string_view a, std::string_view b);

// The name of a file without its ".json" ending when the name is UTF-8 and, in ASCII lower case,
// ends in ".json" but not in `refused_ending` (the other kind of file); none otherwise.
std::optional<std::string> json_file_stem(const std::filesystem::path& path, std::string_view refused_ending);

// The filter of sound-preset folders: the stem of a readable sound file whose name ends in ".json"
// but not "-zvk.json" (a kit), without a "-zvs" ending, trimmed; "sound" when that leaves nothing.
std::optional<std::string> preset_file_label(const std::filesystem::path& path);

}  // namespace korvel
