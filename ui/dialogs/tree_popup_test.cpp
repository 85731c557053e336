/*
 * Runs the tree popup frame by frame in a test driver and checks the stored trail, the column
 * geometry, the scrolling, the click results and the row colours. The driver's build callback
 * calls tree_popup with the fixture's settings and keeps its result. A test moves, clicks or
 * scrolls, then reads the trail and lays the columns out again from it. That second layout has to
 * use the same arguments as the callback, or its rectangles would not be those drawn.
 */
#include "ui/dialogs/tree_popup.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::centre_of;
using testing::UiDriver;

constexpr nimbo::ui::Color kCurrent = argb(0xFF5F46FF);
// Holds only for text size 14 at UI scale 1, which the fixture passes and sets; the expected
// heights and offsets below are multiples of it.
constexpr float kRow = 18.2f;  // 26 × 14 / 20

// With no children the result is a plain leaf: nothing but the child list tells the two apart
// here.
TreeRow folder(std::string name, std::vector<TreeRow> children) {
    TreeRow row;
    row.name = std::move(name);
    row.children = std::move(children);
    return row;
}
TreeRow leaf(std::string name) { return folder(std::move(name), {}); }
// The row with one of its fields changed.
template <typename F>
TreeRow with(TreeRow row, F change) {
    change(row);
    return row;
}
std::vector<TreeRow> leaves(const std::string& prefix, std::size_t n) {
    std::vector<TreeRow> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back(leaf(prefix + std::to_string(i)));
    return rows;
}

// A driver that draws one tree at an anchor every frame and keeps its last result.
struct Tree {
    UiDriver d;
    std::vector<TreeRow> roots;
    Rect anchor{{100, 100}, {200, 126}};
    // True for the constructor's frame alone: the callback swaps it to false as it passes it on.
    bool just_opened = true;
    bool stay_open = false;
    std::size_t max_rows = 10;
    TreeResult result;
    // What remains of the wheel movement after the popup has run: zero when the tree used it up.
    Vec2 wheel_left;
    // A panel drawn over the tree after it, as the kit tree's bank-number popup is.
    std::optional<Rect> cover;

    explicit Tree(std::vector<TreeRow> rows, Vec2 screen = {1577, 1039}) : d(screen), roots(std::move(rows)) {
        set_ui_scale(1.0f);
        // The callback captures this, so a Tree must not be copied or moved. It reads the members
        // anew on each frame, which lets a test change max_rows, stay_open or cover between
        // frames.
        d.build = [this](UiDriver& u) {
            result = tree_popup(u.ui, anchor, roots, kCurrent, std::exchange(just_opened, false), max_rows, false,
                                14, false, stay_open);
            wheel_left = u.ui.wheel_delta();
            if (cover) modal_backdrop(u.ui, *cover, nimbo::ui::id_of("tree-cover"));
        };
        // This first frame uses up just_opened, so clicks in the tests act on a popup that is
        // already open.
        d.frame();
    }
    // The fallback 99 is no row's index in these trees, so a missing trail cannot pass for an
    // empty one.
    Trail trail() const { return preset_trail(d.ui).value_or(Trail{99}); }
    // The row must be on screen already: one inside a folder can be found only after that folder
    // has been hovered.
    Vec2 at(std::string_view name) const { return centre_of(d.find_text(name)->rect); }
    std::vector<TreeColumn> columns() { return tree_columns(d.ui, anchor, roots, trail(), max_rows, false, 14); }
};

// Trails and paths in the tests are indices into this list: kicks is 0, broken 1, snare 2 and the
// action row 3. Inside kicks, short is 1 and layered 2, so hovering layered gives the trail {0,
// 2}.
std::vector<TreeRow> library() {
    return {
        folder("kicks", {leaf("deep"), leaf("short"), folder("layered", {leaf("thump")})}),
        with(folder("broken", {leaf("never")}), [](TreeRow& r) { r.enabled = false; }),
        leaf("snare"),
        with(leaf("[add custom folder]"), [](TreeRow& r) { r.grey = true; }),
    };
}

