/*
 * Checks the number column of the kit tree in two ways. Handmade nodes cover padding and the
 * choice of width, and real folders on disk, registered with Store::add_folder and read through
 * kit_tree, cover how numbers are spread over a folder and its subfolder. The disk tests set up
 * their temporary settings folder before they touch the store.
 */
#include "ui/kits/kit_row_labels.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/files.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

KitNode node(KitBadge badge, bool action = false) {
    return KitNode{"row", {}, std::nullopt, badge, true, action};
}

std::vector<std::string> badges(const std::vector<TreeRow>& rows) {
    std::vector<std::string> out;
    for (const TreeRow& row : rows) out.push_back(row.badge);
    return out;
}

TEST(BankNumberLabels, RightAlignedInTheWidthWithASpaceAfter) {
    const std::vector<KitNode> nodes = {node(KitBadge::of(0)), node(KitBadge::of(12)), node(KitBadge::of(127)),
                                        node(KitBadge::unassigned()), node(KitBadge::hidden(), true)};
    // A hidden row still fills the column: three spaces for the width and one after it, as long as
    // the numbered labels.
    EXPECT_EQ(bank_number_labels(nodes, 3), (std::vector<std::string>{"  0 ", " 12 ", "127 ", "--- ", "    "}));
    EXPECT_EQ(bank_number_labels({node(KitBadge::of(7)), node(KitBadge::hidden())}, 1),
              (std::vector<std::string>{"7 ", "  "}));
}

TEST(KitRowLabels, WidthIsChosenPerSiblingList) {
    struct Case {
        const char* name;
        std::vector<KitBadge> badges;
        std::vector<std::string> want;
    };
    // The widest entry sets the width for the whole list: 5 beside 42 is padded to two places, and
    // 5 beside an unassigned row to three. A hidden row adds no width of its own, and a list of
    // hidden rows alone has no column at all.
    const Case cases[] = {
        {"single digits", {KitBadge::of(0), KitBadge::of(1), KitBadge::hidden()}, {"0 ", "1 ", "  "}},
        {"two digits", {KitBadge::of(5), KitBadge::of(42)}, {" 5 ", "42 "}},
        {"unassigned counts as three", {KitBadge::of(5), KitBadge::unassigned()}, {"  5 ", "--- "}},
        {"no numbers at all", {KitBadge::hidden(), KitBadge::hidden()}, {"", ""}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KitNode> nodes;
        for (const KitBadge& b : c.badges) nodes.push_back(node(b));
        EXPECT_EQ(badges(kit_row_labels(nodes, std::nullopt)), c.want);
    }
}

TEST(KitRowLabels, FreshTreeTopLabelsAndTheFolderOf120Plus20) {
    const testing::TempSettingsDir settings("row-labels");
    const std::filesystem::path folder = settings.root() / "drums";
    std::filesystem::create_directories(folder / "sub");
    const std::string kit = Patch::to_json(Patch::default_kit());
    for (int i = 0; i < 120; ++i) {
        std::string name = "s";
        // Counting from 100 gives every name three digits, s100 to s219, so order by name is also
        // order by number.
        name += std::to_string(100 + i);
        name += ".json";
        nimbo::write_file(folder / "sub" / name, kit).value();
    }
    // The drums folder is on disk but not yet added, so the tree holds only two numbered rows and
    // an action row.
    const std::vector<TreeRow> fresh = kit_row_labels(kit_tree(true), 1);
    EXPECT_EQ(badges(fresh), (std::vector<std::string>{"0 ", "1 ", "  "}));
    EXPECT_EQ(fresh[1].current, 1);
    EXPECT_EQ(fresh[0].current, 0);
    EXPECT_TRUE(fresh[2].grey);
    // Kit rows below the selected level are never current.
    EXPECT_EQ(fresh[1].children[1].current, 0);
    // A label without padding shows that this list has no number above 9 and no unassigned kit.
    EXPECT_EQ(fresh[0].children[9].badge, "9 ");

    for (int i = 0; i < 20; ++i) nimbo::write_file(folder / ("own" + std::to_string(100 + i) + ".json"), kit).value();
    Store::add_folder(folder);
    const std::vector<TreeRow> rows = kit_row_labels(kit_tree(true), std::nullopt);
    ASSERT_EQ(rows.size(), 4u);
    // The added folder takes the next free number, 2, and stands before the action row, which
    // moves to the end.
    EXPECT_EQ(rows[2].badge, "2 ");
    const std::vector<TreeRow>& level = rows[2].children;
    // Two action rows, the subfolder and the 20 kits written directly into the folder make 23.
    ASSERT_EQ(level.size(), 23u);
    EXPECT_EQ(level[0].badge, "    ");  // the action rows
    EXPECT_EQ(level[0].name, "[remove folder from list]");
    EXPECT_TRUE(level[0].grey);
    EXPECT_EQ(level[2].name, "sub");
    EXPECT_EQ(level[2].badge, "    ");
    // The subfolder is numbered first: its 120 kits take 0 to 119. That leaves 120 to 127 for the
    // first eight of the folder's own kits, rows 3 to 10, and the other twelve, rows 11 to 22,
    // stay unassigned.
    EXPECT_EQ(level[2].children[0].badge, "  0 ");
    EXPECT_EQ(level[2].children[119].badge, "119 ");
    EXPECT_EQ(level[3].badge, "120 ");
    EXPECT_EQ(level[10].badge, "127 ");
    EXPECT_EQ(level[11].badge, "--- ");
    EXPECT_EQ(level[22].badge, "--- ");
}

TEST(KitRowLabels, AFolderOfOnlySubfoldersHasEmptyLabels) {
    const testing::TempSettingsDir settings("row-labels-sub");
    const std::filesystem::path folder = settings.root() / "only-sub";
    std::filesystem::create_directories(folder / "inner");
    nimbo::write_file(folder / "inner" / "k.json", Patch::to_json(Patch::default_kit())).value();
    Store::add_folder(folder);
    const std::vector<TreeRow> rows = kit_row_labels(kit_tree(true), std::nullopt);
    // Two action rows and the subfolder carry no number, so this list has no column, while the
    // list inside the subfolder gets one of its own.
    EXPECT_EQ(badges(rows[2].children), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(rows[2].children[2].children[0].badge, "0 ");
}

}  // namespace
}  // namespace korvel
