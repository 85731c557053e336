/*
 * Checks the JSON form of KeyboardSettings and the cache that loads and saves it. The plain tests
 * pass text straight to from_json and to_json, while the fixture tests go through a real keys.json
 * in a folder of their own. Together they fix three rules of the cache: it reads its file once, it
 * writes only when a setting really changes, and it keeps the new value in memory when nothing can
 * be written. Standard error is captured where a report is expected or must be absent.
 */
#include "ui/keyboard_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Starts from the defaults, so a table row names only the field its text changes and the
// comparison also proves that the other fields kept their defaults.
KeyboardSettings with(const std::function<void(KeyboardSettings&)>& change) {
    KeyboardSettings settings = KEYS_DEFAULT;
    change(settings);
    return settings;
}

TEST(KeyboardSettingsFile, DefaultsAreWrittenAsSixLines) {
    EXPECT_EQ(KEYS_DEFAULT.to_json(),
              "{\n"
              "  \"preset_keys\": true,\n"
              "  \"trigger_keys\": true,\n"
              "  \"trigger_velocity\": 127,\n"
              "  \"trigger_play\": \"normal\"\n"
              "}\n");
    for (const TriggerPlay play : {TriggerPlay::Normal, TriggerPlay::Ricochet, TriggerPlay::Reversed}) {
        // The initializer order is velocity, play, preset_keys, trigger_keys, which differs from
        // the order in the written text. Velocity 5 and preset_keys false are not defaults, so
        // losing either on the way out or back would show.
        const KeyboardSettings settings{5, play, false, true};
        EXPECT_EQ(KeyboardSettings::from_json(settings.to_json()), settings) << trigger_play_text(play);
    }
}

