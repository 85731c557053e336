/*
 * Stores the list of kit folders and the bank number of each kit source in one JSON settings file.
 * Nothing is kept in memory between calls: a change loads the file, edits that copy, saves it and
 * then forces a library rebuild, while queries load and read. Loading also repairs the bank
 * numbers, so callers get a record in which no two sources share a bank. A folder index is a
 * position in the stored list and is valid only until a folder is removed.
 */
#include "plugin/kits/kit_store.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/settings_dir.h"
#include "core/settings_file.h"
#include "framework/core/files.h"
#include "framework/core/json_reader.h"
#include "framework/core/json_writer.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"
#include "plugin/kits/kit_library.h"

namespace korvel {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFileName = "kit-folders.json";
constexpr std::string_view kFoldersKey = "folders";
constexpr std::string_view kBanksKey = "banks";

// Gives the whole list or the first error, never a partial list. Paths are taken as written, with
// no look at the disk, so folders that are gone stay listed.
nimbo::Result<std::vector<fs::path>> read_folders(nimbo::JsonReader& in) {
    std::vector<fs::path> folders;
    if (auto begun = in.begin_array("a sequence"); !begun) return std::unexpected(begun.error());
    for (;;) {
        auto more = in.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return folders;
        auto text = in.string("a string");
        if (!text) return std::unexpected(text.error());
        folders.emplace_back(std::move(*text));
    }
}

nimbo::Result<BankMap> read_banks(nimbo::JsonReader& in) {
    BankMap banks;
    if (auto begun = in.begin_object("a map"); !begun) return std::unexpected(begun.error());
    for (;;) {
        auto key = in.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return banks;
        // The limit is the byte range, which makes the cast below lossless. Numbers with no
        // matching bank pass here and are dealt with by normalize_banks().
        auto bank = in.integer(0, 255, "u8");
        if (!bank) return std::unexpected(bank.error());
        // Checked before the key is moved into the map. A repeated key fails the read instead of
        // letting one of its two numbers win.
        if (banks.contains(**key)) return nimbo::duplicate_field(**key);
        banks.emplace(std::move(**key), static_cast<std::uint8_t>(*bank));
    }
}

nimbo::Result<Store> read_store(nimbo::JsonReader& in) {
    // The callback's index is a position in this array, so reordering it without changing the
    // branches below would swap the two readers.
    static constexpr std::array<std::string_view, 2> kKeys = {kFoldersKey, kBanksKey};
    Store store;
    auto read = read_settings_record(in, "struct Store", kKeys, [&](std::size_t index, nimbo::JsonReader& reader) {
        if (index == 0) {
            auto folders = read_folders(reader);
            if (!folders) return nimbo::Result<void>(std::unexpected(folders.error()));
            store.folders = std::move(*folders);
        } else {
            auto banks = read_banks(reader);
            if (!banks) return nimbo::Result<void>(std::unexpected(banks.error()));
            store.banks = std::move(*banks);
        }
        return nimbo::Result<void>();
    });
    if (!read) return std::unexpected(read.error());
    return store;
}

// The order is a ranking: basics, demo, then folders as listed. normalize_banks() walks it, so the
// earlier key keeps a disputed bank and the earlier key gets the lower free one.
std::vector<std::string> bank_keys(const Store& store) {
    std::vector<std::string> keys{std::string(kBasicsKey), std::string(kDemoKey)};
    for (const fs::path& folder : store.folders) keys.push_back(folder_key(folder));
    return keys;
}

std::optional<std::uint8_t> lowest_free_bank(const std::array<bool, kBankSlots>& taken) {
    for (std::size_t b = 0; b < kBankSlots; ++b) {
        if (!taken[b]) return static_cast<std::uint8_t>(b);
    }
    return std::nullopt;
}

// Runs after save(), because build() is handed no store and takes the folders from the saved file.
void rebuild_library() { KitLibrary::build(true); }

}  // namespace

std::optional<fs::path> Store::file_path() {
    std::optional<fs::path> dir = settings_dir();
    if (!dir) return std::nullopt;
    return *dir / kFileName;
}

// An error from finish() refuses the input even when the record itself was read. Bank numbers come
// back as stored, not yet normalized.
nimbo::Result<Store> Store::from_json(std::string_view bytes) {
    nimbo::JsonReader in(bytes);
    auto store = read_store(in);
    if (!store) return store;
    if (auto finished = in.finish(); !finished) return std::unexpected(finished.error());
    return store;
}

