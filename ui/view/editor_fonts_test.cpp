/*
 * Checks the order of the font families built on top of the bridge's, then the font bytes and the
 * glyphs found once they are installed in a Ui.
 */
#include "ui/view/editor_fonts.h"

#include <gtest/gtest.h>

#include "framework/editor-bridge/font.h"
#include "framework/ui-core/ui.h"
#include "ui/view/frame.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

TEST(EditorFonts, GoFirstAndLastAroundTheBridgesFontsAndMakeABoldFamily) {
    const ui::FontDefinitions bridge = nimbo::bridge_font_definitions(nimbo::builtin_text_font());
    const ui::FontDefinitions d = editor_font_definitions(bridge);
    for (std::string_view family : {ui::kProportional, ui::kMonospace}) {
        SCOPED_TRACE(family);
        // The expected list starts from the bridge's own, so the test holds whatever fonts that
        // contains; at() throws if a family is missing.
        std::vector<std::string> expected = bridge.families.at(std::string(family));
        expected.insert(expected.begin(), "KodeMono");
        expected.push_back("FairfaxHD");
        EXPECT_EQ(d.families.at(std::string(family)), expected);
    }
    EXPECT_EQ(d.families.at("KodeMonoBold"), (std::vector<std::string>{"KodeMonoBold", "FairfaxHD"}));
    EXPECT_EQ(d.font_data.at("FairfaxHD").tweak, (ui::FontTweak{1.0f, 0.0f, 1.75f, 0.5f}));
    EXPECT_EQ(d.font_data.at("KodeMono").tweak, ui::FontTweak{});
    // Installed again (a new context after a device loss), nothing doubles.
    EXPECT_EQ(editor_font_definitions(d), d);
}

TEST(EditorFonts, AreCarriedInsideTheProgramAndDrawTheMarkersTheUiFontLacks) {
    for (std::span<const unsigned char> bytes : {ui_font_regular(), ui_font_bold(), ui_font_fallback()}) {
        // Catches an empty or cut-off file before the first four bytes are read below.
        ASSERT_GT(bytes.size(), 1000u);
        // TrueType files begin with the version 1.0 tag.
        EXPECT_EQ((std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4)),
                  (std::vector<unsigned char>{0, 1, 0, 0}));
    }
    ui::Ui u;
    install_ui_fonts(u);
    // Both families are asked for all four characters, so each must reach the fallback for those
    // its own face lacks.
    for (char32_t c : {U'▼', U'…', U'Ж', U'k'}) {
        EXPECT_TRUE(u.fonts().has_glyph(ui::kMonospace, 20.0f, c)) << static_cast<std::uint32_t>(c);
        EXPECT_TRUE(u.fonts().has_glyph("KodeMonoBold", 20.0f, c)) << static_cast<std::uint32_t>(c);
    }
    // install_ui_fonts sets more than fonts: the panel fill and the text colour are expected from
    // the same call.
    EXPECT_EQ(u.visuals().panel_fill, ui::rgba_premultiplied(0x22, 0x22, 0x22, 0xff));
    EXPECT_EQ(u.visuals().override_text_color, ui::rgba_premultiplied(0xee, 0xee, 0xee, 0xff));
}

}  // namespace
}  // namespace korvel
