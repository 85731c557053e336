/*
 * Keeps one process-wide atomic flag that starts false and can only be turned on.
 */
#include "framework/core/standalone_flag.h"

#include <atomic>

namespace nimbo {
namespace {
std::atomic<bool> standalone{false};
}

void set_standalone_flag() { standalone.store(true, std::memory_order_release); }

bool is_standalone() { return standalone.load(std::memory_order_acquire); }

}  // namespace nimbo
