/*
 * Checks how kit folders on disk become the library's flat kit list, its banks and the tree of
 * rows, and how a loaded kit is recognised again afterwards. The usual path is to open a temporary
 * settings folder, list a folder through Store, write kit files, force a build, then compare the
 * library with the tree. The ten basics and six demo kits come first in the flat list, so the
 * first kit of the first listed folder has index 16, and the expected totals build on that. The
 * matching-rule tests fill a KitLibrary by hand and touch no disk.
 */
#include "plugin/kits/kit_library.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/kit_equality.h"
#include "core/wav.h"
#include "framework/core/files.h"
#include "plugin/kits/builtin_kits.h"
#include "plugin/kits/kit_tree.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::TempSettingsDir;

// A kit told apart from the others by its first sound's level and the mixer's master.
Patch numbered_kit(int n) {
    Patch kit = Patch::default_kit();
    // The level alone repeats after 128 kits, so the master carries the rest: n = 129 gives level
    // 1 and master 1, while n = 1 gives level 1 and master 0.
    kit.sounds[0].level = n % 128;
    kit.mixer.master = (n / 128) % 128;
    return kit;
}

// Writes `count` kit files named kit-000.json... into `folder`, numbered from `first`.
void write_kits(const fs::path& folder, int count, int first = 0, std::string_view prefix = "kit-") {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // Adding 1000 and dropping the first character pads to three digits: 7 becomes "1007" and
        // then "007". Name order then equals number order, which the position checks rely on. This
        // holds while first + i stays below 1000.
        const std::string digits = std::to_string(1000 + first + i).substr(1);
        nimbo::write_file(folder / (std::string(prefix) + digits + ".json"), Patch::to_json(numbered_kit(first + i))).value();
    }
}

// A folder under the settings root, listed in kit-folders.json through the store.
fs::path listed_folder(const TempSettingsDir& settings, const std::string& relative) {
    // The folder must exist before fs::canonical() below, which throws on a missing path. The
    // canonical form is returned because Store::add_folder() resolves the path as well, and tests
    // compare it with the paths held in tree items.
    const fs::path folder = settings.root() / "user" / relative;
    fs::create_directories(folder);
    // This already saves the store and rebuilds the library, but with the folder as it is now.
    // Kits written afterwards appear only after another forced build.
    Store::add_folder(folder);
    return fs::canonical(folder);
}

// Turns a badge into plain text, so that the loop over 130 kits can compare numbered and
// unassigned rows with one expression and print a readable mismatch.
std::string badge_text(const KitBadge& badge) {
    switch (badge.kind) {
        case KitBadge::Kind::Unassigned: return "---";
        case KitBadge::Kind::Number: return std::to_string(badge.number);
        case KitBadge::Kind::Hidden: return "";
    }
    return "?";
}

