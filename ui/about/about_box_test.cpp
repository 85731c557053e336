/*
 * Checks the format lookup on plain path strings and on the running test program, then drives the
 * about box through UiDriver frames. One box test goes through the driver's own state to open and
 * close it by clicks; the other replaces the frame's content with a direct about_box call, so that
 * it can pass its own picture and count texture uploads.
 */
#include "ui/about/about_box.h"

#include <gtest/gtest.h>

#include "framework/core/process_info.h"

#include <algorithm>

#include "ui/about/plugin_format.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::UiDriver;

using testing::centre_of;

// The third path holds both ".component" and ".vst3"; the former stands earlier in the table, so
// the answer is AUv2. The upper-case path covers the case folding, and the last two have no
// pattern at all.
TEST(PluginFormat, TheFirstPatternOfThePathWins) {
    struct Row {
        const char* path;
        std::optional<std::string_view> format;
    };
    const Row rows[] = {
        {"/usr/lib/vst3/korVel.vst3/Contents/x86_64-linux/korVel.so", "VST3"},
        {"/plugins/KORVEL.CLAP", "CLAP"},
        {"/Library/korVel.component/Contents/korVel.vst3", "AUv2"},
        {"/plugins/korVel.vst/korVel.so", "VST2"},
        {"/opt/korVel.lv2/korVel.so", "LV2"},
        {"/hosts/Host.appex/korVel", "AUv3"},
        {"/aax/korVel.aaxplugin", "AAX"},
        {"/usr/bin/korvel", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(plugin_format_of_path(row.path), row.format) << row.path;
}

TEST(PluginFormat, TheProgramItselfIsStandalone) {
    // Without a module path the answer would be "standalone" as well, so the path has to exist for
    // the next check to mean anything.
    ASSERT_TRUE(nimbo::own_module_path().has_value());
    EXPECT_EQ(plugin_format(), "standalone");
}

TEST(AboutBox, ShowsItsRowsAndClosesOnItsButtonOrOutside) {
    struct Row {
        const char* name;
        Rect anchor;
        bool below;
    };
    // Under the second anchor the box would start at 1024 and need at least 192 more at scale 1,
    // so it has to flip above.
    const Row places[] = {{"below the wordmark", {{100, 20}, {180, 40}}, true},
                          {"above it near the bottom", {{100, 1000}, {180, 1020}}, false}};
    for (const Row& row : places) {
        SCOPED_TRACE(row.name);
        UiDriver d;
        d.state.pages.tab_bar = {};  // the wordmark would anchor the box at itself
        d.state.about_anchor = row.anchor;
        d.frame();
        d.state.toggle_about();
        d.frame();
        d.frame();
        ASSERT_TRUE(d.has_text("korVel"));
        ASSERT_TRUE(d.has_text("standalone"));
        ASSERT_TRUE(d.has_text("x86_64"));
        const std::string version = about_rows()[3];
        // Only the length is compared, so a build identifier of seven characters passes whatever
        // it is.
        EXPECT_EQ(version.size(), std::string("v. 1.0.0 (0000000)").size());
        EXPECT_TRUE(d.has_text(version));
        const Rect name = d.find_text("korVel")->rect;
        EXPECT_EQ(name.min.y > row.anchor.max.y, row.below);
        // A click on the panel's text keeps it, one on "[close]" closes it.
        d.click(centre_of(name));
        EXPECT_TRUE(d.state.about_open);
        d.click(centre_of(d.find_text("[close]")->rect));
        EXPECT_FALSE(d.state.about_open);
        // Opened again, a click outside closes it too.
        d.state.toggle_about();
        d.frame();
        // Both anchors start at x 100, so this point lies far to the right of the panel.
        d.click({1500, 500});
        EXPECT_FALSE(d.state.about_open);
    }
    // The scale is not tied to a driver, so it is put back to 1 for whatever runs next.
    set_ui_scale(1.0f);
}

TEST(AboutBox, ThePictureSitsAboveTheRowsAndIsUploadedOncePerContext) {
    set_ui_scale(1.0f);
    const Rect anchor{{100, 20}, {180, 40}};
    struct Row {
        const char* name;
        std::optional<nimbo::ui::ColorImage> picture;
    };
    // Four bytes a pixel, all 255: opaque white, which needs no premultiplying.
    nimbo::ui::ColorImage wide{4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 255)};
    // The row without a picture must come first, because it records the text position that the
    // second row is measured against.
    const Row rows[] = {{"no picture", std::nullopt}, {"a picture twice as wide as high", wide}};
    float plain_name_y = 0.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UiDriver d;
        std::size_t uploads = 0;
        d.build = [&](UiDriver& u) { about_box(u.ui, anchor, false, false, row.picture); };
        // Counts the texture updates of each frame's output, leaving out the font's, which are
        // sent for the text anyway.
        d.on_frame = [&](const nimbo::ui::FrameOutput& out) {
            for (const auto& [id, updates] : out.textures.set)
                if (id != nimbo::ui::kFontTexture) uploads += updates.size();
        };
        d.frame();
        // The second frame calls about_box again in the same context; it must find the stored id,
        // so the count stays at one.
        d.frame();
        const Rect name = d.find_text("korVel")->rect;
        if (!row.picture) {
            plain_name_y = name.min.y;
            EXPECT_EQ(uploads, 0u);
            continue;
        }
        EXPECT_EQ(uploads, 1u);
        // 0.3 of the panel's width, half as high, and a gap of 12 under it.
        const auto rects = d.rects();
        const auto panel = std::find_if(rects.begin(), rects.end(), [](const testing::DrawnRect& r) {
            // At scale 1 the panel's top is the anchor's bottom, 40, plus the distance of 4.
            return r.fill == argb(0xFF222222) && r.rect.min.y == 44.0f;
        });
        ASSERT_NE(panel, rects.end());
        // For a panel 200 wide the picture would be 60 by 30, moving the name down by 42.
        EXPECT_NEAR(name.min.y - plain_name_y, 0.3f * panel->rect.width() / 2.0f + 12.0f, 0.01f);
    }
}

}  // namespace
}  // namespace korvel