std::string Store::to_json(const Store& store) {
    nimbo::JsonWriter out(nimbo::JsonWriter::Style::Pretty);
    out.begin_object();
    out.key(kFoldersKey);
    out.begin_array();
    // Writes the path's raw bytes, so write_to() checks them for valid UTF-8 before calling this.
    for (const fs::path& folder : store.folders) out.string(folder.native());
    out.end_array();
    out.key(kBanksKey);
    out.begin_object();
    for (const auto& [key, bank] : store.banks) {
        out.key(key);
        out.unsigned_integer(bank);
    }
    out.end_object();
    out.end_object();
    return out.take();
}

// All folders are checked before anything is written, so one path that is not valid UTF-8 refuses
// the save and leaves the existing file alone.
nimbo::Result<void> Store::write_to(const Store& store, const fs::path& path) {
    for (const fs::path& folder : store.folders) {
        if (!nimbo::utf8::is_valid(folder.native())) {
            return nimbo::fail("path contains invalid UTF-8 characters: " + nimbo::path_text(folder));
        }
    }
    return write_settings_text(path, to_json(store));
}

// Returns a usable record even without a settings folder or file: basics on bank 0, demo on bank 1
// and no folders. When the file is missing, those assigned banks count as a change, so the first
// load also writes it.
Store Store::load() {
    Store store;
    const std::optional<fs::path> path = file_path();
    if (!path) {
        normalize_banks(store);
        return store;
    }
    bool unreadable = false;
    std::error_code ec;
    // symlink_status() does not follow links, so a dangling link counts as present. Its read then
    // fails and it is marked unreadable instead of being written over.
    if (fs::symlink_status(*path, ec).type() != fs::file_type::not_found) {
        nimbo::Result<std::string> bytes = nimbo::read_file(*path);
        nimbo::Result<Store> read = bytes ? from_json(*bytes) : std::unexpected(bytes.error());
        if (read) store = std::move(*read);
        else unreadable = true;
    }
    // A file that is there but does not read stays as it is: writing the empty record over it
    // would lose the user's folder list to a stray edit or a half-written file. The next folder or
    // bank change replaces it.
    if (normalize_banks(store) && !unreadable) (void)write_to(store, *path);
    // The banks are normalized even for an unreadable file, because normalize_banks() is the left
    // operand of the condition above. Swapping the operands would skip it.
    return store;
}

void Store::save(const Store& store) {
    const std::optional<fs::path> path = file_path();
    if (!path) return;
    if (nimbo::Result<void> written = write_to(store, *path); !written) {
        report_settings_failure("korvel: could not save kit folders: ", written.error());
    }
}

// Works in two passes so that stored numbers are honoured before any are handed out. With basics
// on 0, demo on 1, folder A without a number and a later folder B on 2, A gets 3; a single pass
// would give it B's 2. Returns whether the banks changed.
bool Store::normalize_banks(Store& store) {
    const std::vector<std::string> keys = bank_keys(store);
    std::array<bool, kBankSlots> taken{};
    std::vector<std::optional<std::uint8_t>> chosen(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto found = store.banks.find(keys[k]);
        if (found == store.banks.end()) continue;
        // A number past the last bank has no list to index, so it counts as none.
        if (found->second >= kBankSlots || taken[found->second]) continue;
        taken[found->second] = true;
        chosen[k] = found->second;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (chosen[k]) continue;
        chosen[k] = lowest_free_bank(taken);
        if (chosen[k]) taken[*chosen[k]] = true;
    }
    // Built anew from the known keys, so numbers stored for folders no longer listed disappear. A
    // key that found no free bank is left out.
    BankMap banks;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (chosen[k]) banks.insert_or_assign(keys[k], *chosen[k]);
    }
    const bool changed = banks != store.banks;
    store.banks = std::move(banks);
    return changed;
}

std::size_t Store::add_folder(const fs::path& folder) {
    Store store = load();
    const fs::path resolved = nimbo::canonical_or_given(folder);
    for (std::size_t i = 0; i < store.folders.size(); ++i) {
        // An already listed folder returns its position with no save or rebuild, so adding it
        // twice is harmless and its bank stays the same.
        if (nimbo::same_path(store.folders[i], resolved)) return i;
    }
    store.folders.push_back(resolved);
    normalize_banks(store);
    save(store);
    rebuild_library();
    return store.folders.size() - 1;
}

