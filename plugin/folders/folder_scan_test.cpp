#include "plugin/folders/folder_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/patch.h"
#include "framework/core/files.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class ScanFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("korvel-scan-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes a file under the root, creating its folders.
    void put(const fs::path& relative, std::string_view text = "x") {
        fs::create_directories((root_ / relative).parent_path());
        nimbo::write_file(root_ / relative, text).value();
    }

    fs::path root_;
};

// Accepts every ".txt" file, labelled by its stem.
std::optional<std::string> txt_label(const fs::path& path) {
    if (path.extension() != ".txt") return std::nullopt;
    return path.stem().string();
}

// The entries as "name" for files and "name/(children)" for folders.
std::string describe(const std::vector<ScanEntry>& entries) {
    std::string out;
    for (const ScanEntry& e : entries) {
        if (!out.empty()) out += " ";
        out += e.name;
        if (!e.is_file()) out += "/(" + describe(e.children) + ")";
    }
    return out;
}

TEST_F(ScanFolder, FoldersFirstSortedAndSkippedNames) {
    put("b.txt");
    put("A.txt");
    put("notes.md");
    put("zeta/one.txt");
    put("Alpha/two.txt");
    put(".git/hidden.txt");
    put("__MACOSX/junk.txt");
    put(".hidden.txt");
    put(std::string("bad\xff.txt"));
    fs::create_directories(root_ / "empty" / "inner");
    EXPECT_EQ(describe(scan_folder_tree(root_, txt_label)), "Alpha/(two) zeta/(one) A b");
}

TEST_F(ScanFolder, NotAFolderGivesNothing) {
    put("file.txt");
    EXPECT_TRUE(scan_folder_tree(root_ / "file.txt", txt_label).empty());
    EXPECT_TRUE(scan_folder_tree(root_ / "missing", txt_label).empty());
}

TEST_F(ScanFolder, EqualNamesGetNumberedPerKind) {
    // Labels equal without regard to case get " 2", " 3"; folders and files count apart.
    const ScanFilter same_label = [](const fs::path& p) -> std::optional<std::string> {
        if (p.extension() != ".txt") return std::nullopt;
        return std::string(p.stem().string().starts_with("k") ? "Kick" : p.stem().string());
    };
    put("k1.txt");
    put("k2.txt");
    put("k3.txt");
    put("Kick/x.txt");
    put("Kick 2.txt");
    // The file whose own label is "Kick 2" comes after the three "Kick"s in name order and finds
    // its name taken.
    EXPECT_EQ(describe(scan_folder_tree(root_, same_label)), "Kick/(x) Kick Kick 2 Kick 3 Kick 2 2");
}

TEST_F(ScanFolder, UniqueSiblingNamesSkipTakenCandidates) {
    std::vector<ScanEntry> entries = {{"a", fs::path("1"), {}}, {"A 2", fs::path("2"), {}},
                                      {"A", fs::path("3"), {}}, {"a", fs::path("4"), {}}};
    unique_sibling_names(entries);
    EXPECT_EQ(describe(entries), "a A 2 A 3 a 4");
}

TEST_F(ScanFolder, ALinkLoopIsReadOnce) {
    put("kits/a.txt");
    fs::create_directory_symlink(root_ / "kits", root_ / "kits" / "again");
    fs::create_directory_symlink(root_, root_ / "kits" / "up");
    fs::create_directory_symlink(root_ / "kits", root_ / "same");
    // "kits" is reached first; its links back to itself and to the root, and the second link to
    // it, are skipped.
    EXPECT_EQ(describe(scan_folder_tree(root_, txt_label)), "kits/(a)");
}

TEST_F(ScanFolder, FilesFiveLevelsDownAppearSixDoNot) {
    put("1/2/3/4/5/five.txt");
    put("1/2/3/4/5/6/six.txt");
    EXPECT_EQ(describe(scan_folder_tree(root_, txt_label)), "1/(2/(3/(4/(5/(five)))))");
}

TEST_F(ScanFolder, KeepsTheFirst400EntriesInNameOrder) {
    for (int i = 0; i < 500; ++i) {
        const std::string digits = std::to_string(1000 + i).substr(1);
        put("f" + digits + ".txt");
    }
    const std::vector<ScanEntry> entries = scan_folder_tree(root_, txt_label);
    ASSERT_EQ(entries.size(), kMaxScanEntries);
    EXPECT_EQ(entries.front().name, "f000");
    EXPECT_EQ(entries.back().name, "f399");
}

TEST_F(ScanFolder, ListingOrderIsByUpperCaseThenBytes) {
    // "B" and "b" tie in upper case and then go by bytes; "_" sorts after upper-case letters.
    for (const char* n : {"b.txt", "B.txt", "_.txt", "a.txt"}) put(n);
    std::vector<std::string> seen;
    const ScanFilter record = [&](const fs::path& p) -> std::optional<std::string> {
        seen.push_back(p.filename().string());
        return std::nullopt;
    };
    scan_folder_tree(root_, record);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "B.txt", "b.txt", "_.txt"}));
}

TEST(NameOrder, ComparesLowerCasedBytes) {
    EXPECT_TRUE(name_order("abc", "ABD"));
    EXPECT_TRUE(name_order("Kit", "kit 2"));
    EXPECT_FALSE(name_order("Kit", "kit"));
    EXPECT_FALSE(name_order("kit", "Kit"));
    EXPECT_TRUE(name_order("_", "a"));  // '_' (0x5f) is below 'a' once lower-cased
}

TEST_F(ScanFolder, PresetFileLabels) {
    const std::string sound = Sound::to_file_json(Sound::default_for_slot(0));
    struct Case {
        const char* file;
        const char* text;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"Kick-zvs.json", sound.c_str(), "Kick"},
        {"-zvs.json", sound.c_str(), "sound"},
        {"drums-ZVS.json", sound.c_str(), "drums-ZVS"},
        {"  spaced  .JSON", sound.c_str(), "spaced"},
        {"a-zvk.json", sound.c_str(), std::nullopt},
        {"A-ZVK.JSON", sound.c_str(), std::nullopt},
        {"broken.json", "{\"version\":", std::nullopt},
        {"notes.txt", sound.c_str(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        put(c.file, c.text);
        EXPECT_EQ(preset_file_label(root_ / c.file), c.label);
    }
    EXPECT_EQ(preset_file_label(root_ / "missing.json"), std::nullopt);
    fs::create_directories(root_ / "folder.json");
    EXPECT_EQ(preset_file_label(root_ / "folder.json"), std::nullopt);
}

}  // namespace
}  // namespace korvel
