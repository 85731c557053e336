// Measures the time between frames of an editor window, capped so that a stall does not make
// animations jump.
#pragma once

#include <chrono>
#include <optional>

namespace nimbo {

class FrameTimer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kMaxStep{100};

    explicit FrameTimer(bool running = true) : running_(running) {}

    // Nothing while stopped; else the time since the previous tick (0 on the first), at most
    // 100 ms. Window thread.
    std::optional<Clock::duration> tick() { return tick_at(Clock::now()); }
    // The same at a given instant.
    std::optional<Clock::duration> tick_at(Clock::time_point now);

    void set_running(bool running) { running_ = running; }
    bool running() const { return running_; }

private:
    bool running_;
    std::optional<Clock::time_point> previous_;
};

inline std::optional<FrameTimer::Clock::duration> FrameTimer::tick_at(Clock::time_point now) {
    if (!running_) return std::nullopt;
    const std::optional<Clock::time_point> previous = previous_;
    previous_ = now;
    if (!previous) return Clock::duration::zero();
    const Clock::duration step = now - *previous;
    return step < kMaxStep ? step : Clock::duration(kMaxStep);
}

}  // namespace nimbo
