// The real-time guard on Windows, where a statically linked C library's allocator and lock
// functions cannot be replaced: it counts the C++ allocation and release operators only, and
// sees no lock waits.
#include "framework/testing/rt_guard.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace nimbo {

namespace {

// Number of guards alive on this thread; at zero the operators count nothing.
constinit thread_local int armed_depth = 0;
constinit thread_local bool abort_on_use = false;
// These totals only grow. Each guard remembers where they stood at its start and reports the
// difference, which is what lets guards nest.
constinit thread_local std::size_t allocation_count = 0;
constinit thread_local std::size_t free_count = 0;

// Writes through the C library, whose own malloc calls are not counted here.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "real-time guard: %s on a guarded thread\n", what);
    std::abort();
}

void note_allocation() {
    if (armed_depth == 0) return;
    ++allocation_count;
    if (abort_on_use) die("heap allocation");
}

void note_free() {
    if (armed_depth == 0) return;
    ++free_count;
    if (abort_on_use) die("heap release");
}

// Counts before allocating, so a failed request counts too. Operator new must return a usable
// pointer even for size zero, while malloc(0) may return null, hence the one byte.
void* allocate(std::size_t size) {
    note_allocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Blocks from _aligned_malloc must go back through _aligned_free, so this pairs with
// release_aligned and never with release.
void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    note_allocation();
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = _aligned_malloc(size == 0 ? align : size, align)) return p;
    throw std::bad_alloc();
}

// Deleting null releases nothing and is not counted.
void release(void* p) {
    if (p == nullptr) return;
    note_free();
    std::free(p);
}

void release_aligned(void* p) {
    if (p == nullptr) return;
    note_free();
    _aligned_free(p);
}

}  // namespace

RtGuard::RtGuard(Mode mode)
    : allocations_at_start_(allocation_count),
      frees_at_start_(free_count),
      waits_at_start_(0),
      previous_abort_(abort_on_use) {
    // Abort mode is inherited: a counting guard inside an aborting one still ends the program.
    abort_on_use = abort_on_use || mode == Mode::Abort;
    ++armed_depth;
}

RtGuard::~RtGuard() {
    --armed_depth;
    // Restores what the enclosing guard had set, which relies on guards ending in the reverse
    // order of their creation.
    abort_on_use = previous_abort_;
}

std::size_t RtGuard::allocations() const { return allocation_count - allocations_at_start_; }
std::size_t RtGuard::frees() const { return free_count - frees_at_start_; }
std::size_t RtGuard::lock_waits() const { return 0; }

}  // namespace nimbo

void* operator new(std::size_t size) { return nimbo::allocate(size); }
void* operator new[](std::size_t size) { return nimbo::allocate(size); }
// Goes through the throwing path, so the request is counted once, and turns the failure into null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return nimbo::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return nimbo::allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return nimbo::allocate_aligned(size, alignment); }
void operator delete(void* p) noexcept { nimbo::release(p); }
void operator delete[](void* p) noexcept { nimbo::release(p); }
// The size passed by the compiler is not needed, since free finds it itself.
void operator delete(void* p, std::size_t) noexcept { nimbo::release(p); }
void operator delete[](void* p, std::size_t) noexcept { nimbo::release(p); }
// The alignment argument selects these overloads, matching the aligned operator new above.
void operator delete(void* p, std::align_val_t) noexcept { nimbo::release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { nimbo::release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { nimbo::release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { nimbo::release_aligned(p); }
