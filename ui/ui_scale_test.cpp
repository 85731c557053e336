/*
 * Checks the scale rules first as plain functions over tables of monitors, stored values and JSON
 * texts, then against a real ui.json in a temporary settings folder. The file tests share a
 * fixture that finds and writes that file, and they capture stderr to see which failures are
 * reported. The last ones go through the editor factory and through a save that cannot succeed.
 */
#include "ui/ui_scale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "plugin/temp_settings_dir.h"
#include "ui/editor_app.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using nimbo::MonitorArea;

TEST(UiScale, SnapsToTheNearestStepLowerOnTies) {
    // Each pair is the given percentage and the step wanted. 62 is 12 from 50 and 13 from 75, so
    // it goes down; 63 is the other way round. 95 and 105 are exact ties, and 0 and 65535 land on
    // the end steps.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> rows = {
        {95, 90}, {105, 100}, {62, 50}, {63, 75}, {117, 110}, {118, 125}, {0, 50}, {65535, 125}, {85, 85}, {82, 80},
    };
    for (const auto& [given, want] : rows) EXPECT_EQ(snap_ui_scale(given), want) << given;
}

TEST(UiScale, FitsTheMonitor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        MonitorArea area;
        std::uint16_t want;
    };
    // Areas are width, height, work width, work height. With a panel the target stays 0.8 x 1024 =
    // 819.2, but the step 80 is 831 tall and no longer fits in 800, so 75 wins. In portrait the
    // width is compared with the target instead of the height. The 50 for 640 x 512 is the answer
    // when no step fits, the 90s the one for a monitor without a size.
    const std::vector<Row> rows = {
        {"full HD", {1920, 1080, 1920, 1040}, 85},
        {"QHD", {2560, 1440, 2560, 1400}, 110},
        {"small laptop", {1366, 768, 1366, 728}, 50},
        {"test screen", {1280, 1024, 1280, 1024}, 80},
        {"test screen with a panel", {1280, 1024, 1280, 800}, 75},
        {"test screen at 192 dpi", {640, 512, 0, 0}, 50},
        {"empty work area counts the whole monitor", {1920, 1080, 0, 0}, 85},
        {"work area beyond the monitor is capped", {1300, 1100, 2000, 2000}, 80},
        {"portrait", {1080, 1920, 1080, 1880}, 50},
        {"portrait 4K", {2160, 3840, 2160, 3800}, 110},
        {"nothing fits", {400, 300, 400, 300}, 50},
        {"no width", {0, 1080, 0, 1040}, 90},
        {"not finite", {nan, 1080, 1920, 1040}, 90},
    };
    for (const Row& row : rows) EXPECT_EQ(fit_ui_scale(row.area), row.want) << row.what;
}

TEST(UiScale, FitsScreenAndStartsAt) {
    const MonitorArea hd{1920, 1080, 1920, 1040};
    EXPECT_TRUE(scale_fits_screen(125, std::nullopt));
    EXPECT_TRUE(scale_fits_screen(100, hd));
    EXPECT_FALSE(scale_fits_screen(125, hd)) << "1299 is taller than the usable 1040";
    // A monitor without a size fits nothing, unlike an unknown one, which fits everything.
    EXPECT_FALSE(scale_fits_screen(50, MonitorArea{0, 0, 0, 0}));

    struct Row {
        const char* what;
        std::optional<std::uint16_t> stored;
        std::optional<MonitorArea> area;
        std::uint16_t want;
    };
    // The last row differs from the second: with a sizeless monitor the stored 100 is not used and
    // the fallback 90 is returned.
    const std::vector<Row> rows = {
        {"nothing known", std::nullopt, std::nullopt, 90},
        {"stored, no monitor", 125, std::nullopt, 125},
        {"stored and fits", 100, hd, 100},
        {"stored and too big", 125, hd, 85},
        {"nothing stored", std::nullopt, hd, 85},
        {"stored, monitor of no size", 100, MonitorArea{0, 0, 0, 0}, 90},
    };
    for (const Row& row : rows) EXPECT_EQ(initial_ui_scale(row.stored, row.area), row.want) << row.what;
}

TEST(UiScaleStoreJson, ReaderTable) {
    struct Row {
        const char* text;
        std::optional<UiScaleStore> want;  // none: an error
    };
    // Unknown keys are skipped together with their nested values, but a repeated key is an error
    // even when both values agree. An array may hold one element at most, and after the record
    // only white space may follow.
    const std::vector<Row> rows = {
        {"{\"scale\": 95}", UiScaleStore{95}},
        {"{\"scale\": null}", UiScaleStore{}},
        {"{}", UiScaleStore{}},
        {"[]", UiScaleStore{}},
        {"[110]", UiScaleStore{110}},
        {"[110, 1]", std::nullopt},
        {"{\"scale\": 90, \"more\": [1, [2]]}", UiScaleStore{90}},
        {"{\"scale\": 90, \"scale\": 90}", std::nullopt},
        {"{\"scale\": 70000}", std::nullopt},
        {"{\"scale\": -1}", std::nullopt},
        {"{\"scale\": 90.5}", std::nullopt},
        {"{\"scale\": \"90\"}", std::nullopt},
        {"90", std::nullopt},
        {"null", std::nullopt},
        {"{} }", std::nullopt},
        {"{}\n\r\t ", UiScaleStore{}},
    };
    for (const Row& row : rows) {
        const auto got = UiScaleStore::from_json(row.text);
        if (row.want) {
            EXPECT_EQ(got, *row.want) << row.text;
        } else {
            EXPECT_FALSE(got) << row.text;
        }
    }
    EXPECT_EQ(UiScaleStore{90}.to_json(), "{\n  \"scale\": 90\n}\n");
}

