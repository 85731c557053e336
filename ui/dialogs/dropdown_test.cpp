/*
 * Checks where the popup lands and how the dropdown scrolls, chooses and closes, by running real
 * frames through a UiDriver. Menu redraws the same list on each frame and keeps what the last
 * frame returned, so a test sends input and then reads the result. The expected numbers rest on
 * scale 1 and text size 20, which make rows 26 high with 4 of padding above and below.
 */
#include "ui/dialogs/dropdown.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::UiDriver;

constexpr nimbo::ui::Color kChecked = argb(0xFF5F46FF);

// An empty checked equals no index, so without the argument no row is checked.
std::vector<PopupItem> rows(std::size_t n, std::optional<std::size_t> checked = std::nullopt) {
    std::vector<PopupItem> items;
    for (std::size_t i = 0; i < n; ++i) items.push_back(PopupItem::plain("row " + std::to_string(i), checked == i));
    return items;
}

// A driver that draws one dropdown at an anchor every frame and keeps its last result.
struct Menu {
    UiDriver d;
    std::vector<PopupItem> items;
    // Its bottom edge at 126 is the menu's top, from which the row positions below are worked out.
    Rect anchor{{100, 100}, {200, 126}};
    // True for the first frame alone: the build function exchanges it for false as it passes it
    // on.
    bool just_opened = true;
    DropdownResult result;
    // What the page behind the menu was left of the wheel.
    Vec2 wheel_left;

    // The build function captures this, so a Menu must stay where it was constructed.
    explicit Menu(std::vector<PopupItem> list) : items(std::move(list)) {
        set_ui_scale(1.0f);
        d.build = [this](UiDriver& u) {
            result = dropdown_menu(u.ui, anchor, items, kChecked, std::exchange(just_opened, false), 12, false, 20);
            // Must be read after the menu has run, which is when the menu has taken its share.
            wheel_left = u.ui.wheel_delta();
        };
    }
    // -1 stands for no stored offset; the menu's own offsets are never negative.
    float offset() const { return read_ui_float(d.ui, kMenuScrollId).value_or(-1.0f); }
    // Works only for a row whose label has been drawn, not for one scrolled out of view.
    Rect row_text(std::size_t i) const { return d.find_text(items[i].label)->rect; }
};

