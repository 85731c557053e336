// The 256 meter slots a plug-in shares with its host: the plug-in stores levels, the editor reads
// them by meter id.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace nimbo {

class MeterSlots {
public:
    static constexpr std::uint32_t kFirstId = 0x1000000;
    static constexpr std::uint32_t kCount = 256;

    MeterSlots() = default;

    // The slot's value; 0 for ids outside the slots. Any thread.
    double get(std::uint32_t id) const {
        const std::uint32_t n = id - kFirstId;
        return n < kCount ? slots_[n].load(std::memory_order_relaxed) : 0.0;
    }
    // Stores a value as 32 bits; ids outside the slots are ignored. Any thread (audio thread).
    void set(std::uint32_t id, double value) {
        const std::uint32_t n = id - kFirstId;
        if (n < kCount) slots_[n].store(static_cast<float>(value), std::memory_order_relaxed);
    }

private:
    std::array<std::atomic<float>, kCount> slots_{};
};

}  // namespace nimbo