TEST(KeyboardSettingsFile, ReaderTable) {
    struct Row {
        const char* text;
        std::optional<KeyboardSettings> want;  // none: a parse error
    };
    // An array is read by position in the order of the written text, and missing trailing items
    // keep their defaults, but a fifth item is an error. Velocity is held to 0 to 127: -5 gives 0,
    // and 300 gives 127, which is also the default. An unknown word for trigger_play falls back to
    // normal, while a wrong type, a repeated key or text after the value rejects everything.
    // Unknown keys are skipped, whatever they hold.
    const std::vector<Row> rows = {
        {"{}", KEYS_DEFAULT},
        {"[]", KEYS_DEFAULT},
        {"[false]", with([](auto& s) { s.preset_keys = false; })},
        {"[true, false, 3, \"reversed\"]", KeyboardSettings{3, TriggerPlay::Reversed, true, false}},
        {"[true, true, 3, \"normal\", 1]", std::nullopt},
        {"{\"trigger_velocity\": 300}", KEYS_DEFAULT},
        {"{\"trigger_velocity\": -5}", with([](auto& s) { s.trigger_velocity = 0; })},
        {"{\"trigger_velocity\": 64.0}", std::nullopt},
        {"{\"trigger_velocity\": \"64\"}", std::nullopt},
        {"{\"trigger_velocity\": 2147483648}", std::nullopt},
        {"{\"trigger_play\": \"post\"}", with([](auto& s) { s.trigger_play = TriggerPlay::Ricochet; })},
        {"{\"trigger_play\": \"pre\"}", with([](auto& s) { s.trigger_play = TriggerPlay::Ricochet; })},
        {"{\"trigger_play\": \"ricochet\"}", with([](auto& s) { s.trigger_play = TriggerPlay::Ricochet; })},
        {"{\"trigger_play\": \"Normal\"}", KEYS_DEFAULT},
        {"{\"trigger_play\": \"reverse\"}", KEYS_DEFAULT},
        {"{\"trigger_play\": \"\"}", KEYS_DEFAULT},
        {"{\"trigger_play\": 1}", std::nullopt},
        {"{\"preset_keys\": 0}", std::nullopt},
        {"{\"preset_keys\": false, \"preset_keys\": false}", std::nullopt},
        {"{\"shortcuts\": [1, {\"a\": null}], \"trigger_keys\": false}", with([](auto& s) { s.trigger_keys = false; })},
        {"{} \r\n\t", KEYS_DEFAULT},
        {"{} x", std::nullopt},
        {"true", std::nullopt},
        {"\"keys\"", std::nullopt},
        {"{\"preset_keys\": true", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = KeyboardSettings::from_json(row.text);
        if (row.want) {
            // Comparing the optional itself with the wanted value makes an unexpected parse error
            // fail this row with its text, without dereferencing an empty result.
            EXPECT_EQ(got, *row.want) << row.text;
        } else {
            EXPECT_FALSE(got) << row.text;
        }
    }
}

TEST(KeyboardSettingsFile, NestingIsBounded) {
    // 200 nested arrays must be refused, while 100 are accepted and skipped as the value of an
    // unknown key. The limit lies somewhere between the two, and this test does not fix it more
    // closely.
    const std::string deep = "{\"x\": " + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_FALSE(KeyboardSettings::from_json(deep));
    const std::string shallow = "{\"x\": " + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_EQ(KeyboardSettings::from_json(shallow), KEYS_DEFAULT);
}

// A settings folder of the test's own, and a cache reading from it.
class KeyboardSettingsCacheTest : public ::testing::Test {
protected:
    fs::path dir() const { return settings_.root() / "korvel"; }
    fs::path file() const { return dir() / "keys.json"; }
    void write(const std::string& text) const {
        fs::create_directories(dir());
        ASSERT_TRUE(nimbo::write_file(file(), text));
    }
    // The placeholder differs from anything to_json writes, so an unreadable file shows up as a
    // clear mismatch in the comparison.
    std::string read() const { return nimbo::read_file(file()).value_or("<none>"); }
    // Members are built in declaration order, so settings_ does not exist yet when this is
    // constructed. The callback uses it through dir() and must therefore not run before a test
    // calls the cache.
    KeyboardSettingsCache cache{[this] { return std::optional<fs::path>(dir()); }};

private:
    // The running test's name keeps the folders of different tests apart. The fixture is built
    // inside a running test, so current_test_info() is not null here.
    testing::TempSettingsDir settings_{std::string("keys-") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KeyboardSettingsCacheTest, SilentCasesGiveTheDefaults) {
    struct Row {
        const char* what;
        std::optional<std::string> file;  // none: no file
    };
    // The row without a file has to come first, because the later rows leave keys.json behind.
    for (const Row& row : {Row{"no file", std::nullopt}, Row{"empty", ""}, Row{"white space", " \n\t\n"}}) {
        // A cache reads its file once, so each row needs a new one to see its own text.
        KeyboardSettingsCache fresh{[this] { return std::optional<fs::path>(dir()); }};
        if (row.file) write(*row.file);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.load(), KEYS_DEFAULT) << row.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << row.what;
    }
    // Removes what the last row left, so a file found afterwards could only have been written by
    // load().
    fs::remove(file());
    cache.load();
    EXPECT_FALSE(fs::exists(file())) << "nothing is written until a setting changes";
}

TEST_F(KeyboardSettingsCacheTest, ABrokenFileIsReportedOnceAndItsDefaultsKept) {
    // The velocity 64.0 is a parse error, and it discards the whole text: preset_keys false is not
    // taken over either.
    write("{\"trigger_velocity\": 64.0, \"preset_keys\": false}");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cache.load(), KEYS_DEFAULT);
    // This text is valid and differs from the defaults, so a second read of the file would change
    // the result of the next load.
    write("{\"preset_keys\": false}");
    EXPECT_EQ(cache.load(), KEYS_DEFAULT) << "the file is read once per process";
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with(kKeysReadFailed)) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(KeyboardSettingsCacheTest, TextThatIsNotUtf8IsAReadFailure) {
    // The byte 0xff never occurs in UTF-8. The failure has to be reported, unlike an unknown but
    // readable word, which quietly becomes normal.
    write("{\"trigger_play\": \"\xff\"}");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cache.load(), KEYS_DEFAULT);
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(kKeysReadFailed));
}

