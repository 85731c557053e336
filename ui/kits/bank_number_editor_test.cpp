#include "ui/kits/bank_number_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/ui-core/text_edit.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"

namespace korvel {
namespace {

using nimbo::ui::Key;
using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::UiDriver;

// The popup at an anchor, opened on the first frame; keeps its last result.
struct Popup {
    UiDriver d;
    Rect anchor{{400, 300}, {440, 318}};
    std::optional<std::uint8_t> bank;
    bool just_opened = true;
    BankNumberResult result;

    explicit Popup(std::optional<std::uint8_t> start = std::nullopt) : bank(start) {
        set_ui_scale(1.0f);
        d.build = [this](UiDriver& u) {
            result = bank_number_editor(u.ui, anchor, bank, std::exchange(just_opened, false),
                                        u.ui.key_pressed(Key::Escape));
        };
        d.frame();
    }
    std::string text() const { return load_ui_text(d.ui, kBankNumberId).value_or("?"); }
};

TEST(BankNumberEditor, OpensOnTheFoldersBankAndKeepsOnlyThreeDigits) {
    EXPECT_EQ(Popup().text(), "");
    Popup seven(7);
    EXPECT_EQ(seven.text(), "7");
    // The field has the keyboard at once: typing goes straight in, letters and a fourth digit never show.
    Popup p;
    p.d.type("1a2");
    EXPECT_EQ(p.text(), "12");
    p.d.type("34");
    EXPECT_EQ(p.text(), "123");
    EXPECT_TRUE(p.d.has_text("123"));
    EXPECT_FALSE(p.d.has_text("1234"));
}

TEST(BankNumberEditor, EnterCommitsOnlyZeroTo127) {
    struct Row {
        const char* typed;
        BankNumberResult expected;
    };
    const Row rows[] = {
        {"127", {BankNumberResult::Kind::Commit, 127}},
        {"007", {BankNumberResult::Kind::Commit, 7}},
        {"0", {BankNumberResult::Kind::Commit, 0}},
        {"128", {BankNumberResult::Kind::Open, 0}},
        {"", {BankNumberResult::Kind::Open, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        Popup p;
        if (*row.typed) p.d.type(row.typed);
        p.d.key(Key::Enter);
        EXPECT_EQ(p.result, row.expected);
        if (row.expected.kind == BankNumberResult::Kind::Open) {
            // Refused: the field keeps the keyboard and the text stays.
            p.d.type("9");
            EXPECT_EQ(p.text(), std::string(row.typed).size() < 3 ? std::string(row.typed) + "9" : row.typed);
        }
    }
}

TEST(BankNumberEditor, EscapeAndClicksOutsideCancelAClickOnThePanelDoesNot) {
    Popup escape;
    escape.d.type("4");
    escape.d.key(Key::Escape);
    EXPECT_EQ(escape.result.kind, BankNumberResult::Kind::Cancel);

    // The panel lies above its anchor: 88 wide from the anchor's left, 66 high, 4 above it.
    const Rect panel{{400, 300 - 70}, {488, 296}};
    struct Row {
        const char* name;
        Vec2 at;
        nimbo::ui::PointerButton button;
        BankNumberResult::Kind expected;
    };
    const Row rows[] = {
        {"the panel's padding", {405, 235}, nimbo::ui::PointerButton::Primary, BankNumberResult::Kind::Open},
        {"outside", {900, 900}, nimbo::ui::PointerButton::Primary, BankNumberResult::Kind::Cancel},
        {"outside with the other button", {900, 900}, nimbo::ui::PointerButton::Secondary,
         BankNumberResult::Kind::Cancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Popup p;
        p.d.click(row.at, row.button);
        EXPECT_EQ(p.result.kind, row.expected);
    }
    // The click that opened it lands on its opening frame.
    Popup opening;
    UiDriver& d = opening.d;
    opening.just_opened = true;
    d.queue_button({900, 900}, true);
    d.queue_button({900, 900}, false);
    d.frame();
    EXPECT_EQ(opening.result.kind, BankNumberResult::Kind::Open);
    (void)panel;
}

TEST(BankNumberEditor, StaysInsideTheEditorNearItsEdges) {
    struct Row {
        Rect anchor;
        Vec2 text_near;  // the typed text starts inside the field: 20 in from the panel's corner
    };
    for (const Row& row : {Row{{{10, 5}, {50, 23}}, {30, 47}}, Row{{{1560, 400}, {1577, 418}}, {1509, 350}}}) {
        Popup p(42);
        p.anchor = row.anchor;
        p.just_opened = true;
        p.d.frame();
        const auto text = p.d.find_text("42");
        ASSERT_TRUE(text.has_value());
        EXPECT_NEAR(text->rect.min.x, row.text_near.x, 4.0f);
        EXPECT_NEAR(text->rect.min.y, row.text_near.y, 6.0f);
    }
}

}  // namespace
}  // namespace korvel