// With no store file yet, the tree holds just the two built-in folders and the row that adds one.
// Basics gets bank 0 and demo bank 1, as they are the first two keys to be given the lowest free
// number.
TEST(KitLibraryBuild, AFreshSettingsFolderHasTheBuiltInFoldersOnBanksZeroAndOne) {
    const TempSettingsDir settings("library-fresh");
    // Forced, because the cached library is shared by the whole process and may still hold what an
    // earlier test built.
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    const std::vector<KitNode> tree = kit_tree(false);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].name, "basics");
    EXPECT_EQ(tree[0].badge, KitBadge::of(0));
    EXPECT_EQ(tree[1].name, "demo");
    EXPECT_EQ(tree[1].badge, KitBadge::of(1));
    EXPECT_EQ(tree[2].name, "[add custom folder]");
    EXPECT_EQ(tree[2].item, KitItem::add_folder());
    EXPECT_EQ(tree[2].badge, KitBadge::hidden());
    EXPECT_TRUE(tree[2].action);
    EXPECT_FALSE(tree[0].action || tree[1].action);
    // A row that opens into children carries no item of its own; the item belongs to the rows that
    // can be chosen.
    EXPECT_FALSE(tree[0].item || tree[1].item);

    ASSERT_EQ(tree[0].children.size(), 10u);
    EXPECT_EQ(tree[0].children[9].name, "10");
    EXPECT_EQ(tree[0].children[9].item, KitItem::basics(9));
    EXPECT_EQ(tree[0].children[9].badge, KitBadge::of(9));
    ASSERT_EQ(tree[1].children.size(), 6u);
    EXPECT_EQ(tree[1].children[5].name, "kit 6");
    EXPECT_EQ(tree[1].children[5].item, KitItem::demo(5));

    // Ten basics kits plus six demo kits, in that order.
    ASSERT_EQ(library->kits.size(), 16u);
    ASSERT_EQ(library->banks[0].size(), 10u);
    ASSERT_EQ(library->banks[1].size(), 6u);
    for (std::size_t b = 2; b < KitLibrary::kBankCount; ++b) EXPECT_TRUE(library->banks[b].empty()) << b;
    // Basics entries replace only the sounds when loaded, while demo entries bring their kit-level
    // fields too.
    EXPECT_TRUE(library->banks[0][3].sounds_only);
    EXPECT_FALSE(library->banks[1][3].sounds_only);
    // Demo kits follow the ten basics kits in the flat list, so demo kit 5 sits at 10 + 5 = 15.
    EXPECT_EQ(library->banks[1][5].kit, library->kits[15].kit);
    EXPECT_EQ(KitLibrary::try_shared(), library);
}

// A bank holds 128 kits, so 130 files show what happens to the last two: they stay in the tree and
// the flat list, but get no number and no place in the bank.
TEST(KitLibraryBuild, AFolderKeepsItsFirst128KitsInItsBank) {
    const TempSettingsDir settings("library-130");
    const fs::path folder = listed_folder(settings, "many");
    write_kits(folder, 130);
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    const std::vector<KitNode> tree = kit_tree(false);
    ASSERT_EQ(tree.size(), 4u);
    const KitNode& row = tree[2];
    EXPECT_EQ(row.name, "many");
    EXPECT_EQ(row.badge, KitBadge::of(2));
    // The 130 kits follow two action rows, which is why kit i is child i + 2 in the loop below.
    ASSERT_EQ(row.children.size(), 132u);
    EXPECT_EQ(row.children[0].name, "[remove folder from list]");
    EXPECT_EQ(row.children[0].item, KitItem::remove_folder(0));
    EXPECT_EQ(row.children[1].name, "[assign bank number]");
    EXPECT_EQ(row.children[1].item, KitItem::assign_bank(0));
    for (int i = 0; i < 130; ++i) {
        const KitNode& kit = row.children[static_cast<std::size_t>(i + 2)];
        EXPECT_EQ(badge_text(kit.badge), i < 128 ? std::to_string(i) : "---") << i;
        EXPECT_EQ(kit.item, KitItem::file(folder / ("kit-" + std::to_string(1000 + i).substr(1) + ".json")));
    }
    ASSERT_EQ(library->banks[2].size(), 128u);
    // 16 built-in kits plus all 130 from the folder, including the two the bank has no room for.
    ASSERT_EQ(library->kits.size(), 146u);
    EXPECT_EQ(library->banks[2][127].kit, library->kits[16 + 127].kit);
    // The last file is at 16 + 129 = 145. Kit 129 shares its level with kit 1, so the comparison
    // also depends on the mixer master.
    EXPECT_EQ(library->kits[145].kit, numbered_kit(129));
}

