// The kits that can be loaded without a file dialog: the built-in basics and demo kits and every
// kit file under the user kit folders, built into a flat list, 128 MIDI bank lists and the kit
// tree. The last build stays in a process-wide cache that the audio thread reads without waiting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/patch.h"
#include "plugin/folders/folder_scan.h"
#include "plugin/kits/kit_store.h"

namespace korvel {

// One kit of the library. A sounds-only entry brings its sounds and macros but leaves the playing
// kit's mixer, clock and MIDI channel alone.
struct KitEntry {
    Patch kit;
    bool sounds_only = false;
};

// What a row of the kit tree leads to.
struct KitItem {
    enum class Kind : std::uint8_t { Basics, Demo, File, AddFolder, RemoveFolder, AssignBank };
    Kind kind = Kind::AddFolder;
    std::size_t index = 0;        // Basics and Demo: the kit; RemoveFolder, AssignBank: the user folder
    std::filesystem::path path;   // File: the kit file

    static KitItem basics(std::size_t i) { return {Kind::Basics, i, {}}; }
    static KitItem demo(std::size_t i) { return {Kind::Demo, i, {}}; }
    static KitItem file(std::filesystem::path p) { return {Kind::File, 0, std::move(p)}; }
    static KitItem add_folder() { return {Kind::AddFolder, 0, {}}; }
    static KitItem remove_folder(std::size_t folder) { return {Kind::RemoveFolder, folder, {}}; }
    static KitItem assign_bank(std::size_t folder) { return {Kind::AssignBank, folder, {}}; }

    bool is_kit() const { return kind == Kind::Basics || kind == Kind::Demo || kind == Kind::File; }
    bool operator==(const KitItem&) const = default;
};

// The number column of a row: "---", a bank or program number, or nothing.
struct KitBadge {
    enum class Kind : std::uint8_t { Unassigned, Number, Hidden };
    Kind kind = Kind::Hidden;
    std::uint8_t number = 0;

    static KitBadge unassigned() { return {Kind::Unassigned, 0}; }
    static KitBadge of(std::uint8_t n) { return {Kind::Number, n}; }
    static KitBadge hidden() { return {Kind::Hidden, 0}; }
    bool operator==(const KitBadge&) const = default;
};

// One row of the kit tree.
struct KitNode {
    std::string name;
    std::vector<KitNode> children;
    std::optional<KitItem> item;  // none for a folder row
    KitBadge badge;
    bool enabled = true;
    bool action = false;  // action rows are drawn dimmed
};

// A built library never changes; threads share it by reference.
class KitLibrary {
public:
    static constexpr std::size_t kBankCount = kBankSlots;

    // Program change p in bank b loads banks[b][p]. The entries are copies of entries of `kits`
    // and share their samples.
    std::array<std::vector<KitEntry>, kBankCount> banks{};
    // Every kit in tree order: the basics, the demos, then each user folder's kits depth-first.
    std::vector<KitEntry> kits;

    // Reads kit-folders.json and, when forced or when its folders or banks differ from the cached
    // build's, scans every user folder and builds a new library, which then replaces the cache.
    // Editor thread, or the plug-in while the instrument is created (reads files; never holds the
    // cache lock while it does).
    static std::shared_ptr<const KitLibrary> build(bool force);
    // An unforced build whose result is dropped. Main thread.
    static void warm_up();
    // The cached library without waiting: none while another thread holds the cache, or before
    // the first build. Any thread, the audio thread included (one try-lock and a reference count).
    static std::shared_ptr<const KitLibrary> try_shared();
    // A library with 128 empty banks and no kits. Any thread.
    static std::shared_ptr<const KitLibrary> empty();
    // The index in `kits` of the first entry that matches the kit; none when the cache is busy or
    // empty, or nothing matches. Editor thread (copies sounds).
    static std::optional<std::size_t> find_current(const Patch& kit);
    // The index in the library's `kits` of the first entry matching the kit: sounds equal apart
    // from colour, note and unnamed or default-named sound macros, and for entries that are not
    // sounds-only also mixer, clock and MIDI channel. Any thread but the audio thread.
    static std::optional<std::size_t> find_kit(const KitLibrary& library, const Patch& kit);
};

// The top-level rows of the cached build after a build with the given force; empty before any
// build. Editor thread.
std::vector<KitNode> kit_tree(bool force);

// Copies the entry into the kit, keeping each sound slot's colour and note (and, for a sounds-only
// entry, the kit's mixer, clock and MIDI channel), then normalises the kit. Any thread: on the
// audio thread it allocates nothing, but the kit's previous samples are released where it runs
// (see retire_list.h).
void load_kit(Patch& kit, const KitEntry& entry);

// The scan's filter for kit folders: the label of a readable kit file named "*.json" but not
// "*-zvs.json" (a sound), from its stem without a "-zvk" ending, trimmed; "kit" when that leaves
// nothing. Any thread (reads the file).
std::optional<std::string> kit_file_label(const std::filesystem::path& path);
// The stem without a final "-zvk" in any case, when the stem is longer than those four bytes
// (exactly "-zvk" gives the empty text).
std::string strip_kit_suffix(std::string_view stem);
// Reads and parses a kit file and loads its samples against the file's folder; none when the file
// does not read or parse. Any thread (reads files).
std::optional<Patch> load_kit_file(const std::filesystem::path& path);

// What one user folder's scan contributes: its bank list (its first 128 kits) and all its kits.
struct FolderKits {
    std::vector<KitEntry> bank;
    std::vector<KitEntry> kits;
    std::uint16_t next_number = 0;  // kits are numbered depth-first through the subfolders
};
// Turns scan entries into tree rows appended to `rows`, loading each kit file; files that fail
// to load are skipped and take no number.
void add_scanned_kits(std::vector<KitNode>& rows, const std::vector<ScanEntry>& entries, FolderKits& folder);

}  // namespace korvel
