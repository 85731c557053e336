/*
 * Exercises the preset tree from outside: a test writes sound files into folders under its own
 * temporary settings directory, registers them with PresetFolderStore, and reads the result as
 * nested nodes, browser rows, a flat list and row actions. A row's path, its action and its place
 * in the flat list have to agree. The tree is cached between calls, so the tests either force a
 * rebuild first or change the folder list, which rebuilds it as well. The last test needs no tree
 * and checks how default macro names are cleared.
 */
#include "ui/folders/preset_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "plugin/builtin_content.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

std::string builtin_text(const PresetAction& action) {
    const auto* builtin = std::get_if<PresetAction::Builtin>(&action.which);
    return builtin ? builtin->json : "<not built in>";
}

class PresetTree : public ::testing::Test {
protected:
    // A user folder with sound files of the given names.
    fs::path folder(const std::string& where, const std::vector<std::string>& files) const {
        // In the system's own separators, as the tree gives its folders back resolved.
        const fs::path path = settings_.root() / fs::path(where).make_preferred();
        // An existing folder is no error here, so calling this again with the same name adds files
        // to it, as the cache test does with Drums.
        fs::create_directories(path);
        for (const std::string& name : files) {
            Sound sound = Sound::default_for_slot(1);
            // The level is the length of the file name, which lets a test tell roll.json (9) from
            // hit.json (8) once loaded.
            sound.level = static_cast<std::int32_t>(name.size());
            EXPECT_TRUE(nimbo::write_file(path / name, Sound::to_file_json(sound)));
        }
        return path;
    }
    testing::TempSettingsDir settings_{std::string("preset-tree-") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(PresetTree, BuiltInRowsAndWhatTheyMean) {
    preset_tree(true);
    // Init, eight category folders and the add row make 10; the flat list below drops the folders
    // and the add row but counts the sounds inside, 1 + 8 * 10 = 81.
    EXPECT_EQ(preset_tree_len(), 10u);
    const std::vector<PresetRef> list = preset_list();
    ASSERT_EQ(list.size(), 81u);
    EXPECT_EQ(std::get<PresetRef::Builtin>(list[0].which).json, init_sound_text());
    EXPECT_EQ(std::get<PresetRef::Builtin>(list[1].which).json, factory_sound_text(0));

    const std::vector<PresetNode> tree = preset_tree(false);
    EXPECT_EQ(tree[0].name, "init");
    EXPECT_EQ(tree[1].name, "kick");
    EXPECT_EQ(tree[1].children[0].name, "1 simple");
    EXPECT_EQ(tree[8].name, "fx");
    EXPECT_EQ(tree[8].children[9].name, "10 air");
    EXPECT_EQ(tree[9].name, "[add custom folder]");

    EXPECT_EQ(builtin_text(preset_tree_action({0})), init_sound_text());
    EXPECT_EQ(builtin_text(preset_tree_action({1, 0})), factory_sound_text(0));
    // Category rows start at 1 and hold ten sounds, so {8, 9} is factory sound (8 - 1) * 10 + 9 =
    // 79.
    EXPECT_EQ(builtin_text(preset_tree_action({8, 9})), factory_sound_text(79));
    EXPECT_TRUE(std::holds_alternative<PresetAction::AddFolder>(preset_tree_action({9}).which));
    // In order: a folder row, the empty path, one child past the ten kicks, a child under the
    // childless Init row, and one row past the end.
    for (const TreePath& none : {TreePath{1}, TreePath{}, TreePath{1, 10}, TreePath{0, 0}, TreePath{10}}) {
        EXPECT_TRUE(std::holds_alternative<PresetAction::None>(preset_tree_action(none).which)) << none.size();
    }

    struct Row {
        TreePath path;
        std::optional<std::size_t> want;
    };
    // List positions are one above the factory index because Init takes 0: {2, 3} is 1 + 10 + 3 =
    // 14. Without user folders row 9 is the add row, which has no position.
    for (const Row& row : {Row{{0}, 0}, Row{{1, 0}, 1}, Row{{2, 3}, 14}, Row{{8, 9}, 80}, Row{{1}, std::nullopt},
                           Row{{9}, std::nullopt}, Row{{3, 12}, std::nullopt}}) {
        EXPECT_EQ(preset_index_at(row.path), row.want) << row.path.size() << " levels";
    }
}

TEST_F(PresetTree, UserFoldersFollowWithTheirFilesAndNumberedNames) {
    const fs::path first = folder("a/Drums", {"hit.json", "roll.json"});
    const fs::path second = folder("b/drums", {"snap.json"});
    ASSERT_EQ(PresetFolderStore::add_folder(first.string()), 0u);
    ASSERT_EQ(PresetFolderStore::add_folder(second.string()), 1u);
    // This folder is never created on disk, yet the store takes it and the tree still has to give
    // it a row, so that it can be removed again.
    ASSERT_EQ(PresetFolderStore::add_folder((settings_.root() / "gone").string()), 2u);

    const std::vector<PresetNode> tree = preset_tree(false);
    ASSERT_EQ(tree.size(), 13u);
    EXPECT_EQ(tree[9].name, "Drums");
    EXPECT_EQ(tree[10].name, "drums 2") << "counted without regard to case";
    EXPECT_EQ(tree[11].name, "gone");
    ASSERT_EQ(tree[11].children.size(), 1u) << "a folder that is gone keeps only its remove row";
    EXPECT_EQ(tree[12].name, "[add custom folder]");
    EXPECT_EQ(tree[9].children[0].name, "[remove folder from list]");
    EXPECT_TRUE(tree[9].children[0].action);
    EXPECT_EQ(tree[9].children[1].name, "hit");

    EXPECT_EQ(preset_tree_folder_row(1), 10u);
    EXPECT_EQ(preset_tree_folder_row(3), std::nullopt);
    // User folders start at row 9, so row 10 is folder 1, and child 0 is its remove row.
    const PresetAction remove = preset_tree_action({10, 0});
    ASSERT_TRUE(std::holds_alternative<PresetAction::RemoveFolder>(remove.which));
    EXPECT_EQ(std::get<PresetAction::RemoveFolder>(remove.which).index, 1u);
    EXPECT_EQ(std::get<PresetAction::RemoveFolder>(remove.which).name, "drums 2");
    const PresetAction file = preset_tree_action({9, 2});
    ASSERT_TRUE(std::holds_alternative<PresetAction::File>(file.which));
    EXPECT_EQ(std::get<PresetAction::File>(file.which).path, (first / "roll.json").string());

    const std::vector<PresetRef> list = preset_list();
    // The 81 built-in sounds come first, then hit.json at 81, roll.json at 82 and snap.json at 83;
    // the remove rows take no position.
    ASSERT_EQ(list.size(), 84u);
    EXPECT_EQ(std::get<PresetRef::File>(list[83].which).path, (second / "snap.json").string());
    EXPECT_EQ(preset_index_at({10, 1}), 83u);
    EXPECT_EQ(preset_index_at({10, 0}), std::nullopt);
    const auto loaded = load_preset(list[82]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->level, 9) << "roll.json";
}

TEST_F(PresetTree, TheCacheIsRebuiltWhenForcedOrTheFoldersChange) {
    const fs::path drums = folder("Drums", {"hit.json"});
    PresetFolderStore::add_folder(drums.string());
    ASSERT_EQ(preset_tree(true)[9].children.size(), 2u);
    folder("Drums", {"new.json"});
    EXPECT_EQ(preset_tree(false)[9].children.size(), 2u) << "files added meanwhile wait for the next opening";
    EXPECT_EQ(preset_tree(true)[9].children.size(), 3u);

    PresetFolderStore::add_folder(folder("More", {}).string());
    EXPECT_EQ(preset_tree(false).size(), 12u) << "another folder list rebuilds without being forced";
    // Dropping index 0 moves More down to folder 0, so it takes row 9 and the total falls from 12
    // to 11.
    PresetFolderStore::remove_folder(0);
    const std::vector<PresetNode> tree = preset_tree(false);
    ASSERT_EQ(tree.size(), 11u);
    EXPECT_EQ(tree[9].name, "More");
}

TEST_F(PresetTree, RowsForTheBrowser) {
    const std::vector<TreeRow> rows = preset_tree_rows(true, 9);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[9].current, 1);
    EXPECT_TRUE(rows[9].grey);
    EXPECT_EQ(rows[1].current, 0);
    EXPECT_FALSE(rows[1].grey);
    ASSERT_EQ(rows[1].children.size(), 10u);
    EXPECT_EQ(rows[1].children[2].name, "3 clicky");
    EXPECT_EQ(rows[1].children[2].badge, "");
    EXPECT_TRUE(rows[1].children[2].enabled);
}

TEST_F(PresetTree, FindsTheSlotsSoundAmongThePresets) {
    preset_tree(true);
    const Sound init = *Sound::from_file_json(init_sound_text());
    Sound unnamed = init;
    // The Init sound carries Macro A2 here, so the empty name equals it only where A2 is a
    // default, which is slot 0.
    unnamed.macros[1].name = ShortName::empty();
    unnamed.color = Rgb{1, 2, 3};
    unnamed.note = 60;
    EXPECT_EQ(find_sound_preset(unnamed, 0), 0u) << "Macro A2 is slot 0's default name";
    EXPECT_EQ(find_sound_preset(unnamed, 3), std::nullopt) << "in slot 3 the name Macro A2 counts";
    EXPECT_EQ(find_sound_preset(init, 3), 0u) << "its own names match anywhere";

    Sound hat = *Sound::from_file_json(factory_sound_text(47));
    EXPECT_EQ(find_sound_preset(hat, 4), 48u);
    hat.level = hat.level == 0 ? 1 : hat.level - 1;
    EXPECT_EQ(find_sound_preset(hat, 4), std::nullopt) << "one changed knob";
}

TEST(ClearDefaultMacroNames, KeepsOnlyNamesOfTheirOwn) {
    Sound sound = Sound::default_for_slot(2);
    // Slot 2 uses the letter C and the number is the macro's position from 1, so Macro C1 and C2
    // are cleared, even with spaces around them, while Macro A3 belongs to slot 0 and stays.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Macro C1", ""}, {"  Macro C2 ", ""}, {"Macro A3", "Macro A3"}, {"  ", ""}, {"Boom", "Boom"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) sound.macros[i].name = ShortName::from_text(rows[i].first, 32);
    Sound::clear_default_macro_names(sound, 2);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(sound.macros[i].name.as_str(), rows[i].second) << rows[i].first;
}

}  // namespace
}  // namespace korvel
