// For the GTK tests: running the main loop until something holds, and sending real X input with
// xdotool.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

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

}  // namespace nimbo::testing