// Subfolders are listed ahead of the folder's own files, even though "zz-sub" sorts after "own-"
// by name. Numbering runs through both: the subfolder takes 0 to 119 and the own files go on from
// 120.
TEST(KitLibraryBuild, SubfolderKitsContinueTheFolderNumbering) {
    const TempSettingsDir settings("library-subfolder");
    const fs::path folder = listed_folder(settings, "drums");
    write_kits(folder / "zz-sub", 120);
    write_kits(folder, 20, 500, "own-");
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    const std::vector<KitNode> tree = kit_tree(false);
    const KitNode& row = tree[2];
    // Two action rows, one subfolder row and 20 files. The subfolder's 120 kits are counted under
    // its own row.
    ASSERT_EQ(row.children.size(), 2u + 1u + 20u);
    const KitNode& sub = row.children[2];
    EXPECT_EQ(sub.name, "zz-sub");
    EXPECT_EQ(sub.badge, KitBadge::hidden());
    EXPECT_FALSE(sub.item);
    ASSERT_EQ(sub.children.size(), 120u);
    EXPECT_EQ(sub.children[0].badge, KitBadge::of(0));
    EXPECT_EQ(sub.children[119].badge, KitBadge::of(119));
    EXPECT_EQ(row.children[3].badge, KitBadge::of(120));
    // Own files start at child 3 with number 120, so child 10 has 127, the last number in a bank,
    // and child 11 is the first without one.
    EXPECT_EQ(row.children[10].badge, KitBadge::of(127));
    EXPECT_EQ(row.children[11].badge, KitBadge::unassigned());
    ASSERT_EQ(library->banks[2].size(), 128u);
    // The first own file was written with n = 500, and 500 % 128 = 116, whereas the subfolder's
    // kits run from level 0 to 119 in order.
    EXPECT_EQ(library->banks[2][120].kit.sounds[0].level, 500 % 128);

    // Tree positions lead to the same kits in the flat list.
    const std::vector<std::size_t> first_sub = {2, 2, 0};
    // The path {2, 3} is the first own file. It comes after 16 built-in kits and 120 subfolder
    // kits, hence index 136.
    const std::vector<std::size_t> first_own = {2, 3};
    EXPECT_EQ(kit_index_at(first_sub), std::optional<std::size_t>{16});
    EXPECT_EQ(kit_index_at(first_own), std::optional<std::size_t>{136});
    EXPECT_EQ(library->kits[136].kit, library->banks[2][120].kit);
}

// A listed kit needs the .json extension in either case, contents that read as a kit, and a name
// without the "-zvs" ending. That leaves four of the seven files, with "loop-zvs.json",
// "notes.json" and "readme.txt" dropped.
TEST(KitLibraryBuild, WhatAFolderListsAsKits) {
    const TempSettingsDir settings("library-files");
    const fs::path folder = listed_folder(settings, "files");
    const std::string kit = Patch::to_json(numbered_kit(7));
    for (const char* name : {"drums-ZVK.json", "loop-zvs.json", "B.JSON", "-zvk.json", "  pad  .json"}) {
        nimbo::write_file(folder / name, kit).value();
    }
    nimbo::write_file(folder / "notes.json", R"({"hello": 1})").value();
    nimbo::write_file(folder / "readme.txt", kit).value();
    (void)KitLibrary::build(true);
    const std::vector<KitNode> tree = kit_tree(false);
    std::vector<std::string> names;
    // Starts at 2 to step over the remove and assign rows.
    for (std::size_t i = 2; i < tree[2].children.size(); ++i) names.push_back(tree[2].children[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "drums", "kit", "pad"}));
}

// The label is empty for a file that is no kit. The "a-zvs.json" case holds a real kit, so it is
// refused by name alone; "sound.json" is refused by its contents and "kit.txt" by its extension.
TEST(KitLibraryBuild, KitFileLabels) {
    const TempSettingsDir settings("library-labels");
    const fs::path dir = settings.root();
    const std::string kit = Patch::to_json(Patch::default_kit());
    const std::string sound = Sound::to_file_json(Sound::default_for_slot(0));
    struct Case {
        const char* file;
        const std::string* text;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"drums-ZVK.json", &kit, "drums"},
        {"new-kit-zvk.json", &kit, "new-kit"},
        {"-ZvK.json", &kit, "kit"},
        {"zvk.json", &kit, "zvk"},
        {"Kit.Json", &kit, "Kit"},
        {"a-zvs.json", &kit, std::nullopt},
        {"sound.json", &sound, std::nullopt},
        {"kit.txt", &kit, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        nimbo::write_file(dir / c.file, *c.text).value();
        EXPECT_EQ(kit_file_label(dir / c.file), c.label);
    }
    EXPECT_EQ(strip_kit_suffix("new-kit-zvk"), "new-kit");
    // Stripping may leave nothing. The fallback to "kit", seen above for "-ZvK.json", belongs to
    // kit_file_label() and not to this function.
    EXPECT_EQ(strip_kit_suffix("-zvk"), "");
    EXPECT_EQ(strip_kit_suffix("zvk"), "zvk");
    EXPECT_EQ(strip_kit_suffix("kit-ZVK"), "kit");
    EXPECT_EQ(strip_kit_suffix("kit-zvs"), "kit-zvs");
}

