/*
 * Gathers the built-in kits and the kit files of the user folders into one library and keeps the
 * latest, with its tree rows, in a cache behind a mutex. A build loads the store, returns the
 * cached library if folders and banks are unchanged, and otherwise assembles everything in locals
 * and swaps it in under the lock. Each user folder is scanned with kit_file_label as the filter,
 * and add_scanned_kits turns the result into rows, a bank list and flat-list entries. Readers take
 * the library through try_shared; load_kit applies an entry to a kit, and find_kit goes the other
 * way, from a kit to its entry.
 */
#include "plugin/kits/kit_library.h"

#include <mutex>
#include <utility>

#include "core/kit_equality.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"
#include "plugin/kits/builtin_kits.h"
#include "plugin/kits/retire_list.h"

namespace korvel {
namespace fs = std::filesystem;
namespace {

// The last build. std::mutex cannot be poisoned, so a build that threw part-way leaves the
// previous contents in place and every later caller uses them.
struct KitCache {
    // Guards every field below. Builds and kit_tree wait for it; the audio thread only tries it.
    std::mutex lock;
    // Compared together with `banks` against a freshly loaded store to decide whether the cached
    // build still holds.
    std::optional<std::vector<fs::path>> folders;  // none until the first build
    BankMap banks;
    std::vector<KitNode> tree;
    std::shared_ptr<const KitLibrary> library;
};

KitCache& cache() {
    // Never destroyed: an audio thread may still try it while the process exits.
    static KitCache* const instance = new KitCache;
    return *instance;
}

std::optional<std::uint8_t> bank_of(const BankMap& banks, std::string_view key) {
    const auto found = banks.find(std::string(key));
    if (found == banks.end()) return std::nullopt;
    return found->second;
}

KitBadge folder_badge(const std::optional<std::uint8_t>& bank) {
    return bank ? KitBadge::of(*bank) : KitBadge::unassigned();
}

KitNode folder_row(std::string name, std::vector<KitNode> children, const std::optional<std::uint8_t>& bank) {
    return KitNode{std::move(name), std::move(children), std::nullopt, folder_badge(bank), true, false};
}

// The two flags are `enabled` and `action`; an action row differs from a folder row in having an
// item and a hidden badge.
KitNode action_row(std::string name, KitItem item) {
    return KitNode{std::move(name), {}, std::move(item), KitBadge::hidden(), true, true};
}

// A sound as the matching rule sees it: no colour or note, and sound macros whose names are
// blank or their slot's default name unnamed. Copies share the samples.
Sound matchable(const Sound& sound, int slot) {
    Sound copy = sound;
    copy.color = Rgb{};
    copy.note = 0;
    Sound::clear_default_macro_names(copy, slot);
    return copy;
}

// Expects `sounds` to have gone through matchable already; only the entry's side is converted
// here. The slot index matters because default macro names differ by slot.
bool matches(const KitEntry& entry, const std::array<Sound, kSoundCount>& sounds, const Patch& kit) {
    for (int s = 0; s < kSoundCount; ++s) {
        if (!same_sound(matchable(entry.kit.sounds[static_cast<std::size_t>(s)], s), sounds[static_cast<std::size_t>(s)])) {
            return false;
        }
    }
    // Loading a sounds-only entry keeps the playing kit's mixer, clock and channel, so a
    // difference in them says nothing about whether this entry was loaded.
    if (entry.sounds_only) return true;
    return entry.kit.mixer == kit.mixer && entry.kit.clock_override == kit.clock_override &&
           entry.kit.clock_bpm == kit.clock_bpm && entry.kit.midi_channel == kit.midi_channel;
}

}  // namespace

std::shared_ptr<const KitLibrary> KitLibrary::empty() { return std::make_shared<const KitLibrary>(); }

std::shared_ptr<const KitLibrary> KitLibrary::try_shared() {
    KitCache& c = cache();
    std::unique_lock lock(c.lock, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    // Copied while the lock is held, since a build swaps this pointer under the same lock. The
    // copy keeps the library alive after a swap.
    return c.library;
}

void KitLibrary::warm_up() { (void)build(false); }

std::shared_ptr<const KitLibrary> KitLibrary::build(bool force) {
    // What the audio thread handed over is released here, off it.
    retired().empty_out();
    Store store = Store::load();
    KitCache& c = cache();
    if (!force) {
        std::lock_guard lock(c.lock);
        // Only the folder list and bank numbers are compared, so kit files added or edited inside
        // a known folder show up only after a forced build.
        if (c.folders && c.library && Store{*c.folders, c.banks} == store) return c.library;
    }

    auto library = std::make_shared<KitLibrary>();
    std::vector<KitNode> tree;
    const std::optional<std::uint8_t> basics_bank = bank_of(store.banks, kBasicsKey);
    const std::optional<std::uint8_t> demo_bank = bank_of(store.banks, kDemoKey);

    std::vector<KitEntry> basics;
    for (std::size_t i = 0; i < BASICS_KIT_NAMES.size(); ++i) basics.push_back(KitEntry{basics_kit(i), true});
    std::vector<KitNode> basics_rows;
    basics_kit_rows(BASICS_KIT_NAMES, 0, basics_rows);

    std::vector<KitEntry> demos;
    load_demo_kits(demos);
    std::vector<KitNode> demo_rows;
    demo_kit_rows(DEMO_KIT_NAMES, 0, demo_rows);

    // Banks go to the first claimant: basics, then demos, then user folders in list order. If the
    // demos and a folder both have bank 5, the demos fill it. This copy must come before `basics`
    // is moved into the flat list below.
    if (basics_bank) library->banks[*basics_bank] = basics;
    if (demo_bank && library->banks[*demo_bank].empty()) library->banks[*demo_bank] = demos;
    library->kits = std::move(basics);
    // With ten basics and six demos, user kits start at index 16 of the flat list.
    library->kits.insert(library->kits.end(), demos.begin(), demos.end());
    tree.push_back(folder_row(std::string(kBasicsKey), std::move(basics_rows), basics_bank));
    tree.push_back(folder_row(std::string(kDemoKey), std::move(demo_rows), demo_bank));

    NameCounter names;
    for (std::size_t i = 0; i < store.folders.size(); ++i) {
        const fs::path& folder = store.folders[i];
        const std::optional<std::uint8_t> bank = bank_of(store.banks, folder_key(folder));
        std::vector<KitNode> children;
        // Both action rows carry the folder's position in the list this build loaded, not its name
        // or path.
        children.push_back(action_row("[remove folder from list]", KitItem::remove_folder(i)));
        children.push_back(action_row("[assign bank number]", KitItem::assign_bank(i)));
        FolderKits kits;
        add_scanned_kits(children, scan_folder_tree(folder, kit_file_label), kits);
        // A folder without loadable kits leaves its bank empty, so a later folder with the same
        // number can still fill it.
        if (bank && library->banks[*bank].empty()) library->banks[*bank] = std::move(kits.bank);
        for (KitEntry& entry : kits.kits) library->kits.push_back(std::move(entry));
        tree.push_back(folder_row(unique_display_name(names, folder_base_name(folder)), std::move(children), bank));
    }
    tree.push_back(action_row("[add custom folder]", KitItem::add_folder()));

    std::shared_ptr<const KitLibrary> built = std::move(library);
    std::shared_ptr<const KitLibrary> previous;
    std::vector<KitNode> previous_tree;
    {
        std::lock_guard lock(c.lock);
        // The four fields change under one lock, so no reader sees the tree of one build beside
        // the library of another. The store is moved only now because the loop above still needed
        // its folders.
        c.folders = std::move(store.folders);
        c.banks = std::move(store.banks);
        previous_tree = std::exchange(c.tree, std::move(tree));
        previous = std::exchange(c.library, built);
    }
    // The old build is released here, outside the lock, so try_shared never waits on it.
    return built;
}

// The kit's sounds are converted once, before the search. Of several equal entries the first wins,
// so a built-in kit is found before a user's copy of it.
std::optional<std::size_t> KitLibrary::find_kit(const KitLibrary& library, const Patch& kit) {
    std::array<Sound, kSoundCount> sounds;
    for (int s = 0; s < kSoundCount; ++s) {
        sounds[static_cast<std::size_t>(s)] = matchable(kit.sounds[static_cast<std::size_t>(s)], s);
    }
    for (std::size_t i = 0; i < library.kits.size(); ++i) {
        if (matches(library.kits[i], sounds, kit)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> KitLibrary::find_current(const Patch& kit) {
    const std::shared_ptr<const KitLibrary> library = try_shared();
    if (!library) return std::nullopt;
    return find_kit(*library, kit);
}

std::vector<KitNode> kit_tree(bool force) {
    (void)KitLibrary::build(force);
    KitCache& c = cache();
    std::lock_guard lock(c.lock);
    // The rows are copied under the lock. Since build has released it by then, they may come from
    // a newer build by another thread.
    return c.tree;
}

void load_kit(Patch& kit, const KitEntry& entry) {
    // The result is put together in a local because the old kit's values must be read before the
    // move overwrites them. A basics entry loaded into a kit on channel 3 leaves it on 3; a demo
    // kit brings its own channel.
    Patch loaded = entry.kit;
    for (std::size_t s = 0; s < loaded.sounds.size(); ++s) {
        loaded.sounds[s].color = kit.sounds[s].color;
        loaded.sounds[s].note = kit.sounds[s].note;
    }
    if (entry.sounds_only) {
        loaded.mixer = kit.mixer;
        loaded.clock_override = kit.clock_override;
        loaded.clock_bpm = kit.clock_bpm;
        loaded.midi_channel = kit.midi_channel;
    }
    kit = std::move(loaded);
    Patch::normalize(kit);
}

std::string strip_kit_suffix(std::string_view stem) {
    // Lower-casing ASCII keeps the length, so four bytes can be cut from the original: "Kick-ZVK"
    // gives "Kick".
    if (stem.size() > 3 && nimbo::utf8::ascii_lower(stem).ends_with("-zvk")) stem.remove_suffix(4);
    return std::string(stem);
}

std::optional<std::string> kit_file_label(const fs::path& path) {
    const std::optional<std::string> stem = json_file_stem(path, "-zvs.json");
    if (!stem) return std::nullopt;
    const nimbo::Result<std::string> bytes = nimbo::read_file(path);
    // Parsing alone decides whether the file is a kit; samples are not loaded at this stage.
    if (!bytes || !Patch::from_json(*bytes)) return std::nullopt;
    const std::string stripped = strip_kit_suffix(*stem);
    // Trimming comes after the suffix is cut, so the space in "Kick -zvk" goes too.
    const std::string_view label = nimbo::utf8::trim(stripped);
    return label.empty() ? std::string("kit") : std::string(label);
}

std::optional<Patch> load_kit_file(const fs::path& path) {
    const nimbo::Result<std::string> bytes = nimbo::read_file(path);
    if (!bytes) return std::nullopt;
    std::optional<Patch> kit = Patch::from_json(*bytes);
    if (!kit) return std::nullopt;
    Patch::load_samples(*kit, path.parent_path());
    return kit;
}

void add_scanned_kits(std::vector<KitNode>& rows, const std::vector<ScanEntry>& entries, FolderKits& folder) {
    for (const ScanEntry& entry : entries) {
        if (!entry.is_file()) {
            KitNode row{entry.name, {}, std::nullopt, KitBadge::hidden(), true, false};
            // `folder` is shared by the whole recursion, so numbering runs on through subfolders:
            // two kits in a first subfolder take 0 and 1, and the next file outside it takes 2.
            add_scanned_kits(row.children, entry.children, folder);
            rows.push_back(std::move(row));
            continue;
        }
        std::optional<Patch> kit = load_kit_file(*entry.file);
        // The scan's filter has already parsed this file, but it is read again here and may have
        // changed since. Skipping it before a number is taken leaves no gap in the bank.
        if (!kit) continue;
        const std::uint16_t n = folder.next_number++;
        KitEntry kit_entry{std::move(*kit), false};
        KitBadge badge = KitBadge::unassigned();
        if (n < kBankSlots) {
            // The bank's copy must be made before the entry is moved into `kits`. Of 130 kits, 0
            // to 127 get a slot and a number; the last two are only in the flat list, with an
            // unassigned badge.
            folder.bank.push_back(kit_entry);
            badge = KitBadge::of(static_cast<std::uint8_t>(n));
        }
        folder.kits.push_back(std::move(kit_entry));
        rows.push_back(KitNode{entry.name, {}, KitItem::file(*entry.file), badge, true, false});
    }
}

}  // namespace korvel
