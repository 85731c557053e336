/*
 * Checks the preset folder list at two levels: the JSON text on its own, then the file as load,
 * save, add and remove use it. The file tests run in a temporary settings folder named after the
 * test, so they do not touch the user's list. Reports are checked by capturing stderr, as the
 * functions return no error.
 */
#include "ui/folders/preset_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Folders = std::vector<std::string>;

TEST(PresetFoldersJson, ExactTexts) {
    EXPECT_EQ(PresetFolderStore{}.to_json(), "{\n  \"folders\": []\n}\n");
    EXPECT_EQ(PresetFolderStore{{"/home/me/drums"}}.to_json(),
              "{\n"
              "  \"folders\": [\n"
              "    \"/home/me/drums\"\n"
              "  ]\n"
              "}\n");
}

TEST(PresetFoldersJson, ReaderTable) {
    struct Row {
        const char* text;
        std::optional<Folders> want;  // none: unreadable
    };
    // Unknown keys such as "count" are skipped, and the array form holds the list as its first
    // element. A missing list reads as empty. A wrong type, a repeated key, a second array element
    // or text after the end is refused, while white space after the end is allowed.
    const std::vector<Row> rows = {
        {"{\"folders\": [\"/a\"], \"count\": 3}", Folders{"/a"}},
        {"[[\"/a\", \"/b\"]]", Folders{"/a", "/b"}},
        {"[]", Folders{}},
        {"{}", Folders{}},
        {"{\"folders\": \"/a\"}", std::nullopt},
        {"{\"folders\": [1]}", std::nullopt},
        {"{\"folders\": [], \"folders\": []}", std::nullopt},
        {"[[], []]", std::nullopt},
        {"\"/a\"", std::nullopt},
        {"{\"folders\": []} x", std::nullopt},
        {"{\"folders\": []}\r\n\t ", Folders{}},
    };
    for (const Row& row : rows) {
        const auto got = PresetFolderStore::from_json(row.text);
        if (row.want) {
            ASSERT_TRUE(got) << row.text << ": " << got.error().message;
            EXPECT_EQ(got->folders, *row.want) << row.text;
        } else {
            EXPECT_FALSE(got) << row.text;
        }
    }
}

class PresetFoldersFile : public ::testing::Test {
protected:
    fs::path file() const { return settings_.root() / "korvel" / "preset-folders.json"; }
    fs::path folder(const std::string& name) const {
        const fs::path path = settings_.root() / "folders" / name;
        fs::create_directories(path);
        return path;
    }
    // The ASSERT leaves only this helper; the calling test goes on, already marked as failed.
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        ASSERT_TRUE(nimbo::write_file(file(), text));
    }
    testing::TempSettingsDir settings_{std::string("preset-folders-") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(PresetFoldersFile, LoadIsSilentOnlyForNothingThere) {
    struct Row {
        std::optional<std::string> text;
        Folders want;
        bool reported;
    };
    // A missing, empty or blank file counts as no list and stays quiet. Contents of the wrong type
    // or with invalid UTF-8 also load as empty, but with a report.
    const std::vector<Row> rows = {
        {std::nullopt, {}, false},
        {"", {}, false},
        {" \n ", {}, false},
        {"{\"folders\": [\"/x\"]}", {"/x"}, false},
        {"{\"folders\": \"/x\"}", {}, true},
        {"{\"folders\": [\"\xff\"]}", {}, true},
    };
    for (const Row& row : rows) {
        // Removes the file of the row before, so that a row without text really runs without a
        // file.
        fs::remove(file());
        if (row.text) write(*row.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(PresetFolderStore::load(), row.want) << row.text.value_or("<no file>");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!err.empty(), row.reported) << err;
        if (row.reported) {
            EXPECT_TRUE(err.starts_with(kPresetFoldersReadFailed)) << err;
        }
    }
}

TEST_F(PresetFoldersFile, AddsEachFolderOnceAndRemovesByIndex) {
    const fs::path drums = folder("Drums");
    const fs::path hats = folder("hats");
    EXPECT_EQ(PresetFolderStore::add_folder(drums.string()), 0u);
    EXPECT_EQ(PresetFolderStore::add_folder(drums.string() + "/"), 0u) << "the same folder by components";
    EXPECT_EQ(PresetFolderStore::add_folder((drums / ".." / "hats").string()), 1u) << "keyed by its canonical form";
    EXPECT_EQ(PresetFolderStore::add_folder("/not/there/at/all"), 2u) << "a path that cannot be resolved is kept as given";
    // Stored paths are resolved, so this comparison needs a temporary root that has no links in
    // it.
    EXPECT_EQ(PresetFolderStore::load(), (Folders{drums.string(), hats.string(), "/not/there/at/all"}));

    const auto before = nimbo::read_file(file());
    // Index 5 lies past the three entries, so the file must stay the same byte for byte.
    PresetFolderStore::remove_folder(5);
    EXPECT_EQ(nimbo::read_file(file()), before);
    PresetFolderStore::remove_folder(1);
    // The unresolved path has moved from index 2 to index 1.
    EXPECT_EQ(PresetFolderStore::load(), (Folders{drums.string(), "/not/there/at/all"}));
}

TEST_F(PresetFoldersFile, AFailedSaveIsReportedAndFindsNothing) {
    write("a file where the settings folder should be");
    // The settings location now names a plain file, so no folder can be made below it and the save
    // must fail. add_folder then loads the list again, does not find the folder and returns none.
    nimbo::set_env_var("APPDATA", file().string());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PresetFolderStore::add_folder(folder("Drums").string()), std::nullopt);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with(kPresetFoldersSaveFailed)) << err;
}

TEST_F(PresetFoldersFile, APathThatIsNotTextIsNotWritten) {
    ::testing::internal::CaptureStderr();
    // The first path is valid but must not be written either: the save takes the whole list or
    // nothing.
    PresetFolderStore::save({"/ok", "/bad\xff"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(kPresetFoldersSaveFailed) + "path contains invalid UTF-8 characters\n");
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace korvel