// Two folders ending in "Kits" need different row names, so the second gets a number. A folder
// deleted from disk stays in the list and keeps its bank, so its row can still be used to remove
// it.
TEST(KitLibraryBuild, FoldersWithTheSameLastNameAndMissingFolders) {
    const TempSettingsDir settings("library-names");
    listed_folder(settings, "a/Kits");
    listed_folder(settings, "b/Kits");
    const fs::path gone = listed_folder(settings, "gone");
    fs::remove(gone);
    const std::vector<KitNode> tree = kit_tree(true);
    // Basics, demo, the three listed folders and the row for adding one.
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[2].name, "Kits");
    EXPECT_EQ(tree[3].name, "Kits 2");
    EXPECT_EQ(tree[4].name, "gone");
    EXPECT_EQ(tree[4].children.size(), 2u);  // only its two action rows
    EXPECT_EQ(tree[4].badge, KitBadge::of(4));
}

// 200 fits the u8 range the reader accepts, so the file loads, but no bank has that number.
// normalize_banks() then treats the folder as having none and gives it 2, the lowest free number
// after basics and demo.
TEST(KitLibraryBuild, AStoredBankPastTheLastPlaysFromTheLowestFreeOne) {
    const TempSettingsDir settings("library-bank-200");
    const fs::path folder = settings.root() / "kits";
    write_kits(folder, 3);
    // Nothing has gone through the store yet in this test, so the directory for its file may not
    // exist. The file is written by hand because adding the folder through the store would give it
    // a valid bank.
    fs::create_directories(Store::file_path()->parent_path());
    nimbo::write_file(*Store::file_path(), "{\"folders\": [\"" + folder.string() + "\"], \"banks\": {\"" +
                                               folder.string() + "\": 200}}")
        .value();
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    EXPECT_EQ(library->banks[2].size(), 3u);
    EXPECT_EQ(kit_tree(false)[2].badge, KitBadge::of(2));
    EXPECT_EQ(Store::load().banks.at(folder.string()), 2);
}

// New kit files alone do not refresh the cache, whereas a change to the store file does. Callers
// that want new files picked up have to force the build.
TEST(KitLibraryBuild, AnUnforcedBuildReusesTheCacheUntilTheFileChanges) {
    const TempSettingsDir settings("library-reuse");
    const fs::path folder = listed_folder(settings, "kits");
    write_kits(folder, 2);
    const std::shared_ptr<const KitLibrary> first = KitLibrary::build(true);
    EXPECT_EQ(first->kits.size(), 18u);
    write_kits(folder, 1, 50, "more-");
    EXPECT_EQ(KitLibrary::build(false), first);  // new files wait for a forced build
    const std::shared_ptr<const KitLibrary> forced = KitLibrary::build(true);
    // Comparing pointers is sound because the earlier libraries are still held here; a freed one
    // could have its address used again by the next.
    EXPECT_NE(forced, first);
    EXPECT_EQ(forced->kits.size(), 19u);
    Store::assign_bank(0, 9);  // saves and rebuilds
    const std::shared_ptr<const KitLibrary> moved = KitLibrary::try_shared();
    EXPECT_NE(moved, forced);
    // Two original kits plus the later one move together from bank 2 to bank 9.
    EXPECT_EQ(moved->banks[9].size(), 3u);
    EXPECT_TRUE(moved->banks[2].empty());
    // The file changed behind the cache's back: the next unforced build notices.
    nimbo::write_file(*Store::file_path(), "{}").value();
    const std::shared_ptr<const KitLibrary> reread = KitLibrary::build(false);
    EXPECT_NE(reread, moved);
    // An empty record lists no folders, so just the 16 built-in kits remain.
    EXPECT_EQ(reread->kits.size(), 16u);
}

