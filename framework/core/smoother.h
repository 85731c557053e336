// Per-parameter smoothing state. Nothing in the system advances a smoother yet: only the sample
// rate and a snap to a value change it, so each field is an atomic that any thread may touch.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace nimbo {

class Smoother {
public:
    enum class Style : std::uint8_t { None, Linear, Exponential, LogExponential };

    static constexpr double kDefaultSampleRate = 44100.0;

    // A smoother resting at value, with the coefficient for 44100 Hz.
    Smoother(Style style, double time_ms, double value);
    Smoother(const Smoother& other);
    Smoother& operator=(const Smoother& other);

    // The per-sample step factor of a style and time at a rate.
    static double coefficient_for(Style style, double time_ms, double sample_rate);

    // Stores the rate and its coefficient and stops any smoothing; the current value stays.
    // Any thread.
    void set_sample_rate(double sample_rate);
    // Jumps to value and stops any smoothing. Any thread.
    void reset(double value);

    Style style() const { return style_; }
    double time_ms() const { return time_ms_; }
    double current() const { return current_.load(std::memory_order_relaxed); }
    double coefficient() const { return coefficient_.load(std::memory_order_relaxed); }
    double sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
    std::uint64_t steps_left() const { return steps_left_.load(std::memory_order_relaxed); }
    // NaN while no smoothing is in progress.
    double target() const { return target_.load(std::memory_order_relaxed); }

private:
    static constexpr double kNoTarget = std::numeric_limits<double>::quiet_NaN();

    Style style_;
    double time_ms_;
    std::atomic<double> current_;
    std::atomic<double> coefficient_;
    std::atomic<double> sample_rate_{kDefaultSampleRate};
    std::atomic<std::uint64_t> steps_left_{0};
    std::atomic<double> target_{kNoTarget};
};

}  // namespace nimbo
