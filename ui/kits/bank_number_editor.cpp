/*
 * Draws the bank number popup and decides its outcome anew in each frame. The typed text lives in
 * the Ui's store under kBankNumberId between frames: it is seeded on the opening frame, then
 * loaded, edited and stored back. Escape is looked at first, then Enter, then a click outside. The
 * caller must pass just_opened for the opening frame only, or the typed text is overwritten again.
 */
#include "ui/kits/bank_number_editor.h"

#include <algorithm>
#include <string>

#include "framework/ui-core/text_edit.h"
#include "plugin/kits/kit_store.h"
#include "ui/dialogs/dialogs.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr float kPanelWidth = 88.0f;
constexpr float kPanelHeight = 66.0f;
constexpr float kPad = 20.0f;
constexpr std::size_t kMaxDigits = 3;

}  // namespace

BankNumberResult bank_number_editor(ui::Ui& ui, const ui::Rect& anchor, std::optional<std::uint8_t> bank,
                                    bool just_opened, bool escape) {
    const float s = ui_scale();
    if (just_opened) store_ui_text(ui, kBankNumberId, bank ? std::to_string(*bank) : std::string());
    std::string text = load_ui_text(ui, kBankNumberId).value_or(std::string());

    const ui::Rect area = ui.screen_rect();
    // The panel sits above the anchor and flips below it when it would leave the screen. At scale
    // 1 an anchor from 5 to 23 gives 5 - 66 - 4 = -65, so the top becomes 23 + 4 = 27.
    float top = anchor.min.y - kPanelHeight * s - 4.0f * s;
    if (top < area.min.y) top = anchor.max.y + 4.0f * s;
    float left = anchor.min.x;
    if (anchor.min.x + kPanelWidth * s > area.max.x) left = std::max(area.max.x - kPanelWidth * s, area.min.x);
    const ui::Rect panel{{left, top}, {left + kPanelWidth * s, top + kPanelHeight * s}};
    modal_backdrop(ui, panel, kBankNumberId);

    const float field_width = std::max(kPanelWidth * s - 2.0f * kPad * s, 1.0f);
    const ui::Rect field{{left + kPad * s, top + kPad * s}, {left + kPad * s + field_width, top + kPad * s + 26.0f * s}};
    const ui::Id edit = ui::id_with(kBankNumberId, ui::id_of("edit"));
    // Typed letters and a fourth digit are dropped before the field is drawn.
    ui::text_edit_singleline(ui, edit, field, text, text_font(20.0f), kTextColor,
                             [](std::string_view typed) { return keep_digits(typed, kMaxDigits); });
    store_ui_text(ui, kBankNumberId, text);
    if (just_opened) ui.request_focus(edit);

    if (escape) return {BankNumberResult::Kind::Cancel, 0};
    if (ui.key_pressed(ui::Key::Enter)) {
        // The empty check must come first because std::stoi throws on empty text. Three digits at
        // most keep the number below 1000, so the conversion cannot overflow.
        if (!text.empty() && std::stoi(text) <= 127) {
            return {BankNumberResult::Kind::Commit, static_cast<std::uint8_t>(std::stoi(text))};
        }
        // The field keeps the keyboard: nothing visible happens.
        ui.request_focus(edit);
        return {};
    }
    // The click that opened the popup may still be in this frame's input and would count as a
    // click outside.
    if (just_opened) return {};
    const std::optional<ui::Vec2> at =
        clicked_at(ui, ui::Vec2{(anchor.min.x + anchor.max.x) / 2.0f, (anchor.min.y + anchor.max.y) / 2.0f});
    if (at && !contains_with_edges(panel, *at)) return {BankNumberResult::Kind::Cancel, 0};
    return {};
}

}  // namespace korvel
