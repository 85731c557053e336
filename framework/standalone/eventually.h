// For tests of worker threads: waiting, with a limit, for something another thread brings about.
#pragma once

#include <chrono>
#include <thread>

namespace nimbo {

// Whether the condition held before the limit ran out; checks it every few milliseconds.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace nimbo