class UiScaleFile : public ::testing::Test {
protected:
    // Must name the same path that the settings code builds, or the tests would write one file and
    // read another.
    fs::path file() const { return settings_.root() / "korvel" / "ui.json"; }
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        ASSERT_TRUE(nimbo::write_file(file(), text));
    }
    // The folder is named after the running test, which keeps the tests' files apart.
    testing::TempSettingsDir settings_{std::string("ui-scale-") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(UiScaleFile, ReadsSnappedAndReportsOnlyRealFailures) {
    struct Row {
        std::optional<std::string> text;  // none: no file
        std::optional<std::uint16_t> want;
        bool reported;
    };
    // Blank text counts like a missing file and is not reported. A number out of range, a fraction
    // and a string with a broken UTF-8 byte are reported, and yield no scale.
    const std::vector<Row> rows = {
        {std::nullopt, std::nullopt, false},
        {"", std::nullopt, false},
        {"  \n\n ", std::nullopt, false},
        {"{\"scale\": 95}", 90, false},
        {"{\"scale\": 105}", 100, false},
        {"{\"scale\": 0}", 50, false},
        {"{\"scale\": null}", std::nullopt, false},
        {"{\"scale\": 70000}", std::nullopt, true},
        {"{\"scale\": 90.5}", std::nullopt, true},
        {"{\"scale\": \"\xc3\"}", std::nullopt, true},
    };
    for (const Row& row : rows) {
        // Clears the file of the row before, so that a row without text really finds none;
        // removing a missing file is no error.
        fs::remove(file());
        if (row.text) write(*row.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(read_ui_scale(), row.want) << row.text.value_or("<no file>");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.starts_with(kUiScaleReadFailed), row.reported) << err;
        // Together with the line above: a row that is not reported must print nothing at all.
        EXPECT_EQ(err.empty(), !row.reported) << err;
    }
}

TEST_F(UiScaleFile, SavesOnlyAChange) {
    // The extra key and the compact form show whether the file was rewritten, since a write would
    // lose both.
    write("{\"scale\": 90, \"other\": 1}");
    save_ui_scale(95);
    EXPECT_EQ(nimbo::read_file(file()), "{\"scale\": 90, \"other\": 1}") << "95 snaps to the stored 90";
    save_ui_scale(100);
    EXPECT_EQ(nimbo::read_file(file()), "{\n  \"scale\": 100\n}\n");
    EXPECT_EQ(read_ui_scale(), 100);
}

TEST_F(UiScaleFile, StartsAtTheStoredScaleOnlyWhenItFits) {
    write("{\"scale\": 125}");
    const MonitorQuery hd = [] { return std::optional<MonitorArea>(MonitorArea{1920, 1080, 1920, 1040}); };
    // At 125 the editor is 1299 tall, more than the usable 1040, so the monitor's own fit is used.
    EXPECT_EQ(initial_ui_scale(hd), 85);
    EXPECT_EQ(nimbo::read_file(file()), "{\"scale\": 125}") << "the start never writes";
    EXPECT_EQ(initial_ui_scale(MonitorQuery{}), 125);
}

TEST_F(UiScaleFile, TheFactorySizesTheEditorForThePlatformsMonitor) {
    nimbo::EditorPlatform platform;
    // There is no ui.json here, so the size comes from the monitor alone: the target is 819.2 and
    // the step 80 gives 1262 x 831.
    platform.monitor_under_pointer = [] { return std::optional<MonitorArea>(MonitorArea{1280, 1024, 0, 0}); };
    const auto editor = create_editor(std::make_shared<ParamBank>(), platform);
    EXPECT_EQ(editor->size(), (nimbo::Size{1262, 831}));
}

TEST_F(UiScaleFile, AFailedSaveIsReported) {
    write("a file where the folder should be");
    // The settings root now points at a regular file, in which no folder can be made, so the write
    // has to fail.
    nimbo::set_env_var("APPDATA", file().string());
    ::testing::internal::CaptureStderr();
    save_ui_scale(110);
    // The save reads the file first; as the text must start with the save message, that read may
    // not report anything before it.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with(kUiScaleSaveFailed)) << err;
}

}  // namespace
}  // namespace korvel
