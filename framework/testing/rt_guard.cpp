#include "framework/testing/rt_guard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Sanitizer runtimes own malloc and the lock functions' interceptors; under them the guard
// listens through the runtime's allocation hooks instead of replacing malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NIMBO_RT_GUARD_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NIMBO_RT_GUARD_HOOKS 1
#endif
#endif

namespace nimbo {

namespace {

// Per thread, so a guard never counts what other threads do. Plain thread-locals of the
// executable: reading them never allocates.
constinit thread_local int armed_depth = 0;
constinit thread_local bool abort_on_use = false;
constinit thread_local std::size_t allocation_count = 0;
constinit thread_local std::size_t free_count = 0;
constinit thread_local std::size_t wait_count = 0;
// Set while the guard's own bookkeeping runs, so that a report cannot count itself.
constinit thread_local bool inside = false;

[[noreturn]] void die(const char* what) {
    inside = true;
    std::fprintf(stderr, "real-time guard: %s on a guarded thread\n", what);
    std::abort();
}

void note_allocation() {
    if (armed_depth == 0 || inside) return;
    ++allocation_count;
    if (abort_on_use) die("heap allocation");
}

void note_free() {
    if (armed_depth == 0 || inside) return;
    ++free_count;
    if (abort_on_use) die("heap release");
}

void note_wait() {
    if (armed_depth == 0 || inside) return;
    ++wait_count;
    if (abort_on_use) die("waiting lock");
}

#ifdef NIMBO_RT_GUARD_HOOKS
void malloc_hook(const volatile void*, std::size_t) { note_allocation(); }
void free_hook(const volatile void*) { note_free(); }
#endif

}  // namespace

RtGuard::RtGuard(Mode mode)
    : allocations_at_start_(allocation_count),
      frees_at_start_(free_count),
      waits_at_start_(wait_count),
      previous_abort_(abort_on_use) {
    abort_on_use = abort_on_use || mode == Mode::Abort;
    ++armed_depth;
}

RtGuard::~RtGuard() {
    --armed_depth;
    abort_on_use = previous_abort_;
}

std::size_t RtGuard::allocations() const { return allocation_count - allocations_at_start_; }
std::size_t RtGuard::frees() const { return free_count - frees_at_start_; }
std::size_t RtGuard::lock_waits() const { return wait_count - waits_at_start_; }

}  // namespace nimbo

#ifdef NIMBO_RT_GUARD_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(nimbo::malloc_hook, nimbo::free_hook);
}  // namespace
#else
// Without a sanitizer the C library's allocator is wrapped; operator new and the standard
// library's containers come through these too.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    nimbo::note_allocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    nimbo::note_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    nimbo::note_allocation();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    nimbo::note_allocation();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    nimbo::note_allocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    nimbo::note_allocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    if (p != nullptr) nimbo::note_free();
    __libc_free(p);
}
}  // extern "C"
#endif

// Lock attempts: the non-waiting form is tried first, and only a lock found taken counts before
// the real, waiting call. The real functions are looked up on first use, which may come before
// this unit's static initialisers have run.
namespace {

template <typename F>
F next_symbol(std::atomic<F>& cell, const char* name) {
    F f = cell.load(std::memory_order_relaxed);
    if (f == nullptr) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cell.store(f, std::memory_order_relaxed);
    }
    return f;
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
constinit std::atomic<MutexFn> real_mutex_lock{nullptr};
constinit std::atomic<RwFn> real_rdlock{nullptr};
constinit std::atomic<RwFn> real_wrlock{nullptr};

bool guarded() { return nimbo::armed_depth > 0 && !nimbo::inside; }

}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (guarded()) {
        if (pthread_mutex_trylock(mutex) == 0) return 0;
        nimbo::note_wait();
    }
    return next_symbol(real_mutex_lock, "pthread_mutex_lock")(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    if (guarded()) {
        if (pthread_rwlock_tryrdlock(lock) == 0) return 0;
        nimbo::note_wait();
    }
    return next_symbol(real_rdlock, "pthread_rwlock_rdlock")(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    if (guarded()) {
        if (pthread_rwlock_trywrlock(lock) == 0) return 0;
        nimbo::note_wait();
    }
    return next_symbol(real_wrlock, "pthread_rwlock_wrlock")(lock);
}
}  // extern "C"
