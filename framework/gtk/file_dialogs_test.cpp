/*
 * Drives real GTK dialogs on an X display: a worker thread asks, the test thread runs the main
 * loop, and xdotool sends the keys a user would press. The fixture's ask() starts the worker,
 * dialog_shown() and type() operate the dialog, and result() keeps the loop running until the
 * answer arrives. The loop has to be pumped throughout, because the dialogs are shown and answered
 * from it. Tests that need no display use plain TEST cases.
 */
#include "framework/gtk/file_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/core/files.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/testing_gtk.h"

namespace nimbo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = std::optional<fs::path>;

TEST(FileDialogFilter, MatchesTheExtensionInAnyCase) {
    EXPECT_EQ(any_case_pattern("json"), "*.[jJ][sS][oO][nN]");
    EXPECT_EQ(any_case_pattern("wav"), "*.[wW][aA][vV]");
    EXPECT_EQ(any_case_pattern("mp3"), "*.[mM][pP]3");
}

TEST(FileDialogs, WithoutAWindowEveryRequestAnswersNone) {
    set_dialog_parent(nullptr);
    const FileDialogs dialogs = gtk_file_dialogs();
    // Starts with a value so that the comparison proves the call really returned none.
    Answer got = fs::path("unset");
    // Asked from another thread, so it is the missing window and not the main-thread check that
    // refuses.
    std::thread([&] { got = dialogs.open_file({"load kit", "korvel kit", "json", {}, {}}); }).join();
    EXPECT_EQ(got, std::nullopt);
}


// A plain window standing in for the standalone window, a 15 ms tick like its frames, and a worker
// thread asking for one dialog at a time.
class GtkFileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        // A skip returns from SetUp() with window_ still null, which is how TearDown() knows there
        // is nothing to undo.
        if (!std::getenv("DISPLAY") || !gtk_display_ready()) GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), "korvel dialog parent");
        gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
        gtk_widget_show_all(window_);
        // Counts turns of the main loop; the counter belongs to the fixture, so TearDown() removes
        // the source before the fixture goes.
        tick_ = g_timeout_add(15, +[](gpointer ticks) -> gboolean {
            ++*static_cast<std::atomic<int>*>(ticks);
            return G_SOURCE_CONTINUE;
        }, &ticks_);
        set_dialog_parent(window_);
    }
    void TearDown() override {
        if (!window_) return;
        // Must come before the join: a test that failed halfway may leave the worker blocked on an
        // open dialog, and this answers it.
        set_dialog_parent(nullptr);
        if (worker_.joinable()) worker_.join();
        g_source_remove(tick_);
        gtk_widget_destroy(window_);
        // The condition is never true, so this simply runs the loop for 100 ms to let GTK finish
        // the destruction.
        pump_until([] { return false; }, 100ms);
        fs::remove_all(dir_);
    }

    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
        return testing::pump_until(done, limit);
    }

    void ask(std::function<Answer(const FileDialogs&)> call) {
        worker_ = std::thread([this, call = std::move(call)] {
            const Answer got = call(gtk_file_dialogs());
            std::lock_guard lock(mutex_);
            // The worker's only shared writes, made under the mutex because the test thread polls
            // answered() meanwhile.
            answer_ = got;
            answered_ = true;
        });
    }
    bool answered() {
        std::lock_guard lock(mutex_);
        return answered_;
    }
    // Waits, with the loop running, until a dialog of that title is on the screen, and focuses it.
    bool dialog_shown(const std::string& title) { return testing::focus_window_titled(title); }
    // Types into the focused window while the loop runs.
    void type(const std::string& args) { testing::xdotool_while_pumping(args); }
    Answer result() {
        // Joining straight away would hang, since the worker waits for a dialog that only this
        // thread's loop can answer.
        EXPECT_TRUE(pump_until([this] { return answered(); }));
        if (worker_.joinable()) worker_.join();
        std::lock_guard lock(mutex_);
        return answer_;
    }

    fs::path dir_ = fs::temp_directory_path() / ("korvel-dialogs-" + std::to_string(::getpid()));
    GtkWidget* window_ = nullptr;
    guint tick_ = 0;
    std::atomic<int> ticks_{0};
    std::thread worker_;
    std::mutex mutex_;  // guards answer_ and answered_
    Answer answer_;
    bool answered_ = false;
};

TEST_F(GtkFileDialogs, ATypedPathAnswersTheWorkerWhileFramesGoOn) {
    ASSERT_TRUE(write_file(dir_ / "kit.json", "{}"));
    ask([](const FileDialogs& d) { return d.open_file({"load kit", "korvel kit", "json", {}, {}}); });
    ASSERT_TRUE(dialog_shown("load kit"));
    const int before = ticks_.load();
    // The location field first, so no key of the path goes to the file list.
    type("key ctrl+l");
    pump_until([] { return false; }, 300ms);
    type("type --delay 30 '" + (dir_ / "kit.json").string() + "'");
    pump_until([] { return false; }, 300ms);
    type("key Return");
    EXPECT_EQ(result(), dir_ / "kit.json");
    // The two pauses alone pump the loop for 600 ms, about 40 ticks at 15 ms, so more than 5
    // leaves ample room for a slow machine.
    EXPECT_GT(ticks_.load(), before + 5) << "the main loop kept running while the dialog was open";
}

TEST_F(GtkFileDialogs, EscapeAnswersNone) {
    ask([](const FileDialogs& d) { return d.open_file({"load kit", "korvel kit", "json", {}, {}}); });
    ASSERT_TRUE(dialog_shown("load kit"));
    type("key Escape");
    EXPECT_EQ(result(), std::nullopt);
}

TEST_F(GtkFileDialogs, ASavedNameWithoutExtensionGetsTheFilters) {
    ask([this](const FileDialogs& d) { return d.save_file({"save kit", "korvel kit", "json", dir_, "new-kit-zvk.json"}); });
    ASSERT_TRUE(dialog_shown("save kit"));
    // Selects the suggested name so that typing replaces it; "mykit" then has no extension, and
    // ".json" must come from the request.
    type("key ctrl+a");
    type("type --delay 30 mykit");
    pump_until([] { return false; }, 200ms);
    type("key Return");
    EXPECT_EQ(result(), dir_ / "mykit.json");
}

TEST_F(GtkFileDialogs, TheMainLoopsOwnThreadAndAClosingWindowGetNone) {
    // This thread called set_dialog_parent() in SetUp(), so it counts as the main loop's and is
    // refused without a dialog.
    EXPECT_EQ(gtk_file_dialogs().open_file({"load kit", "korvel kit", "json", {}, {}}), std::nullopt)
        << "answered at once instead of waiting on itself";
    ask([](const FileDialogs& d) { return d.pick_folder({"add custom folder", {}, {}, {}, {}}); });
    ASSERT_TRUE(dialog_shown("add custom folder"));
    // Closes the window's side while the folder dialog is still up; the worker must get none
    // without any key being pressed. TearDown() repeats the call, which then finds nothing to
    // answer.
    set_dialog_parent(nullptr);
    EXPECT_EQ(result(), std::nullopt);
}

}  // namespace
}  // namespace nimbo
