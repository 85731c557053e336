/*
 * Passes messages between threads through a queue under one mutex; messages are moved in and out,
 * and try_pop returns at once instead of waiting.
 */
#include "ui/folders/worker_inbox.h"

#include <utility>

namespace korvel {

std::atomic<bool> FILE_DIALOG_BUSY{false};

void WorkerInbox::push(WorkerMsg message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
}

std::optional<WorkerMsg> WorkerInbox::try_pop() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    WorkerMsg message = std::move(queue_.front());
    queue_.pop_front();
    return message;
}

}  // namespace korvel
