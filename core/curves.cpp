/*
 * Builds the two exponential lookup tables and reads the process clock. Each table, like the
 * clock's epoch, is a function-local static that the first call sets up and later calls only read.
 */
#include "core/curves.h"

#include <chrono>
#include <cmath>

namespace korvel {

namespace {

// Computed in single precision throughout, so the entries are the same on every machine.
std::array<float, 128> make_curve(float factor, float base) {
    std::array<float, 128> table{};
    // i / 127 runs from exactly 0 to exactly 1, so the ends are factor and factor * base: 0.05 and
    // 50 for the rates.
    for (int i = 0; i < 128; ++i) table[i] = factor * std::pow(base, static_cast<float>(i) / 127.0f);
    return table;
}

}  // namespace

const std::array<float, 128>& rate_table() {
    static const std::array<float, 128> table = make_curve(0.05f, 1000.0f);
    return table;
}

const std::array<float, 128>& env_time_table() {
    static const std::array<float, 128> table = make_curve(0.001f, 8000.0f);
    return table;
}

std::uint32_t monitor_clock_ms() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point epoch = Clock::now();
    const auto since = Clock::now() - epoch;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    // The cast to 32 bits wraps the count after about 49.7 days.
    const auto m = static_cast<std::uint32_t>(static_cast<std::uint64_t>(secs.count()) * 1000u +
                                              static_cast<std::uint64_t>(nanos.count()) / 1000000u);
    // The first call and each wrap can give 0, which becomes 1.
    return m == 0 ? 1 : m;
}

}  // namespace korvel
