#include "plugin/kits/retire_list.h"

#include <utility>

namespace korvel {

void RetireList::retire(std::span<std::shared_ptr<const void>> items) {
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (std::shared_ptr<const void>& item : items) {
        if (!item) continue;
        if (count_ == kCapacity) return;
        items_[count_++] = std::move(item);
    }
}

void RetireList::empty_out() {
    // Moved out under the lock, released after it, so the audio thread never finds the lock held
    // for the length of a release.
    std::array<std::shared_ptr<const void>, kCapacity> taken;
    {
        std::lock_guard lock(lock_);
        for (std::size_t i = 0; i < count_; ++i) taken[i] = std::move(items_[i]);
        count_ = 0;
    }
}

std::size_t RetireList::size() {
    std::lock_guard lock(lock_);
    return count_;
}

RetireList& retired() {
    // Never destroyed: an audio thread may still hand something over while the process exits.
    static RetireList* const list = new RetireList;
    return *list;
}

}  // namespace korvel