TEST(TreePopup, HoverOpensFoldersAtOnceAndLeavingThemKeepsTheTrail) {
    Tree t(library());
    EXPECT_EQ(t.trail(), Trail{});
    t.d.move(t.at("kicks"));
    EXPECT_EQ(t.trail(), Trail{0});
    ASSERT_TRUE(t.d.has_text("deep"));
    t.d.move(t.at("layered"));
    EXPECT_EQ(t.trail(), (Trail{0, 2}));
    EXPECT_TRUE(t.d.has_text("thump"));
    // A leaf in the second column closes the third.
    t.d.move(t.at("short"));
    EXPECT_EQ(t.trail(), Trail{0});
    EXPECT_FALSE(t.d.has_text("thump"));
    // The padding above a column's rows, and then nowhere at all, keep what is open.
    const std::vector<TreeColumn> columns = t.columns();
    ASSERT_EQ(columns.size(), 2u);
    t.d.move({centre_of(columns[1].rect).x, columns[1].rect.min.y + 1.0f});
    EXPECT_EQ(t.trail(), Trail{0});
    t.d.move({1200, 900});
    EXPECT_EQ(t.trail(), Trail{0});
    EXPECT_TRUE(t.d.has_text("deep"));
    // A disabled folder does not open and closes the open one.
    t.d.move(t.at("broken"));
    // The disabled row sits in the first column, whose own path is empty, so the trail falls back
    // to that.
    EXPECT_EQ(t.trail(), Trail{});
    EXPECT_FALSE(t.d.has_text("never"));
    EXPECT_EQ(t.d.find_text("broken")->color, kDisabledColor);
    EXPECT_EQ(t.d.find_text("[add custom folder]")->color, kDimTextColor);
}

TEST(TreePopup, ColumnsOpenBesideTheirRowAndOnTheLeftAtTheEditorsRightEdge) {
    // The anchor ends at x = 200, so a 260 pixel wide editor leaves too little room on the right
    // and the second column has to go left.
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "at the right edge" : "with room");
        Tree t(library(), narrow ? Vec2{260, 600} : Vec2{1577, 1039});
        t.d.move(t.at("kicks"));
        const std::vector<TreeColumn> columns = t.columns();
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_FLOAT_EQ(columns[1].rect.min.y, columns[0].row_rects[0].min.y);
        if (narrow) {
            // Neighbouring columns overlap by one pixel on whichever side they open.
            EXPECT_FLOAT_EQ(columns[1].rect.max.x, columns[0].rect.min.x + 1.0f);
        } else {
            EXPECT_FLOAT_EQ(columns[1].rect.min.x, columns[0].rect.max.x - 1.0f);
        }
        EXPECT_GE(columns[1].rect.min.x, 0.0f);
    }
}

TEST(TreePopup, ADeepPathStopsAtNineColumnsWhoseLastFoldersKeepTheirMarker) {
    TreeRow deepest = folder("level 12", {leaf("bottom")});
    // Built from the inside out: each pass wraps the chain so far in one more folder, ending with
    // level 1 as the only root.
    for (int level = 11; level >= 1; --level) deepest = folder("level " + std::to_string(level), {deepest});
    Tree t({deepest});
    // Each hover opens the next level's column. The loop ends by itself when the next level is not
    // drawn, which is how the depth limit shows.
    for (int level = 1; level <= 12 && t.d.has_text("level " + std::to_string(level)); ++level)
        t.d.move(t.at("level " + std::to_string(level)));
    // Eight followed folders plus the root column make nine.
    EXPECT_EQ(t.columns().size(), 9u);
    EXPECT_TRUE(t.d.has_text("level 9"));
    EXPECT_FALSE(t.d.has_text("level 10"));
    std::size_t markers = 0;
    for (const auto& text : t.d.texts()) markers += text.text == ">";
    // Each column holds a single folder row, so there is one marker per column. Level 9 keeps its
    // own although hovering it opens nothing.
    EXPECT_EQ(markers, 9u);
}

TEST(TreePopup, ShowsAtMostTheVisibleRowsInEveryColumn) {
    struct Row {
        const char* name;
        std::size_t roots, sub, max_rows;
        std::size_t root_visible, sub_visible;
    };
    const Row cases[] = {
        {"30 root rows", 30, 0, 18, 18, 0},
        {"5 root rows and a folder of 25", 5, 25, 10, 5, 10},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TreeRow> roots = leaves("r", c.roots);
        if (c.sub) roots[0] = folder("sub", leaves("s", c.sub));
        Tree t(roots);
        t.max_rows = c.max_rows;
        if (c.sub) t.d.move(t.at("sub"));
        // The constructor's frame was drawn with the default ten rows; this one uses the case's
        // own limit.
        t.d.frame();
        const std::vector<TreeColumn> columns = t.columns();
        ASSERT_EQ(columns.size(), c.sub ? 2u : 1u);
        // The 5.6 is the column's height beyond its rows: 18 rows give 18 × 18.2 + 5.6 = 333.2.
        EXPECT_FLOAT_EQ(columns[0].rect.height(), c.root_visible * kRow + 5.6f);
        if (c.sub) {
            EXPECT_FLOAT_EQ(columns[1].rect.height(), c.sub_visible * kRow + 5.6f);
            // 25 rows with 10 visible leave 15 to scroll, 273 pixels.
            EXPECT_FLOAT_EQ(columns[1].greatest_offset, (c.sub - c.sub_visible) * kRow);
        }
    }
}

