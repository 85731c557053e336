/*
 * Checks three Windows services: the application-data folder against sets of environment
 * variables, the paths of the running program and its module, and thread names.
 */
#include "framework/core/app_data.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/core/process_info.h"
#include "framework/core/testing_env.h"
#include "framework/core/thread_name.h"

namespace nimbo {
namespace {

using testing::ScopedEnv;

TEST(AppDataDir, IsAppDataAloneOnWindows) {
    struct Case {
        const char* label;
        const char* app_data;
        const char* xdg;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    // The fallback rows set the other variables and leave APPDATA out, so any use of them would
    // show as a path where none is expected. The last row gives the name as UTF-8 bytes, C3 BC for
    // one letter, and expects that letter intact.
    const Case cases[] = {
        {"APPDATA", "C:\\Users\\u\\AppData\\Roaming", "C:\\x", "C:\\h", "C:\\Users\\u\\AppData\\Roaming"},
        {"no XDG_CONFIG_HOME fallback", nullptr, "C:\\x", "C:\\h", std::nullopt},
        {"no HOME fallback", nullptr, nullptr, "C:\\h", std::nullopt},
        {"non-ASCII user name", "C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming", nullptr, nullptr,
         std::filesystem::path(u8"C:\\Users\\J\u00FCrgen\\AppData\\Roaming")},
    };
    for (const auto& c : cases) {
        ScopedEnv app_data("APPDATA", c.app_data);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(app_data_dir(), c.expected) << c.label;
    }
}

TEST(ProcessInfo, TheProgramAndItsModuleAreTheRunningExecutable) {
    const auto program = program_path();
    ASSERT_TRUE(program);
    EXPECT_TRUE(std::filesystem::exists(*program));
    EXPECT_EQ(program->extension(), ".exe");
    // Statically linked, this code lives in the executable itself.
    const auto module = own_module_path();
    ASSERT_TRUE(module);
    // Going through u8string makes the path read the bytes as UTF-8 instead of the system code
    // page.
    EXPECT_EQ(std::filesystem::path(std::u8string(module->begin(), module->end())), *program);
}

TEST(ThreadName, WindowsKeepsTheWholeName) {
    // The name has 23 characters, more than the 15 a Linux thread name can hold.
    EXPECT_EQ(system_thread_name("korvel-standalone-prefs"), "korvel-standalone-prefs");
    // Naming a thread never fails loudly, whether or not the system can describe threads.
    set_current_thread_name("korvel-standalone-prefs");
}

}  // namespace
}  // namespace nimbo
