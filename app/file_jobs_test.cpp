// The editor's file jobs with the GTK dialogs of the program: a worker's dialog over the window,
// answered with real keys while the main loop keeps ticking.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "core/patch.h"
#include "framework/core/files.h"
#include "framework/gtk/file_dialogs.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/testing_gtk.h"
#include "ui/folders/file_workers.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nimbo::testing::pump_until;

// The fixture gives each test a shown GTK window as dialog parent, a scratch folder and an inbox.
// Waits go through pump_until instead of blocking, so the main loop can serve the dialog and the
// tick timer meanwhile.
class FileJobsOnGtk : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        // A skip here returns before window_ is set, and gtest still runs TearDown, which takes
        // the null window_ as the sign that nothing needs undoing.
        if (!std::getenv("DISPLAY") || !nimbo::gtk_display_ready()) GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
        gtk_widget_show_all(window_);
        // The timer holds a raw pointer to ticks_, so it has to be removed before the fixture is
        // destroyed.
        tick_ = g_timeout_add(15, +[](gpointer ticks) -> gboolean {
            ++*static_cast<std::atomic<int>*>(ticks);
            return G_SOURCE_CONTINUE;
        }, &ticks_);
        nimbo::set_dialog_parent(window_);
        set_file_dialogs(nimbo::gtk_file_dialogs());
    }
    void TearDown() override {
        if (!window_) return;
        nimbo::set_dialog_parent(nullptr);
        // Gives a dialog that is still open time to end before its functions are replaced and its
        // parent window is destroyed.
        pump_until([] { return !FILE_DIALOG_BUSY.load(); });
        set_file_dialogs({});
        g_source_remove(tick_);
        gtk_widget_destroy(window_);
        // The condition is never true, so this pumps for the full 100 ms and lets GTK handle the
        // events left by the destroy.
        pump_until([] { return false; }, 100ms);
        fs::remove_all(dir_);
    }
    bool focus_dialog(const std::string& title) { return nimbo::testing::focus_window_titled(title); }
    void keys(const std::string& args) { nimbo::testing::xdotool_while_pumping(args); }
    std::optional<WorkerMsg> message() {
        std::optional<WorkerMsg> got;
        // The condition keeps what it pops in got, so the message that ends the wait is also the
        // one returned; after 10 s without one the result is empty.
        pump_until([&] { return (got = inbox_->try_pop()).has_value(); }, 10000ms);
        return got;
    }

    fs::path dir_ = fs::temp_directory_path() / ("korvel-file-jobs-" + std::to_string(::getpid()));
    GtkWidget* window_ = nullptr;
    guint tick_ = 0;
    std::atomic<int> ticks_{0};
    InboxRef inbox_ = std::make_shared<WorkerInbox>();
};

TEST_F(FileJobsOnGtk, ALoadKitDialogAnswersWithTheTypedKitOrNothing) {
    Patch kit = Patch::default_kit();
    kit.clock_bpm = 141;
    ASSERT_TRUE(nimbo::write_file(dir_ / "typed-zvk.json", Patch::to_json(kit)));

    spawn_load_kit(inbox_);
    ASSERT_TRUE(focus_dialog("load kit"));
    const int before = ticks_.load();
    // The location field first, so no key of the path goes to the file list.
    keys("key ctrl+l");
    pump_until([] { return false; }, 300ms);
    keys("type --delay 30 '" + (dir_ / "typed-zvk.json").string() + "'");
    pump_until([] { return false; }, 300ms);
    keys("key Return");
    auto loaded = message();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::KitLoaded>(loaded->kind));
    EXPECT_EQ(std::get<WorkerMsg::KitLoaded>(loaded->kind).kit.clock_bpm, 141);
    // The two 300 ms pauses alone leave room for about 40 ticks of 15 ms, so needing more than 5
    // tolerates a slow machine but still catches a blocked loop.
    EXPECT_GT(ticks_.load(), before + 5) << "frames kept running while the dialog was open";

    // The answer can be in the inbox before the busy flag drops, so wait for the flag before
    // asking for a second dialog.
    ASSERT_TRUE(pump_until([] { return !FILE_DIALOG_BUSY.load(); }));
    spawn_load_kit(inbox_);
    ASSERT_TRUE(focus_dialog("load kit"));
    keys("key Escape");
    // Cancelling also posts a message, so an empty result here means a timeout, not a cancel.
    auto cancelled = message();
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::Nothing>(cancelled->kind));
}

}  // namespace
}  // namespace korvel
