// Where the audio thread leaves shared objects it lets go of (a replaced kit library, the samples
// of a kit a program change replaced), so that when it held the last reference the memory is
// released on another thread. The list is preallocated; the audio thread only tries its lock.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>

namespace korvel {

class RetireList {
public:
    // Enough for a replaced library and the 24 samples of a few program changes per editor frame.
    static constexpr std::size_t kCapacity = 256;

    // Takes over each non-null reference of `items` while there is room and the lock is free; the
    // references it could not take stay in `items`, for the caller to drop where it is. Audio
    // thread (never waits, never allocates).
    void retire(std::span<std::shared_ptr<const void>> items);
    void retire(std::shared_ptr<const void>& item) { retire(std::span(&item, 1)); }
    // Releases everything handed over so far. Any thread but the audio thread (waits for the lock;
    // releases outside it).
    void empty_out();
    // How many references wait to be released. Any thread but the audio thread.
    std::size_t size();

private:
    // Guards items_ and count_. The audio thread only tries it.
    std::mutex lock_;
    std::array<std::shared_ptr<const void>, kCapacity> items_{};
    std::size_t count_ = 0;
};

// The process-wide list, emptied by each kit library build, each editor frame and the plug-in's
// main-thread calls. Any thread.
RetireList& retired();

}  // namespace korvel
