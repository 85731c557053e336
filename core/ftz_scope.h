// Flush-to-zero and denormals-are-zero for the length of a scope, the mode the host's block
// driver runs processing in; tests and benchmarks of DSP code set it the same way.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace korvel {

// Any thread; affects only the calling thread's floating-point control word.
class FtzScope {
public:
    FtzScope() {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
    }
    ~FtzScope() {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved_);
#endif
    }
    FtzScope(const FtzScope&) = delete;
    FtzScope& operator=(const FtzScope&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_ = 0;
};

}  // namespace korvel
