/*
 * Turns a folder on disk into a sorted tree of the files a filter accepts. The public scan checks
 * the root and starts a set of visited folders, which the recursive scan shares on its way down so
 * that a folder reached by two paths is read once. On the way back up, each level drops folders
 * without content, sorts by name, numbers clashing names and puts folders before files. A folder
 * that cannot be listed adds nothing instead of failing the scan.
 */
#include "plugin/folders/folder_scan.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/patch.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"

namespace korvel {
namespace fs = std::filesystem;
namespace {

// Changes only a to z, so the bytes of other UTF-8 characters stay intact and the locale plays no
// part.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The folder's entries, ordered by upper-cased name, then by bytes.
std::vector<fs::path> sorted_listing(const fs::path& path) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // A failure midway keeps the entries read so far.
        if (ec) break;
        out.push_back(it->path());
    }
    std::ranges::sort(out, [](const fs::path& a, const fs::path& b) {
        const std::string na = a.filename().native();
        const std::string nb = b.filename().native();
        const std::string ua = ascii_upper(na);
        const std::string ub = ascii_upper(nb);
        // Names equal but for case are told apart by their bytes, so "Kick" comes before "kick" on
        // every run.
        return ua != ub ? ua < ub : na < nb;
    });
    return out;
}

std::vector<ScanEntry> scan_folder(const fs::path& path, int depth, std::set<fs::path>& visited,
                                   const ScanFilter& filter) {
    if (depth >= kMaxScanDepth) return {};
    std::vector<ScanEntry> folders;
    std::vector<ScanEntry> files;
    for (const fs::path& entry : sorted_listing(path)) {
        // Only kept entries count towards the limit; hidden, refused and empty ones do not. Since
        // the listing is sorted, the same entries survive each time.
        if (folders.size() + files.size() >= kMaxScanEntries) break;
        const std::string name = entry.filename().native();
        if (!nimbo::utf8::is_valid(name) || name.starts_with('.') || name == "__MACOSX") continue;
        std::error_code ec;
        // An entry whose type cannot be determined counts as a file and is left to the filter.
        if (!fs::is_directory(entry, ec)) {
            if (std::optional<std::string> label = filter(entry)) files.push_back(ScanEntry{std::move(*label), entry, {}});
            continue;
        }
        // The resolved path is what gets remembered, so links to one folder count as the same.
        // Paths stay in the set after their folder is done, which blocks repeats elsewhere in the
        // tree as well as loops.
        if (!visited.insert(nimbo::canonical_or_given(entry)).second) continue;
        std::vector<ScanEntry> children = scan_folder(entry, depth + 1, visited, filter);
        if (!children.empty()) folders.push_back(ScanEntry{name, std::nullopt, std::move(children)});
    }
    const auto by_name = [](const ScanEntry& a, const ScanEntry& b) { return name_order(a.name, b.name); };
    // The stable sort leaves names that differ only in case in listing order, which settles which
    // of them gets a number.
    std::ranges::stable_sort(folders, by_name);
    std::ranges::stable_sort(files, by_name);
    // Folders and files are numbered separately, so a folder and a file may share a name.
    unique_sibling_names(folders);
    unique_sibling_names(files);
    for (ScanEntry& file : files) folders.push_back(std::move(file));
    return folders;
}

}  // namespace

bool name_order(std::string_view a, std::string_view b) {
    return nimbo::utf8::ascii_lower(a) < nimbo::utf8::ascii_lower(b);
}

std::vector<ScanEntry> scan_folder_tree(const fs::path& path, const ScanFilter& filter) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {};
    std::set<fs::path> visited;
    // Entering the root keeps a link that leads back to it from scanning it again.
    if (fs::path resolved = fs::canonical(path, ec); !ec) visited.insert(std::move(resolved));
    return scan_folder(path, 0, visited, filter);
}

// The first holder keeps its name: "Kick", "kick", "KICK" become "Kick", "kick 2", "KICK 3".
// Generated names are also marked as taken, so a later entry really called "kick 2" becomes "kick
// 2 2".
void unique_sibling_names(std::vector<ScanEntry>& entries) {
    std::set<std::string> taken;
    for (ScanEntry& entry : entries) {
        if (taken.insert(nimbo::utf8::ascii_lower(entry.name)).second) continue;
        for (int n = 2;; ++n) {
            std::string candidate = entry.name + " " + std::to_string(n);
            if (taken.insert(nimbo::utf8::ascii_lower(candidate)).second) {
                entry.name = std::move(candidate);
                break;
            }
        }
    }
}

std::optional<std::string> json_file_stem(const fs::path& path, std::string_view refused_ending) {
    std::string name = path.filename().native();
    if (name.empty() || !nimbo::utf8::is_valid(name)) return std::nullopt;
    const std::string lower = nimbo::utf8::ascii_lower(name);
    if (!lower.ends_with(".json") || lower.ends_with(refused_ending)) return std::nullopt;
    // Cuts the original name, not the lower-cased copy, so "Hat.JSON" gives "Hat". A file named
    // just ".json" gives an empty stem, not none.
    name.resize(name.size() - std::string_view(".json").size());
    return name;
}

std::optional<std::string> preset_file_label(const fs::path& path) {
    // The name is checked first, so files with the wrong ending are never opened.
    std::optional<std::string> stem = json_file_stem(path, "-zvk.json");
    if (!stem) return std::nullopt;
    const nimbo::Result<std::string> bytes = nimbo::read_file(path);
    if (!bytes || !Sound::from_file_json(*bytes)) return std::nullopt;
    // A view into the stem, which has to outlive it. "Kick-zvs.json" ends up as "Kick", and
    // "-zvs.json" as "sound".
    std::string_view cut(*stem);
    if (cut.ends_with("-zvs")) cut.remove_suffix(4);
    const std::string_view label = nimbo::utf8::trim(cut);
    return label.empty() ? std::string("sound") : std::string(label);
}

}  // namespace korvel
