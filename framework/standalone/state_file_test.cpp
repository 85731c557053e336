/*
 * Checks restoring a saved state at two levels. The first test hands bytes straight to
 * apply_state_blob and compares the result and the recorded calls on the parameter bank. The
 * fixture tests go through load_state_file with real paths and compare the exact line it logs.
 * Inputs that cannot be used must leave the plug-in without a single recorded call.
 */
#include "framework/standalone/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "framework/standalone/preset_file.h"
#include "framework/standalone/run.h"
#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_state_plugin.h"
#include "framework/testing/fifo.h"

namespace nimbo {
namespace {
namespace fs = std::filesystem;
using testing::LineSink;
using testing::StatePlugin;

// The id is derived from the text the test plug-in's descriptor carries, as apply_state_blob does,
// so blobs made with it count as its own.
constexpr std::uint64_t kTesterId = plugin_id(StatePlugin::kIdText);

// The defaults give a blob the test plug-in accepts; a test changes one argument to make the case
// it needs. The ids are out of order on purpose of the comparison: the restore call must list them
// as 1, 99, 7, just as stored.
std::string blob(std::string_view plugin_state, std::string_view extra = "x", std::uint64_t id = kTesterId) {
    const StateValue values[] = {{1, 40.0}, {99, 5.0}, {7, 60.0}};
    return StateBlob::encode(id, values, plugin_state, extra);
}

// Wraps a blob in preset metadata, which apply_state_blob strips again before decoding.
std::string in_preset_file(std::string_view state) {
    PresetMeta meta;
    meta.uuid = "u";
    meta.name = "Kick";
    return PresetFile::encode(meta, state);
}

TEST(StateFile, AppliesABlobOrAPresetFileAndTellsWhatHappened) {
    // The order matters as much as the content: values first, then the extra state, then the
    // plug-in state. The rejected list has the same first two calls because nothing is rolled back
    // when load_state fails.
    const std::vector<std::string> applied_calls = {"restore 1=40 99=5 7=60", "extra x", "state {}"};
    const std::vector<std::string> rejected_calls = {"restore 1=40 99=5 7=60", "extra x", "state bad"};
    struct Case {
        const char* name;
        std::string bytes;
        StateApplied result;
        std::vector<std::string> calls;
    };
    // An empty plug-in state ends after "extra x", with no call to load_state. The cases for
    // another id, for bytes cut at 30 and for "hello" expect an empty call list, since decoding
    // fails before the bank is touched.
    const Case cases[] = {
        {"bare blob", blob("{}"), {}, applied_calls},
        {"preset file holding the same blob", in_preset_file(blob("{}")), {}, applied_calls},
        {"empty plug-in state is not loaded", blob(""), {}, {"restore 1=40 99=5 7=60", "extra x"}},
        {"rejected state keeps the values", blob("bad"), {StateApplied::Kind::Rejected, "not a state of mine"},
         rejected_calls},
        {"another plug-in's blob", blob("{}", "x", plugin_id("bklm.other")), {StateApplied::Kind::NotOurs, ""}, {}},
        {"preset file of another plug-in", in_preset_file(blob("{}", "x", plugin_id("bklm.other"))),
         {StateApplied::Kind::NotOurs, ""}, {}},
        {"truncated blob", blob("{}").substr(0, 30), {StateApplied::Kind::NotOurs, ""}, {}},
        {"not a state at all", "hello", {StateApplied::Kind::NotOurs, ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plug-in for each case keeps calls and values of the previous one out of the
        // comparison.
        StatePlugin plugin;
        EXPECT_EQ(apply_state_blob(plugin, c.bytes), c.result);
        EXPECT_EQ(plugin.bank->calls, c.calls);
        if (c.result.kind != StateApplied::Kind::NotOurs) {
            EXPECT_EQ(plugin.bank->get_plain(1), 40.0);
            EXPECT_EQ(plugin.bank->get_plain(7), 60.0);
        } else {
            // restore_values did not run, so the parameter still has its starting value.
            EXPECT_EQ(plugin.bank->get_plain(1), 0.0);
        }
    }
}

// Gives each test its own folder and puts the process-wide verbose flag back afterwards.
class StateFileLines : public ::testing::Test {
protected:
    // The process id and the test name keep tests that run at the same time in separate folders.
    // Removing the folder first clears what an earlier run with the same name may have left.
    StateFileLines()
        : root_(fs::temp_directory_path() / ("korvel-state-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~StateFileLines() override {
        set_verbose(false);
        fs::remove_all(root_);
    }

    // What loading a file of these bytes prints; no bytes: no file at all.
    std::string printed(const std::optional<std::string>& bytes, bool verbose) {
        // The same file name is used by each call, so a case without bytes must delete what the
        // previous call wrote.
        const fs::path file = root_ / "kit.state";
        if (bytes) EXPECT_TRUE(write_file(file, *bytes));
        else fs::remove(file);
        // Verbose is a process-wide flag, so it is on only around this one load.
        set_verbose(verbose);
        StatePlugin plugin;
        LineSink sink;
        load_state_file(plugin, file, sink.log());
        set_verbose(false);
        return sink.text();
    }
    std::string path() const { return (root_ / "kit.state").string(); }

    fs::path root_;
};

// A success prints only when verbose; the failures here print either way. The missing file is
// loaded with verbose on and still gives a single line.
TEST_F(StateFileLines, ReportsEachOutcomeOnOneLine) {
    EXPECT_EQ(printed(blob("{}"), false), "");
    EXPECT_EQ(printed(blob("{}"), true), "loaded state from " + path() + "\n");
    EXPECT_EQ(printed(blob("{}", "x", plugin_id("bklm.other")), false),
              path() + " doesn't look like a state file for Tester (wrong magic / version / plugin ID)\n");
    EXPECT_EQ(printed(blob("bad"), false),
              path() + " parsed but Tester's load_state rejected the extra bytes: not a state of mine\n");
    EXPECT_EQ(printed(std::nullopt, true), "failed to read state " + path() + ": No such file or directory\n");
}

// The folder is caught before read_file is called, so the reason is the system's text for EISDIR.
TEST_F(StateFileLines, AFolderIsAnUnreadableState) {
    StatePlugin plugin;
    LineSink sink;
    load_state_file(plugin, root_, sink.log());
    EXPECT_EQ(sink.text(), "failed to read state " + root_.string() + ": Is a directory\n");
    EXPECT_TRUE(plugin.bank->calls.empty());
}

// Files that never end or are far too large are turned down before anything is read: a FIFO
// without a writer would block the start for ever, /dev/zero and a huge sparse file would fill
// memory.
TEST_F(StateFileLines, FilesThatAreNotSmallRegularFilesAreRefusedAtOnce) {
    const fs::path fifo = root_ / "kit.fifo";
    const bool has_fifo = nimbo::testing::make_fifo(fifo);
    const fs::path sparse = root_ / "kit.sparse";
    ASSERT_TRUE(write_file(sparse, ""));
    // Sets the length to 2 * 2^30 = 2147483648 bytes without writing them, so the size check is
    // met without a large write.
    fs::resize_file(sparse, std::uintmax_t{2} << 30);
    struct Case {
        const char* name;
        fs::path path;
        std::string reason;
    };
    const Case cases[] = {
        {"FIFO", fifo, "not a regular file"},
        {"character device", "/dev/zero", "not a regular file"},
        {"2 GB sparse file", sparse, "file too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows has neither named pipes nor devices in its file system.
        if ((c.path == fifo && !has_fifo) || (c.path == "/dev/zero" && !fs::exists(c.path))) continue;
        StatePlugin plugin;
        LineSink sink;
        load_state_file(plugin, c.path, sink.log());
        // The reason must follow the path directly, without the path being named a second time.
        EXPECT_EQ(sink.text(), "failed to read state " + c.path.string() + ": " + c.reason + "\n");
        EXPECT_TRUE(plugin.bank->calls.empty());
    }
}

}  // namespace
}  // namespace nimbo
