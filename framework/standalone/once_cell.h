// A process-wide slot filled once and never emptied. What it holds is never destroyed, so worker
// threads that still read it while the process exits never see it torn down.
#pragma once

#include <atomic>
#include <utility>

namespace nimbo {

template <typename T>
class OnceCell {
public:
    constexpr OnceCell() = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // Stores the value when the cell is empty and gives true; otherwise releases the value given
    // and leaves the first one in place. Any thread.
    bool set(T value) {
        T* fresh = new T(std::move(value));
        T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
        delete fresh;
        return false;
    }

    // The stored value, or null before `set`. Any thread.
    const T* get() const { return value_.load(std::memory_order_acquire); }

private:
    // Deliberately never deleted; a plain pointer needs no destructor at exit.
    std::atomic<T*> value_{nullptr};
};

}  // namespace nimbo