TEST(KitLibraryBuild, KitFilesLoadTheirSamplesBesideThem) {
    const TempSettingsDir settings("library-samples");
    const fs::path folder = listed_folder(settings, "kits");
    Sample wav;
    wav.data = {0.0f, 0.5f, -0.5f, 0.25f};
    wav.rate = 44100.0f;
    nimbo::write_file(folder / "hit.wav", encode_wav_mono16(wav)).value();
    Patch kit = Patch::default_kit();
    kit.sounds[2].osc[1].wave = Wave::Wav;
    // The kit names the file but holds no audio, so the four values expected after the build can
    // come only from hit.wav next to the kit file.
    kit.sounds[2].osc[1].sample = std::make_shared<const Sample>(Sample{"hit.wav", "hit.wav", {}, 0.0f});
    nimbo::write_file(folder / "with-sample.json", Patch::to_json(kit)).value();
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    ASSERT_EQ(library->kits.size(), 17u);
    const SampleRef& loaded = library->kits[16].kit.sounds[2].osc[1].sample;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->data.size(), 4u);
    // The bank's copy shares the audio.
    EXPECT_EQ(library->banks[2][0].kit.sounds[2].osc[1].sample, loaded);
}

// Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
// does here. The pipe has a .json name, so the extension alone does not rule it out.
TEST(KitLibraryBuild, APipeInAKitFolderIsSkippedWithoutWaitingOnIt) {
    const TempSettingsDir settings("library-fifo");
    const fs::path folder = listed_folder(settings, "kits");
    write_kits(folder, 1);
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    // Shared with the detached thread, so that the promise still exists if the wait runs out and
    // the test returns while the build is blocked.
    auto done = std::make_shared<std::promise<std::size_t>>();
    std::future<std::size_t> finished = done->get_future();
    // Detached: should reading block on the pipe, the test fails instead of hanging.
    std::thread([done] { done->set_value(KitLibrary::build(true)->kits.size()); }).detach();
    // Must be a fatal check: get() below would wait without limit if the build never finished.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the build hung on a FIFO";
    EXPECT_EQ(finished.get(), 17u);
}

// A path holds one child index per level, starting at the top row. Kits give both an action and a
// flat index, the remove, assign and add rows give an action alone, and a folder row or a path
// that leads nowhere gives a default action and no index.
TEST(KitTree, ActionsAndKitPositions) {
    const TempSettingsDir settings("tree-actions");
    const fs::path folder = listed_folder(settings, "Drums");
    write_kits(folder, 2);
    (void)KitLibrary::build(true);
    using P = std::vector<std::size_t>;
    struct Case {
        const char* name;
        P path;
        KitAction action;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {"third basics kit", {0, 2}, {KitAction::Kind::Basics, 2, {}, {}}, 2},
        {"first demo kit", {1, 0}, {KitAction::Kind::Demo, 0, {}, {}}, 10},
        {"first folder kit", {2, 2}, {KitAction::Kind::File, 0, folder / "kit-000.json", {}}, 16},
        {"second folder kit", {2, 3}, {KitAction::Kind::File, 0, folder / "kit-001.json", {}}, 17},
        {"remove the folder", {2, 0}, {KitAction::Kind::RemoveFolder, 0, {}, "Drums"}, std::nullopt},
        {"assign a bank", {2, 1}, {KitAction::Kind::AssignBank, 0, {}, {}}, std::nullopt},
        {"add a folder", {3}, {KitAction::Kind::AddFolder, 0, {}, {}}, std::nullopt},
        {"a folder row", {0}, {}, std::nullopt},
        {"one past a sibling list", {0, 10}, {}, std::nullopt},
        {"one past the top level", {4}, {}, std::nullopt},
        {"the empty path", {}, {}, std::nullopt},
        {"below a kit row", {0, 1, 0}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit_tree_action(c.path), c.action);
        EXPECT_EQ(kit_index_at(c.path), c.index);
    }
    // Listed folder 0 is on row 2, below basics and demo. Index 1 is past the list, so the flag is
    // false and the number is 4, equal to the count of top-level rows here.
    EXPECT_EQ(kit_tree_folder_row(0), std::pair(true, std::size_t{2}));
    EXPECT_EQ(kit_tree_folder_row(1), std::pair(false, std::size_t{4}));
}

