// For tests: waiting for a file worker's message, which arrives from a thread of its own.
#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include "ui/folders/worker_inbox.h"

namespace korvel::testing {

// The oldest message, waiting up to `limit` for one to arrive.
inline std::optional<WorkerMsg> wait_for_message(WorkerInbox& inbox,
                                                 std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto message = inbox.try_pop()) return message;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace korvel::testing
