/*
 * Checks the kit folder store through its public operations, mostly against real files: tests that
 * touch the disk hold a TempSettingsDir and then read back what Store::file_path() names. Because
 * the store keeps no record in memory, the tests call Store::load() after each change to see what
 * was really saved. The table-driven tests cover the pure parts: reading JSON, normalising banks,
 * display names and digit filtering. Where two banks or names compete, the expected values follow
 * from the order "basics", "demo", then the folders as they were added.
 */
#include "plugin/kits/kit_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/core/files.h"
#include "framework/core/testing_env.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::TempSettingsDir;

// Compared byte for byte with both the file and to_json(), so the indentation, the order of the
// keys and the final line feed are all part of the format.
constexpr std::string_view kFreshFile =
    "{\n"
    "  \"folders\": [],\n"
    "  \"banks\": {\n"
    "    \"basics\": 0,\n"
    "    \"demo\": 1\n"
    "  }\n"
    "}\n";

// A file that cannot be read yields a marker text, so a comparison fails with a readable message
// instead of stopping the test.
std::string read_text(const fs::path& path) { return nimbo::read_file(path).value_or("<unreadable>"); }

void write_text(const fs::path& path, std::string_view text) {
    // Tests may write the settings file before any store operation has created its folder.
    fs::create_directories(path.parent_path());
    nimbo::write_file(path, text).value();
}

// A folder of the test's own under the settings root; exists on disk.
fs::path make_folder(const TempSettingsDir& settings, const std::string& name) {
    const fs::path folder = settings.root() / "folders" / name;
    fs::create_directories(folder);
    // add_folder() stores the canonical form, so the tests must compare with that form too; a
    // temporary folder that is itself reached through a link would otherwise differ.
    return fs::canonical(folder);
}

TEST(KitFolders, AFreshSettingsFolderGetsTheSevenLineFile) {
    const TempSettingsDir settings("kit-store-fresh");
    const Store store = Store::load();
    EXPECT_TRUE(store.folders.empty());
    EXPECT_EQ(store.banks, (BankMap{{"basics", 0}, {"demo", 1}}));
    EXPECT_EQ(read_text(*Store::file_path()), kFreshFile);
    EXPECT_EQ(Store::to_json(store), kFreshFile);
}

TEST(KitFolders, NoSettingsFolderLoadsTheBuiltInBanksAndWritesNothing) {
    const nimbo::testing::ScopedEnv appdata("APPDATA", nullptr);
    const nimbo::testing::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    const nimbo::testing::ScopedEnv home("HOME", nullptr);
    // Stops the test here if a path is still found, since the load and save below would then work
    // on a real settings file.
    ASSERT_EQ(Store::file_path(), std::nullopt);
    EXPECT_EQ(Store::load().banks, (BankMap{{"basics", 0}, {"demo", 1}}));
    Store::save(Store{});  // does nothing, and says nothing
}

