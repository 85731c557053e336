// A test guard for real-time code: while armed on a thread, every heap allocation or release and
// every lock attempt that has to wait on that thread is counted (or ends the program at once).
// Linked into test programs only (never into a library): it replaces the allocator and lock
// entry points with counting ones, which pass straight through while no guard is armed.
#pragma once

#include <cstddef>

namespace nimbo {

// Arms the guard on the constructing thread until it is destroyed; guards nest, each counting
// what happens during its own lifetime. Any thread, but a guard stays on its thread.
class RtGuard {
public:
    enum class Mode { Count, Abort };

    explicit RtGuard(Mode mode = Mode::Count);
    ~RtGuard();
    RtGuard(const RtGuard&) = delete;
    RtGuard& operator=(const RtGuard&) = delete;

    // Calls of malloc, calloc, realloc, the aligned allocators and operator new, and their frees.
    std::size_t allocations() const;
    std::size_t frees() const;
    // Mutex and read-write lock acquisitions that found the lock taken and had to wait.
    std::size_t lock_waits() const;

private:
    std::size_t allocations_at_start_;
    std::size_t frees_at_start_;
    std::size_t waits_at_start_;
    bool previous_abort_;
};

}  // namespace nimbo