// A kit whose sounds and kit-level fields all differ from the default kit's.
Patch custom_kit() {
    Patch kit = Patch::default_kit();
    kit.mixer.master = 33;
    kit.mixer.mute[2] = true;
    kit.mixer.soft_clip = true;
    kit.clock_override = true;
    kit.clock_bpm = 97;
    kit.midi_channel = 5;
    for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
        // Color and note change with the slot, so a load that mixed up two slots would show as
        // well as one that overwrote them.
        kit.sounds[s].color = Rgb{static_cast<std::uint8_t>(10 + s), 20, 30};
        kit.sounds[s].note = static_cast<std::uint8_t>(70 + s);
        kit.sounds[s].level = 3;
    }
    Patch::normalize(kit);
    return kit;
}

// Colors and notes belong to the slot and survive every load. Levels, macros and snapshots come
// from the entry, and the mixer, clock and MIDI channel come from it only when the entry is not
// sounds-only.
TEST(KitLoading, LoadingKeepsSlotsAndForSoundsOnlyTheKitFields) {
    Patch entry_kit = Patch::default_kit();
    entry_kit.sounds[1].level = 111;
    entry_kit.macros[0].value = 64;
    entry_kit.macro_snaps[0] = MacroSnap<kGlobalMacroCount>{};
    entry_kit.mixer.master = 120;
    entry_kit.clock_bpm = 140;
    entry_kit.midi_channel = 2;
    struct Case {
        const char* name;
        bool sounds_only;
    };
    for (const Case c : {Case{"basics entry", true}, Case{"demo or folder entry", false}}) {
        SCOPED_TRACE(c.name);
        const Patch before = custom_kit();
        Patch kit = before;
        load_kit(kit, KitEntry{entry_kit, c.sounds_only});
        for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
            EXPECT_EQ(kit.sounds[s].color, before.sounds[s].color);
            EXPECT_EQ(kit.sounds[s].note, before.sounds[s].note);
        }
        EXPECT_EQ(kit.sounds[1].level, 111);
        EXPECT_EQ(kit.macros[0].value, 64);
        EXPECT_TRUE(kit.macro_snaps[0]);
        // Picks the side the kit-level fields should match: the kit before loading for a
        // sounds-only entry, otherwise the entry.
        const Patch& fields = c.sounds_only ? before : entry_kit;
        EXPECT_EQ(kit.mixer, fields.mixer);
        EXPECT_EQ(kit.clock_override, fields.clock_override);
        EXPECT_EQ(kit.clock_bpm, fields.clock_bpm);
        EXPECT_EQ(kit.midi_channel, fields.midi_channel);
    }
}

