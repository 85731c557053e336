/*
 * Checks the 15-byte cut of thread names, first on the returned string alone, then on the name the
 * system reports for a live thread.
 */
#include "framework/core/thread_name.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace nimbo {
namespace {

TEST(ThreadName, CutsToWhatTheSystemKeepsAtACharacterBoundary) {
    struct Row {
        const char* name;
        const char* want;
    };
    const Row rows[] = {
        {"korvel-standalone-prefs", "korvel-standalo"},
        {"nimbo-standalone-output", "nimbo-standalon"},
        {"nimbo-task-pool", "nimbo-task-pool"},  // exactly 15 bytes
        {"short", "short"},
        {"", ""},
        // 14 ASCII bytes, then a two-byte character that would end past the limit.
        {"abcdefghijklmn\xc3\xa9", "abcdefghijklmn"},
    };
    for (const Row& row : rows) EXPECT_EQ(system_thread_name(row.name), row.want) << row.name;
}

TEST(ThreadName, NamesTheCallingThread) {
    std::string seen;
    // A separate thread takes the name, so the test runner's own stays as it was; join() finishes
    // the write to seen before it is read.
    std::thread([&] {
        set_current_thread_name("korvel-standalone-prefs");
        char buf[32] = {};
        // Read through pthread directly, so the check does not depend on current_thread_name().
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        seen = buf;
    }).join();
    EXPECT_EQ(seen, "korvel-standalo");
}

}  // namespace
}  // namespace nimbo
