// For the GTK tests: running the main loop until something holds, and sending real X input with
// xdotool.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace nimbo::testing {

// Runs pending GTK events until `done` holds or the limit passes; gives `done` at the end.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        if (done()) return true;
        g_usleep(5000);
    }
    return done();
}

inline bool xdotool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs xdotool with the main loop running meanwhile, so a dialog of this process can take the
// input it sends.
inline void xdotool_while_pumping(const std::string& args) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
        xdotool(args);
        done = true;
    });
    pump_until([&] { return done.load(); });
    sender.join();
}

// Waits, with the loop running, until a window of exactly that title shows, and gives it the
// input focus (there is no window manager to do so).
inline bool focus_window_titled(const std::string& title) {
    const std::string search = "search --onlyvisible --name '^" + title + "$'";
    if (!pump_until([&] { return xdotool(search); }, std::chrono::milliseconds(10000))) return false;
    pump_until([] { return false; }, std::chrono::milliseconds(300));
    // Not "--sync": it waits for ever when the focus does not move as it expects.
    if (!xdotool(search + " windowfocus")) return false;
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    return true;
}

}  // namespace nimbo::testing
