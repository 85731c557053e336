// The user kit folders and the bank slots of every kit folder, kept in the settings file
// kit-folders.json: reading, the rule that keeps banks unique, and the editor's folder and bank
// operations. No record stays in memory: each operation reads the file afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.h"

namespace korvel {

inline constexpr std::string_view kBasicsKey = "basics";
inline constexpr std::string_view kDemoKey = "demo";
inline constexpr std::size_t kBankSlots = 128;

// Folder key ("basics", "demo" or a user folder's path text) to bank number, ordered by bytes.
using BankMap = std::map<std::string, std::uint8_t>;

// Counts the uses of each ASCII lower-cased folder name.
using NameCounter = std::map<std::string, int>;

struct Store {
    std::vector<std::filesystem::path> folders;  // user kit folders, in the order they were added
    BankMap banks;

    // The file's place in the settings folder; none without a settings folder. Any thread.
    static std::optional<std::filesystem::path> file_path();

    // Reads and normalises the file, writing it back when normalising changed the banks of a
    // file that read (or of a missing one); a file that exists but does not read is kept until
    // the next folder or bank change. Never reports anything. Editor thread, or the plug-in
    // while the instrument is created.
    static Store load();
    // Writes the file; prints "korvel: could not save kit folders: ..." on failure. Editor thread.
    static void save(const Store& store);
    // Creates the folders and writes the pretty JSON text and a line feed; fails for a folder
    // path that has no UTF-8 form. Any thread.
    static nimbo::Result<void> write_to(const Store& store, const std::filesystem::path& path);
    // The document: {"folders": [...], "banks": {...}}, either key missing, or [folders, banks].
    static nimbo::Result<Store> from_json(std::string_view bytes);
    static std::string to_json(const Store& store);

    // Keeps each key's stored bank unless an earlier key ("basics", "demo", the folders in order)
    // holds it, then gives keys without a bank the lowest free one; drops stray keys. A stored
    // number past the last bank counts as none. True when the map changed.
    static bool normalize_banks(Store& store);

    // The editor's operations; each reads the file, and those that change it save it and then
    // rebuild the kit library. Editor thread.
    //
    // Adds the folder (its canonical form when it resolves) unless it is listed already; its index.
    static std::size_t add_folder(const std::filesystem::path& folder);
    // Removes folder `index` and its bank; an invalid index does nothing.
    static void remove_folder(std::size_t index);
    // Gives folder `index` bank `bank`; the previous holder moves to the lowest free bank.
    static void assign_bank(std::size_t index, std::uint8_t bank);
    // Folder `index`'s bank; none for an invalid index or an unassigned folder.
    static std::optional<std::uint8_t> folder_bank(std::size_t index);
    // The display name of the folder, other than folder `index`, that holds `bank`.
    static std::optional<std::string> bank_owner(std::size_t index, std::uint8_t bank);

    // Folder lists compare path by path, by components.
    bool operator==(const Store& other) const;
};

// The BankMap key of a user folder: its path as text, non-UTF-8 bytes as U+FFFD.
std::string folder_key(const std::filesystem::path& folder);

// The name a folder is shown under: the last component of its path when that is non-empty UTF-8,
// else "folder".
std::string folder_base_name(const std::filesystem::path& folder);

// The name under which the key's folder is shown ("basics" and "demo" as they are).
std::string folder_display_name(const std::vector<std::filesystem::path>& folders, std::string_view key);

// The name on its first use, then "name 2", "name 3", ... for names equal without regard to
// ASCII case.
std::string unique_display_name(NameCounter& counter, std::string_view name);

// At most `count` of the ASCII digits of the text, in order.
std::string keep_digits(std::string_view text, std::size_t count);

}  // namespace korvel