TEST(TreePopup, TheWheelScrollsOnlyTheColumnUnderThePointerAtMostTwoRowsAFrame) {
    // Twelve roots are two more than fit, so the first column could scroll as well; its offset
    // staying at zero then proves that the wheel skipped it.
    std::vector<TreeRow> roots = leaves("r", 12);
    roots[0] = folder("sub", leaves("s", 25));
    Tree t(roots);
    t.d.move(t.at("sub"));
    const std::vector<TreeColumn> columns = t.columns();
    ASSERT_EQ(columns.size(), 2u);
    const Vec2 inside = centre_of(columns[1].rect);
    t.d.wheel(inside, {0, -5000});
    // A missing offset reads as -1 and fails here, while for the untouched column below a missing
    // offset counts as zero.
    EXPECT_FLOAT_EQ(read_ui_float(t.d.ui, columns[1].scroll_id).value_or(-1), 2 * kRow);
    EXPECT_FLOAT_EQ(read_ui_float(t.d.ui, columns[0].scroll_id).value_or(0), 0.0f);
    EXPECT_EQ(t.wheel_left.y, 0.0f);
    // Twenty more frames of two rows would reach row 42, but the offset stops at the 15 hidden
    // rows.
    for (int i = 0; i < 20; ++i) t.d.wheel(inside, {0, -5000});
    EXPECT_FLOAT_EQ(read_ui_float(t.d.ui, columns[1].scroll_id).value_or(-1), 15 * kRow);
    // Outside the tree the wheel is left to the page.
    t.d.wheel({1200, 900}, {0, 30});
    EXPECT_EQ(t.wheel_left.y, 30.0f);
}

TEST(TreePopup, ClicksChooseEnabledLeavesAndCloseOutsideUnlessItStaysOpen) {
    struct Row {
        const char* name;
        // Gives the point to click, after any hovering or drawing the case needs first.
        std::function<Vec2(Tree&)> where;
        bool stay_open;
        TreeResult::Kind kind;
        std::vector<std::size_t> path;
    };
    const Row cases[] = {
        {"a leaf two columns deep", [](Tree& t) { t.d.move(t.at("kicks")); return t.at("short"); }, false,
         TreeResult::Kind::Chosen, {0, 1}},
        {"a folder", [](Tree& t) { return t.at("kicks"); }, false, TreeResult::Kind::Nothing, {}},
        {"a disabled row", [](Tree& t) { return t.at("broken"); }, false, TreeResult::Kind::Nothing, {}},
        {"an action row", [](Tree& t) { return t.at("[add custom folder]"); }, false, TreeResult::Kind::Chosen, {3}},
        {"a leaf under a panel drawn over the tree",
         [](Tree& t) {
             const Vec2 snare = t.at("snare");
             // A band ten pixels high around the centre of the row, where the click will land. The
             // panel is drawn after the tree, so a frame with it is run before the click.
             t.cover = Rect{{snare.x - 5, snare.y - 5}, {snare.x + 300, snare.y + 5}};
             t.d.frame();
             return snare;
         },
         false, TreeResult::Kind::Nothing, {}},
        {"outside", [](Tree&) { return Vec2{1200, 900}; }, false, TreeResult::Kind::Close, {}},
        {"outside while it stays open", [](Tree&) { return Vec2{1200, 900}; }, true, TreeResult::Kind::Nothing, {}},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(library());
        t.stay_open = c.stay_open;
        t.d.click(c.where(t));
        // The result is overwritten on every frame, so it is read straight after the click.
        EXPECT_EQ(t.result.kind, c.kind);
        EXPECT_EQ(t.result.path, c.path);
        if (c.kind == TreeResult::Kind::Close) {
            EXPECT_EQ(t.trail(), Trail{});
        }
    }
    // The click that opened it lands on its first frame and does nothing.
    Tree opening(library());
    // Set again because the constructor's frame has cleared it. Press and release are both queued
    // for the one frame that sees it, at a point that would otherwise close the popup.
    opening.just_opened = true;
    opening.d.queue_button({1200, 900}, true);
    opening.d.queue_button({1200, 900}, false);
    opening.d.frame();
    EXPECT_EQ(opening.result.kind, TreeResult::Kind::Nothing);
}

TEST(TreePopup, BadgesComeBeforeTheNameAndTheCurrentRowTakesItsColour) {
    std::vector<TreeRow> roots{with(folder("mine", {leaf("a")}), [](TreeRow& r) { r.badge = "12 "; }),
                               with(leaf("now"), [](TreeRow& r) { r.current = 1; })};
    Tree t(roots);
    const auto badge = t.d.find_text("12 ");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->color, kDimTextColor);
    EXPECT_FLOAT_EQ(t.d.find_text("mine")->rect.min.x, badge->rect.max.x);
    EXPECT_EQ(t.d.find_text("now")->color, kCurrent);
    // Opening downward, the area begins exactly at the anchor's lower edge.
    EXPECT_EQ(tree_area(t.d.ui, t.anchor, roots, 10, false, 14).min.y, t.anchor.max.y);
}

}  // namespace
}  // namespace korvel