void Store::remove_folder(std::size_t index) {
    Store store = load();
    if (index >= store.folders.size()) return;
    // The key comes from the list element, so the bank entry has to go before the folder does.
    // Other sources keep their numbers, but later folders move down one index.
    store.banks.erase(folder_key(store.folders[index]));
    store.folders.erase(store.folders.begin() + static_cast<std::ptrdiff_t>(index));
    normalize_banks(store);
    save(store);
    rebuild_library();
}

// Takes the bank even when another source has it, and moves that source to the lowest free one,
// often the bank just given up. With basics 0, demo 1 and a folder on 2, giving the folder bank 0
// puts basics on 2.
void Store::assign_bank(std::size_t index, std::uint8_t bank) {
    Store store = load();
    if (index >= store.folders.size()) return;
    const std::string key = folder_key(store.folders[index]);
    const auto previous = std::ranges::find_if(
        store.banks, [&](const auto& entry) { return entry.second == bank && entry.first != key; });
    // Copied because the name is needed again after its map entry is erased.
    std::optional<std::string> previous_key;
    if (previous != store.banks.end()) previous_key = previous->first;
    store.banks.insert_or_assign(key, bank);
    if (previous_key) {
        store.banks.erase(*previous_key);
        std::array<bool, kBankSlots> taken{};
        for (const auto& [other, number] : store.banks) {
            if (number < kBankSlots) taken[number] = true;
        }
        if (std::optional<std::uint8_t> free = lowest_free_bank(taken)) store.banks.emplace(*previous_key, *free);
    }
    save(store);
    rebuild_library();
}

std::optional<std::uint8_t> Store::folder_bank(std::size_t index) {
    const Store store = load();
    if (index >= store.folders.size()) return std::nullopt;
    const auto found = store.banks.find(folder_key(store.folders[index]));
    if (found == store.banks.end()) return std::nullopt;
    return found->second;
}

// Names the other source that assign_bank() would displace. The folder's own hold on the bank does
// not count, so the result is empty for the bank it already has.
std::optional<std::string> Store::bank_owner(std::size_t index, std::uint8_t bank) {
    const Store store = load();
    if (index >= store.folders.size()) return std::nullopt;
    const std::string key = folder_key(store.folders[index]);
    for (const auto& [other, number] : store.banks) {
        if (number == bank && other != key) return folder_display_name(store.folders, other);
    }
    return std::nullopt;
}

bool Store::operator==(const Store& other) const {
    return std::ranges::equal(folders, other.folders,
                              [](const fs::path& a, const fs::path& b) { return nimbo::same_path(a, b); }) &&
           banks == other.banks;
}

std::string folder_key(const fs::path& folder) { return nimbo::path_text(folder); }

// "/a/Kits/" gives "Kits". A path with no named component, such as "/", or a last name that is not
// valid UTF-8 gives "folder".
std::string folder_base_name(const fs::path& folder) {
    // A trailing separator leaves an empty last component, which does not count.
    std::string last;
    for (const fs::path& component : folder.relative_path()) {
        if (!component.empty() && component != ".") last = component.native();
    }
    if (last.empty() || !nimbo::utf8::is_valid(last)) return "folder";
    return last;
}

std::string folder_display_name(const std::vector<fs::path>& folders, std::string_view key) {
    if (key == kDemoKey || key == kBasicsKey) return std::string(key);
    // Names are counted from the start of the list, since a number depends on the folders before
    // it: for "a/Kits" and "b/Kits" the second is "Kits 2". A key that matches no folder is
    // returned as it is.
    NameCounter counter;
    for (const fs::path& folder : folders) {
        std::string name = unique_display_name(counter, folder_base_name(folder));
        if (folder_key(folder) == key) return name;
    }
    return std::string(key);
}

std::string unique_display_name(NameCounter& counter, std::string_view name) {
    // Counts without regard to ASCII case, so "Kits" followed by "kits" gives "kits 2", with the
    // spelling of each name kept.
    const int uses = ++counter[nimbo::utf8::ascii_lower(name)];
    if (uses == 1) return std::string(name);
    return std::string(name) + " " + std::to_string(uses);
}

// Skips everything but ASCII digits and stops once count are kept: "b12a3" with count 2 gives
// "12". Text without digits gives an empty string.
std::string keep_digits(std::string_view text, std::size_t count) {
    std::string out;
    for (char c : text) {
        if (out.size() >= count) break;
        if (c >= '0' && c <= '9') out.push_back(c);
    }
    return out;
}

}  // namespace korvel