TEST_F(KeyboardSettingsCacheTest, SettersWriteOnlyWhatChanges) {
    struct Step {
        const char* what;
        std::function<void(KeyboardSettingsCache&)> call;
        KeyboardSettings want;
        bool writes;
    };
    // The steps run in order on one cache, so each wanted value builds on the step before. A
    // toggle takes the value currently shown and sets its opposite: shown false asks for true,
    // which is already set, so nothing is written. Velocity 200 ends at 127, again no change,
    // while -9 ends at 0 and is written.
    const std::vector<Step> steps = {
        {"toggle preset keys shown false", [](auto& c) { c.toggle_preset_keys(false); }, KEYS_DEFAULT, false},
        {"velocity 200", [](auto& c) { c.set_trigger_velocity(200); }, KEYS_DEFAULT, false},
        {"velocity 126", [](auto& c) { c.set_trigger_velocity(126); }, KeyboardSettings{126, TriggerPlay::Normal, true, true},
         true},
        {"velocity -9", [](auto& c) { c.set_trigger_velocity(-9); }, KeyboardSettings{0, TriggerPlay::Normal, true, true}, true},
        {"toggle preset keys shown true", [](auto& c) { c.toggle_preset_keys(true); },
         KeyboardSettings{0, TriggerPlay::Normal, false, true}, true},
        {"toggle trigger keys shown true", [](auto& c) { c.toggle_trigger_keys(true); },
         KeyboardSettings{0, TriggerPlay::Normal, false, false}, true},
        {"reversed", [](auto& c) { c.set_trigger_play(TriggerPlay::Reversed); },
         KeyboardSettings{0, TriggerPlay::Reversed, false, false}, true},
        {"reversed again", [](auto& c) { c.set_trigger_play(TriggerPlay::Reversed); },
         KeyboardSettings{0, TriggerPlay::Reversed, false, false}, false},
    };
    for (const Step& step : steps) {
        // Removing the file before the call makes its existence afterwards tell whether this very
        // step wrote it. Removing a file that is not there is no error.
        fs::remove(file());
        step.call(cache);
        EXPECT_EQ(cache.load(), step.want) << step.what;
        EXPECT_EQ(fs::exists(file()), step.writes) << step.what;
        if (step.writes) {
            EXPECT_EQ(read(), step.want.to_json()) << step.what;
        }
    }
    EXPECT_EQ(KeyboardSettings::from_json(KeyboardSettings{126, TriggerPlay::Normal, true, true}.to_json())->trigger_velocity, 126);
}

TEST_F(KeyboardSettingsCacheTest, AFailedWriteIsReportedAndTheValueStillHolds) {
    write("not a folder");
    // The cache's folder is placed below keys.json, which is a regular file, so the folder cannot
    // be created and the save must fail.
    KeyboardSettingsCache blocked{[this] { return std::optional<fs::path>(file() / "korvel"); }};
    ::testing::internal::CaptureStderr();
    blocked.set_trigger_velocity(10);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The captured text must begin with the save message, so a read failure reported before it
    // would also fail the test.
    EXPECT_TRUE(err.starts_with(kKeysSaveFailed)) << err;
    // The value comes from memory, since no file could be written.
    EXPECT_EQ(blocked.load().trigger_velocity, 10);
}

TEST(KeyboardSettingsCacheNoFolder, SettersKeepTheValueWithoutWriting) {
    // An empty optional means that there is no settings folder. That is not an error: neither
    // loading nor setting may report anything.
    KeyboardSettingsCache cache{[] { return std::optional<fs::path>(); }};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cache.load(), KEYS_DEFAULT);
    cache.set_trigger_play(TriggerPlay::Ricochet);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cache.load().trigger_play, TriggerPlay::Ricochet);
}

TEST_F(KeyboardSettingsCacheTest, ReplacingTheFileKeepsNoTemporaryBeside) {
    // The file must already exist, so that the save has to replace one instead of creating the
    // first.
    write("{}");
    cache.toggle_trigger_keys(true);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename().string());
    // A leftover temporary file would appear as a second name in the listing.
    EXPECT_EQ(names, std::vector<std::string>{"keys.json"});
}

}  // namespace
}  // namespace korvel
