// The settings folder follows the Linux lookup of the application-data folder.
#include "core/settings_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/core/process_info.h"

namespace korvel {
namespace {

// Sets the three variables the lookup reads for one test and puts the old values back after it.
class SettingsDir : public ::testing::Test {
protected:
    // saved_ follows this order, so TearDown can pair names and values by index.
    static constexpr const char* kNames[] = {"APPDATA", "XDG_CONFIG_HOME", "HOME"};

    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The value is copied, since getenv's pointer may not outlast a later change. An unset
            // variable stays distinct from an empty one, because the lookup treats the two
            // differently for APPDATA.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i]);
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        nimbo::set_env_var(name, value);
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SettingsDir, FollowsTheEnvironment) {
    using Env = std::optional<std::string>;
    struct Row {
        const char* what;
        Env appdata, xdg, home;
        std::optional<std::filesystem::path> want;
    };
    // The rows go down the lookup order: an empty APPDATA still wins, while an empty
    // XDG_CONFIG_HOME or HOME counts as unset.
    const Row rows[] = {
        {"APPDATA wins", "/win/AppData/Roaming", "/xdg", "/home/u", "/win/AppData/Roaming/korvel"},
        {"an empty APPDATA is the relative folder", "", "/xdg", "/home/u", "korvel"},
        {"XDG_CONFIG_HOME without APPDATA", std::nullopt, "/xdg", "/home/u", "/xdg/korvel"},
        {"an empty XDG_CONFIG_HOME falls back to HOME", std::nullopt, "", "/home/u", "/home/u/.config/korvel"},
        {"HOME alone", std::nullopt, std::nullopt, "/home/u", "/home/u/.config/korvel"},
        {"nothing known", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"an empty HOME is not known", std::nullopt, std::nullopt, "", std::nullopt},
    };
    // Each row sets all three variables, so none inherits a value from the row before.
    for (const Row& r : rows) {
        set("APPDATA", r.appdata);
        set("XDG_CONFIG_HOME", r.xdg);
        set("HOME", r.home);
        EXPECT_EQ(settings_dir(), r.want) << r.what;
    }
}

TEST_F(SettingsDir, SeesAChangeOfTheEnvironmentAndCreatesNothing) {
    // The process id keeps test runs at the same time apart, and the test itself never creates
    // this folder, which the last check relies on.
    const auto root = std::filesystem::temp_directory_path() / ("korvel-settings-" + std::to_string(::getpid()));
    set("APPDATA", root.string());
    EXPECT_EQ(settings_dir(), root / "korvel");
    set("APPDATA", (root / "other").string());
    // A folder remembered from the first call would fail here.
    EXPECT_EQ(settings_dir(), root / "other" / "korvel");
    // Both answers lie under root, so its absence shows that neither lookup made a folder.
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace korvel
