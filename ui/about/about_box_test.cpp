#include "ui/about/about_box.h"

#include <gtest/gtest.h>

#include "ui/about/plugin_format.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::UiDriver;

Vec2 centre_of(const Rect& r) { return {(r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f}; }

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
    ASSERT_TRUE(own_module_path().has_value());
    EXPECT_EQ(plugin_format(), "standalone");
}

TEST(AboutBox, ShowsItsRowsAndClosesOnItsButtonOrOutside) {
    struct Row {
        const char* name;
        Rect anchor;
        bool below;
    };
    const Row places[] = {{"below the wordmark", {{100, 20}, {180, 40}}, true},
                          {"above it near the bottom", {{100, 1000}, {180, 1020}}, false}};
    for (const Row& row : places) {
        SCOPED_TRACE(row.name);
        UiDriver d;
        d.state.about_anchor = row.anchor;
        d.frame();
        d.state.toggle_about();
        d.frame();
        d.frame();
        ASSERT_TRUE(d.has_text("korVel"));
        ASSERT_TRUE(d.has_text("standalone"));
        ASSERT_TRUE(d.has_text("x86_64"));
        const std::string version = about_rows()[3];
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
        d.click({1500, 500});
        EXPECT_FALSE(d.state.about_open);
    }
    set_ui_scale(1.0f);
}

}  // namespace
}  // namespace korvel