// Each case loads an entry, makes one change and searches again. Global macro values and snapshots
// do not affect the match, but sound data does. Mixer and clock changes break the match for the
// full entry, while the sounds-only entry still matches on another MIDI channel.
TEST(KitLoading, FindKitMatchingRule) {
    KitLibrary library;
    Patch other = Patch::default_kit();
    other.sounds[0].level = 1;
    Patch full = Patch::default_kit();
    full.sounds[0].level = 2;
    full.mixer.master = 50;
    full.sounds[1].macros[2].name = ShortName::from_text("Macro B3");  // its slot's default name
    Patch sounds = Patch::default_kit();
    sounds.sounds[0].level = 3;
    sounds.midi_channel = 9;
    // The three entries differ in the first sound's level, so a hit on the wrong one gives a
    // different index. Entry 0 is never loaded; it keeps the expected results away from index 0.
    library.kits = {KitEntry{other}, KitEntry{full}, KitEntry{sounds, true}};

    struct Case {
        const char* name;
        std::size_t from;  // the entry loaded into a custom kit first
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(Patch&);
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {"a loaded kit", 1, [](Patch&) {}, 1},
        {"a loaded sounds-only kit on another channel", 2, [](Patch& k) { k.midi_channel = 3; }, 2},
        {"another mixer master", 1, [](Patch& k) { k.mixer.master = 51; }, std::nullopt},
        {"a muted sound", 1, [](Patch& k) { k.mixer.mute[0] = true; }, std::nullopt},
        {"another tempo", 1, [](Patch& k) { k.clock_bpm = 99; }, std::nullopt},
        {"a global macro value", 1, [](Patch& k) { k.macros[3].value = 100; }, 1},
        {"a macro snapshot", 1, [](Patch& k) { k.macro_snaps[1] = MacroSnap<kGlobalMacroCount>{}; }, 1},
        {"a sound name", 1, [](Patch& k) { k.sounds[4].name = ShortName::from_text("other"); }, std::nullopt},
        {"a sound level", 2, [](Patch& k) { k.sounds[4].level = 0; }, std::nullopt},
        {"an unnamed sound macro", 1, [](Patch& k) { k.sounds[1].macros[2].name = ShortName::empty(); }, 1},
        {"a blank sound macro name", 1, [](Patch& k) { k.sounds[1].macros[2].name = ShortName::from_text("   "); }, 1},
        {"a renamed sound macro", 1, [](Patch& k) { k.sounds[1].macros[2].name = ShortName::from_text("Boom"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the custom kit leaves its colors and notes in place after loading, so a
        // match also shows that those slot fields are ignored.
        Patch kit = custom_kit();
        load_kit(kit, library.kits[c.from]);
        c.change(kit);
        EXPECT_EQ(KitLibrary::find_kit(library, kit), c.found);
    }
    EXPECT_EQ(KitLibrary::find_kit(KitLibrary{}, Patch::default_kit()), std::nullopt);
}

TEST(KitLoading, DefaultMacroNamesMatchOnlyInTheirOwnSlot) {
    // Sound 1's third macro is named "Macro B3" by default: an entry with that name matches a kit
    // without one there. In sound 0 the default is "Macro A3", so the same name is a real name.
    struct Case {
        std::size_t slot;
        bool matches;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.slot);
        Patch named = Patch::default_kit();
        named.sounds[c.slot].macros[2].name = ShortName::from_text("Macro B3");
        KitLibrary library;
        library.kits = {KitEntry{named}};
        // Copied from the entry itself, so the cleared macro name below is the only difference
        // that can decide the match.
        Patch kit = named;
        kit.sounds[c.slot].macros[2].name = ShortName::empty();
        EXPECT_EQ(KitLibrary::find_kit(library, kit).has_value(), c.matches);
    }
}

// Index 4 is a basics kit, which leaves the custom mixer and clock in place, and index 13 is demo
// kit 3, which replaces them. Both must be found again by their flat index.
TEST(KitLoading, FindCurrentLooksInTheSharedLibrary) {
    const TempSettingsDir settings("find-current");
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    for (const std::size_t index : {std::size_t{4}, std::size_t{13}}) {
        Patch kit = custom_kit();
        load_kit(kit, library->kits[index]);
        EXPECT_EQ(KitLibrary::find_current(kit), index);
    }
    EXPECT_EQ(KitLibrary::find_current(custom_kit()), std::nullopt);
}

}  // namespace
}  // namespace korvel