Vec2 centre_of(const Rect& r) { return {(r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f}; }

TEST(PopupRect, OpensBelowOrAboveAndStaysInsideTheEditor) {
    UiDriver d({800, 600});
    d.build = [](UiDriver&) {};
    set_ui_scale(1.0f);
    d.frame();  // the editor's area is the last frame's
    struct Row {
        const char* name;
        Rect anchor;
        std::size_t n;
        bool upward;
        float top;  // expected
        // Left empty where the exact place depends on the text width; the bounds checked in the
        // loop still apply.
        std::optional<float> left;
    };
    // 12 rows of 26 and 8 of padding: 320 high.
    const Row cases[] = {
        {"below", {{100, 100}, {200, 126}}, 30, false, 126, 100.0f},
        {"above near the bottom", {{100, 500}, {200, 526}}, 30, false, 180, 100.0f},
        {"upward", {{100, 400}, {200, 426}}, 30, true, 80, 100.0f},
        {"upward without room above", {{100, 100}, {200, 126}}, 30, true, 126, std::nullopt},
        {"shifted left at the right edge", {{760, 100}, {790, 126}}, 3, false, 126, std::nullopt},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = popup_rect(d.ui, c.anchor, rows(c.n), 12, c.upward, 20);
        EXPECT_FLOAT_EQ(r.min.y, c.top);
        if (c.left) {
            EXPECT_FLOAT_EQ(r.min.x, *c.left);
        }
        EXPECT_LE(r.max.x, 800.0f);
        EXPECT_GE(r.min.x, 0.0f);
    }
    // No rows leaves just the padding, 8 high and 24 wide.
    const Rect empty = popup_rect(d.ui, {{100, 100}, {200, 126}}, {}, 12, false, 20);
    EXPECT_FLOAT_EQ(empty.height(), 8.0f);
    EXPECT_FLOAT_EQ(empty.width(), 24.0f);
    // A wider-than-the-editor list keeps its left edge on the editor's.
    std::vector<PopupItem> wide{PopupItem::plain(std::string(200, 'w'))};
    EXPECT_FLOAT_EQ(popup_rect(d.ui, {{500, 100}, {600, 126}}, wide, 12, false, 20).min.x, 0.0f);
}

TEST(DropdownMenu, OpensOnTheCheckedRowAndScrollsAtMostTwoRowsAFrame) {
    Menu m(rows(30, 20));
    m.d.frame();
    // Row 20 centred in a view of 12 rows: 20 × 26 − (12 − 1) × 26 / 2.
    EXPECT_FLOAT_EQ(m.offset(), 20 * 26.0f - 11 * 26.0f / 2.0f);
    // One unit wide because the real width depends on the text. The point 20 to the right of its
    // centre is still inside, since the side padding alone is 24 wide.
    const Rect menu{{100, 126}, {100 + 1, 126 + 320}};
    const Vec2 inside = centre_of(menu) + Vec2{20, 0};
    // A frame moves at most two rows, 52, so the offset goes from 377 to 325.
    m.d.wheel(inside, {0, 5000});  // far up
    EXPECT_FLOAT_EQ(m.offset(), 20 * 26.0f - 11 * 26.0f / 2.0f - 52.0f);
    EXPECT_EQ(m.wheel_left.y, 0.0f);  // nothing behind the menu scrolls
    // Seven frames of 52 would cover the 325 left; the rest show that the offset stops at 0.
    for (int i = 0; i < 10; ++i) m.d.wheel(inside, {0, 5000});
    EXPECT_FLOAT_EQ(m.offset(), 0.0f);
    // Nine frames reach the end at 468, and the others must not pass it.
    for (int i = 0; i < 20; ++i) m.d.wheel(inside, {0, -5000});
    EXPECT_FLOAT_EQ(m.offset(), 30 * 26.0f - 12 * 26.0f);
    // Outside the menu the wheel is the page's.
    m.d.wheel({700, 700}, {0, 30});
    EXPECT_EQ(m.wheel_left.y, 30.0f);

    Menu plain(rows(30));
    plain.d.frame();
    EXPECT_FLOAT_EQ(plain.offset(), 0.0f);
}

TEST(DropdownMenu, ChoosesAnEnabledRowClosesOnAClickOutsideAndIgnoresItsFirstFrame) {
    std::vector<PopupItem> items = rows(5, 1);
    items[3].enabled = false;
    struct Row {
        const char* name;
        // A function, because the row positions are known only once a frame has been drawn.
        std::function<Vec2(Menu&)> where;
        DropdownResult expected;
    };
    // The height 127.5 lies between the menu's top at 126 and the first row at 130: inside the
    // menu but on no row.
    const Row cases[] = {
        {"an enabled row", [](Menu& m) { return centre_of(m.row_text(2)); }, {true, 2}},
        {"a disabled row", [](Menu& m) { return centre_of(m.row_text(3)); }, {false, std::nullopt}},
        {"outside", [](Menu&) { return Vec2{900, 900}; }, {true, std::nullopt}},
        {"the padding above the first row", [](Menu& m) { return Vec2{centre_of(m.row_text(0)).x, 127.5f}; },
         {false, std::nullopt}},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m(items);
        // Uses up the opening frame, so that the click below counts.
        m.d.frame();
        EXPECT_EQ(m.d.find_text("row 1")->color, kChecked);
        EXPECT_EQ(m.d.find_text("row 3")->color, kDisabledColor);
        m.d.click(c.where(m));
        EXPECT_EQ(m.result, c.expected);
    }
    // The click that opened it lands on its first frame and does nothing.
    Menu opening(items);
    // Press and release are both queued before the first frame, at a place that would close the
    // menu on a later one.
    opening.d.queue_button({900, 900}, true);
    opening.d.queue_button({900, 900}, false);
    opening.d.frame();
    EXPECT_EQ(opening.result, DropdownResult{});
}

TEST(DropdownMenu, AClickOnTheEdgeBetweenTwoRowsGoesToTheLaterRow) {
    Menu m(rows(4));
    m.d.frame();
    // Rows start 4 below the menu's top (126) and are 26 high: rows 0 and 1 meet at 156.
    m.d.click({150, 156});
    EXPECT_EQ(m.result, (DropdownResult{true, 1}));
}

}  // namespace
}  // namespace korvel