TEST(KitFolders, ReadingRules) {
    struct Case {
        const char* name;
        const char* text;
        bool reads;
        std::size_t folders = 0;
        BankMap banks = {};
    };
    // These cases show reading alone, before any normalising: bank 255 fits the stored byte and
    // reads, although normalize_banks() later counts it as no bank, while 256 does not fit and
    // fails the whole document.
    const Case cases[] = {
        {"both keys", R"({"folders": ["/k"], "banks": {"demo": 4, "/k": 9}})", true, 1, {{"demo", 4}, {"/k", 9}}},
        {"no keys", "{}", true},
        {"other keys skipped", R"({"theme": {"a": [1, 2]}, "folders": []})", true},
        {"field-order array", R"([["/a", "/b"], {"basics": 3}])", true, 2, {{"basics", 3}}},
        {"bank 255", R"({"banks": {"basics": 255}})", true, 0, {{"basics", 255}}},
        {"trailing white space", "{}\r\n\t ", true},
        {"bank 256", R"({"banks": {"basics": 256}})", false},
        {"negative bank", R"({"banks": {"basics": -1}})", false},
        {"fractional bank", R"({"banks": {"basics": 1.5}})", false},
        {"folders twice", R"({"folders": [], "folders": []})", false},
        {"bank key twice", R"({"banks": {"demo": 1, "demo": 2}})", false},
        {"a folder that is not text", R"({"folders": [3]})", false},
        {"array of three", R"([[], {}, 1])", false},
        {"array of one", R"([["/a"]])", true, 1},
        {"text after the value", "{} x", false},
        {"not JSON", "folders", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nimbo::Result<Store> store = Store::from_json(c.text);
        // Has to stop the test on a mismatch, because the lines below look into the result.
        ASSERT_EQ(store.has_value(), c.reads);
        if (!c.reads) continue;
        EXPECT_EQ(store->folders.size(), c.folders);
        EXPECT_EQ(store->banks, c.banks);
    }
    // Nesting deeper than the reader's limit inside a skipped key still fails.
    const std::string deep = "{\"x\": " + std::string(200, '[') + std::string(200, ']') + "}";
    // The brackets balance and the key would be skipped, so the depth is the one thing that can
    // make this text fail.
    EXPECT_FALSE(Store::from_json(deep));
}

TEST(KitFolders, NormalisingKeepsEarlierClaimsAndFillsTheLowestFreeBanks) {
    struct Case {
        const char* name;
        std::vector<fs::path> folders;
        BankMap stored;
        BankMap want;
        bool changed;
    };
    // Stored claims are settled for all keys before gaps are filled. In the shared case "basics"
    // keeps 5, "/a" loses it and takes 0, the lowest free bank. In the 200 case "basics" has no
    // claim, but 0 and 1 are held by "/a" and "demo", so it gets 2; filling it at once would have
    // taken 0 from "/a".
    const Case cases[] = {
        {"fresh", {}, {}, {{"basics", 0}, {"demo", 1}}, true},
        {"already normal", {"/a"}, {{"basics", 0}, {"demo", 1}, {"/a", 2}}, {{"basics", 0}, {"demo", 1}, {"/a", 2}}, false},
        {"folders in order after the built-ins", {"/b", "/a"}, {}, {{"basics", 0}, {"demo", 1}, {"/b", 2}, {"/a", 3}}, true},
        {"basics keeps a shared bank", {"/a"}, {{"basics", 5}, {"demo", 1}, {"/a", 5}}, {{"basics", 5}, {"demo", 1}, {"/a", 0}}, true},
        {"stray key dropped", {}, {{"basics", 0}, {"demo", 1}, {"/gone", 7}}, {{"basics", 0}, {"demo", 1}}, true},
        {"a stored 200 counts as no bank", {"/a"}, {{"basics", 200}, {"demo", 1}, {"/a", 0}}, {{"basics", 2}, {"demo", 1}, {"/a", 0}}, true},
        {"127 is kept", {"/a"}, {{"basics", 0}, {"demo", 1}, {"/a", 127}}, {{"basics", 0}, {"demo", 1}, {"/a", 127}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store{c.folders, c.stored};
        EXPECT_EQ(Store::normalize_banks(store), c.changed);
        EXPECT_EQ(store.banks, c.want);
    }

    // With every bank taken, a later key stays unassigned.
    Store full;
    // With "basics" and "demo" these make 129 keys for 128 banks, so the last folder, "/f126", is
    // the one left over.
    for (int i = 0; i < 127; ++i) full.folders.push_back("/f" + std::to_string(i));
    Store::normalize_banks(full);
    EXPECT_EQ(full.banks.size(), 128u);
    EXPECT_FALSE(full.banks.contains("/f126"));
}

TEST(KitFolders, LoadRewritesAFileThatNormalisingChanged) {
    const TempSettingsDir settings("kit-store-rewrite");
    const fs::path file = *Store::file_path();
    // Needs both kinds of repair: "/old" belongs to no listed folder and is dropped, and "/kits"
    // has no bank and gets 2, after the built-in keys have taken 0 and 1.
    write_text(file, R"({"folders": ["/kits"], "banks": {"/old": 4}})");
    const Store store = Store::load();
    EXPECT_EQ(store.banks, (BankMap{{"basics", 0}, {"demo", 1}, {"/kits", 2}}));
    EXPECT_EQ(read_text(file), Store::to_json(store));
}

TEST(KitFolders, AFileThatDoesNotReadIsKeptUntilTheNextChange) {
    const TempSettingsDir settings("kit-store-unreadable");
    const fs::path file = *Store::file_path();
    // The comma before the brace and the missing last brace make this invalid JSON, though a
    // person could still recover the folder from it. That is why loading must leave the text
    // alone.
    const std::string broken = R"({"folders": ["/my/kits"], "banks": {"basics": 0,})";
    write_text(file, broken);
    EXPECT_EQ(Store::load().banks, (BankMap{{"basics", 0}, {"demo", 1}}));
    EXPECT_EQ(read_text(file), broken);

    const fs::path folder = make_folder(settings, "drums");
    // Index 0 shows that the operation starts from an empty folder list: nothing is salvaged from
    // the broken text, and saving the change replaces it.
    EXPECT_EQ(Store::add_folder(folder), 0u);
    const Store after = Store::load();
    ASSERT_EQ(after.folders.size(), 1u);
    EXPECT_EQ(read_text(file), Store::to_json(after));
}

TEST(KitFolders, AddingAFolder) {
    const TempSettingsDir settings("kit-store-add");
    const fs::path file = *Store::file_path();
    const fs::path drums = make_folder(settings, "drums");
    const fs::path more = make_folder(settings, "more");
    fs::create_directory_symlink(drums, settings.root() / "drums-link");

    EXPECT_EQ(Store::add_folder(drums), 0u);
    EXPECT_EQ(Store::add_folder(more), 1u);
    const std::string written = read_text(file);
    EXPECT_EQ(Store::load().banks,
              (BankMap{{"basics", 0}, {"demo", 1}, {folder_key(drums), 2}, {folder_key(more), 3}}));

    // The same folder again, through a link, a trailing separator or a "." component: its index
    // comes back and the file is not written.
    const fs::file_time_type stamp = fs::last_write_time(file);
    for (const fs::path& again : {settings.root() / "drums-link", fs::path(drums.string() + "/"), drums / "." }) {
        SCOPED_TRACE(again.string());
        EXPECT_EQ(Store::add_folder(again), 0u);
        EXPECT_EQ(read_text(file), written);
        // Equal text would also result from writing the same bytes again; the unchanged time shows
        // that no write took place.
        EXPECT_EQ(fs::last_write_time(file), stamp);
    }

    // A folder that does not resolve is kept as given.
    EXPECT_EQ(Store::add_folder("/no/such/kits"), 2u);
    EXPECT_EQ(Store::load().folders.back(), fs::path("/no/such/kits"));
}

TEST(KitFolders, RemovingAFolderKeepsTheOtherBanks) {
    const TempSettingsDir settings("kit-store-remove");
    const fs::path a = make_folder(settings, "a");
    const fs::path b = make_folder(settings, "b");
    Store::add_folder(a);
    Store::add_folder(b);
    Store::remove_folder(5);  // not a folder: nothing happens
    EXPECT_EQ(Store::load().folders.size(), 2u);
    Store::remove_folder(0);
    const Store store = Store::load();
    ASSERT_EQ(store.folders.size(), 1u);
    EXPECT_EQ(store.folders[0], b);
    // The second folder keeps bank 3 and bank 2 stays free. Moving it down to close the gap would
    // change which kits a bank number reaches.
    EXPECT_EQ(store.banks, (BankMap{{"basics", 0}, {"demo", 1}, {folder_key(b), 3}}));
}

TEST(KitFolders, AssigningABankMovesThePreviousHolder) {
    struct Case {
        const char* name;
        std::size_t folder;
        std::uint8_t bank;
        // banks of basics, demo, folder 0, folder 1 afterwards (-1: none)
        std::array<int, 4> want;
    };
    // Each case starts from banks 0, 1, 2, 3. For "bank 0 of basics" folder 0 leaves 2 and takes
    // 0, so "basics" moves to the lowest free bank, which is now 2. For "the demo bank" folder 1
    // leaves 3 and takes 1; 0, 1 and 2 are then held, so "demo" gets 3.
    const Case cases[] = {
        {"a free bank", 0, 40, {0, 1, 40, 3}},
        {"bank 0 of basics", 0, 0, {2, 1, 0, 3}},
        {"the demo bank", 1, 1, {0, 3, 2, 1}},
        {"another folder's bank", 0, 3, {0, 1, 3, 2}},
        {"its own bank", 1, 3, {0, 1, 2, 3}},
        {"not a folder", 7, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that no case starts from the banks the previous one left.
        const TempSettingsDir settings("kit-store-assign");
        const std::array<fs::path, 2> folders = {make_folder(settings, "a"), make_folder(settings, "b")};
        Store::add_folder(folders[0]);
        Store::add_folder(folders[1]);
        Store::assign_bank(c.folder, c.bank);
        const Store store = Store::load();
        const std::array<std::string, 4> keys = {"basics", "demo", folder_key(folders[0]), folder_key(folders[1])};
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const auto found = store.banks.find(keys[k]);
            // The -1 turns the whole expression into an int, so a mismatch prints the bank as a
            // number and not as a character.
            EXPECT_EQ(found == store.banks.end() ? -1 : found->second, c.want[k]) << keys[k];
        }
    }
}

TEST(KitFolders, BankOwnerAndFolderBank) {
    const TempSettingsDir settings("kit-store-owner");
    const fs::path a = make_folder(settings, "Drums");
    // The last components differ only in case, so they count as the same name and this folder is
    // shown as "drums 2", in its own spelling.
    const fs::path b = make_folder(settings, "more/drums");
    Store::add_folder(a);
    Store::add_folder(b);
    EXPECT_EQ(Store::folder_bank(0), std::optional<std::uint8_t>{2});
    EXPECT_EQ(Store::folder_bank(2), std::nullopt);
    EXPECT_EQ(Store::bank_owner(0, 0), std::optional<std::string>{"basics"});
    EXPECT_EQ(Store::bank_owner(0, 1), std::optional<std::string>{"demo"});
    EXPECT_EQ(Store::bank_owner(0, 3), std::optional<std::string>{"drums 2"});
    EXPECT_EQ(Store::bank_owner(0, 2), std::nullopt);  // its own
    EXPECT_EQ(Store::bank_owner(1, 2), std::optional<std::string>{"Drums"});
    EXPECT_EQ(Store::bank_owner(0, 90), std::nullopt);
    // An index that names no folder gives no owner, even though "basics" holds bank 0.
    EXPECT_EQ(Store::bank_owner(9, 0), std::nullopt);
}

TEST(KitFolders, DisplayNames) {
    // The three drum folders share one counter and become "Drums", "drums 2" and "Drums 3". "/"
    // has no last component and falls back to "folder", "/k/basics" gets no number because the
    // built-in key does not count as a use, and the trailing separator of "/m/Kits/" does not hide
    // its name.
    const std::vector<fs::path> folders = {"/x/Drums", "/y/drums", "/z/Drums", "/", "/k/basics", "/m/Kits/"};
    struct Case {
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {"basics", "basics"}, {"demo", "demo"},         {"/x/Drums", "Drums"}, {"/y/drums", "drums 2"},
        {"/z/Drums", "Drums 3"}, {"/", "folder"},       {"/k/basics", "basics"}, {"/m/Kits/", "Kits"},
        {"/not/listed", "/not/listed"},
    };
    for (const Case& c : cases) EXPECT_EQ(folder_display_name(folders, c.key), c.want) << c.key;
    // The byte 0xFF cannot occur in UTF-8, so the name cannot be shown and the fallback is used.
    EXPECT_EQ(folder_base_name(fs::path(std::string("/a/b\xff"))), "folder");
}

TEST(KitFolders, KeepDigits) {
    EXPECT_EQ(keep_digits("1a2b3c4", 3), "123");
    EXPECT_EQ(keep_digits("abc", 3), "");
    EXPECT_EQ(keep_digits("٣12", 3), "12");  // only ASCII digits
    // The text is filtered and never read as a number: the leading zero stays and uses up one of
    // the three places.
    EXPECT_EQ(keep_digits("0127", 3), "012");
}

TEST(KitFolders, AFolderPathWithoutUtf8FormFailsToSave) {
    const TempSettingsDir settings("kit-store-utf8");
    Store store = Store::load();
    store.folders.push_back(fs::path(std::string("/kits/d\xff")));
    const fs::path file = *Store::file_path();
    const std::string before = read_text(file);
    const nimbo::Result<void> written = Store::write_to(store, file);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("UTF-8"), std::string::npos);
    // The path is refused before the file is opened for writing, so the earlier contents survive a
    // failed save.
    EXPECT_EQ(read_text(file), before);

    ::testing::internal::CaptureStderr();
    Store::save(store);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(said.rfind("korvel: could not save kit folders: ", 0), 0u) << said;
    EXPECT_EQ(said.back(), '\n');
    EXPECT_EQ(read_text(file), before);
}

}  // namespace
}  // namespace korvel
