// Runs audio processing with denormal numbers flushed to zero (both on results and on inputs):
// decaying filters and envelopes otherwise crawl through denormals at a hundred times the cost.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define NIMBO_HAS_MXCSR 1
#endif

namespace nimbo {

// Sets flush-to-zero and denormals-are-zero for its lifetime and restores the previous control
// word when it ends, also when processing unwinds. Audio thread.
class ScopedFlushToZero {
public:
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of the SSE control register.
    static constexpr std::uint32_t kFlushBits = 0x8040;

    ScopedFlushToZero() : saved_(control_word()) { set_control_word(saved_ | kFlushBits); }
    ~ScopedFlushToZero() { set_control_word(saved_); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

    // The processor's floating-point control word; 0 where there is none to set.
    static std::uint32_t control_word() {
#ifdef NIMBO_HAS_MXCSR
        return _mm_getcsr();
#else
        return 0;
#endif
    }

private:
    static void set_control_word([[maybe_unused]] std::uint32_t word) {
#ifdef NIMBO_HAS_MXCSR
        _mm_setcsr(word);
#endif
    }

    std::uint32_t saved_;
};

}  // namespace nimbo
