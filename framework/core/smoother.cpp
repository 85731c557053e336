/*
 * Holds a smoother's settings and state, and derives its step factor from style, time and sample
 * rate. A rate change recomputes the factor, and both a rate change and a reset mark the target as
 * absent with NaN. The atomics are accessed relaxed, so they give no ordering between fields.
 */
#include "framework/core/smoother.h"

#include <cmath>

namespace nimbo {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

Smoother::Smoother(Style style, double time_ms, double value)
    : style_(style),
      time_ms_(time_ms),
      current_(value),
      coefficient_(coefficient_for(style, time_ms, kDefaultSampleRate)) {}

// Atomics cannot be copied, so each value is loaded separately; the copy is not one snapshot if
// another thread writes meanwhile.
Smoother::Smoother(const Smoother& other)
    : style_(other.style_),
      time_ms_(other.time_ms_),
      current_(other.current()),
      coefficient_(other.coefficient()),
      sample_rate_(other.sample_rate()),
      steps_left_(other.steps_left()),
      target_(other.target()) {}

Smoother& Smoother::operator=(const Smoother& other) {
    style_ = other.style_;
    time_ms_ = other.time_ms_;
    current_.store(other.current(), kRelaxed);
    coefficient_.store(other.coefficient(), kRelaxed);
    sample_rate_.store(other.sample_rate(), kRelaxed);
    steps_left_.store(other.steps_left(), kRelaxed);
    target_.store(other.target(), kRelaxed);
    return *this;
}

double Smoother::coefficient_for(Style style, double time_ms, double sample_rate) {
    const double samples = time_ms / 1000.0 * sample_rate;
    switch (style) {
        case Style::None:
            return 1.0;
        case Style::Linear:
            // 10 ms at 44100 Hz is 441 samples, giving 1/441. One sample or less gives 1, a full
            // step.
            return samples > 1.0 ? 1.0 / samples : 1.0;
        case Style::Exponential:
        case Style::LogExponential:
            return samples > 0.0 ? 1.0 - std::exp(-1.0 / samples) : 1.0;
    }
    return 1.0;
}

void Smoother::set_sample_rate(double sample_rate) {
    sample_rate_.store(sample_rate, kRelaxed);
    coefficient_.store(coefficient_for(style_, time_ms_, sample_rate), kRelaxed);
    target_.store(kNoTarget, kRelaxed);
}

void Smoother::reset(double value) {
    current_.store(value, kRelaxed);
    target_.store(kNoTarget, kRelaxed);
}

}  // namespace nimbo
