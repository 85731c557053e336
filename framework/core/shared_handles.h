// Service objects a host may hand to a plug-in instance and its editor, shared by all holders.
// The standalone host hands none.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace nimbo {

using SharedHandles = std::shared_ptr<const std::vector<std::shared_ptr<void>>>;

// None for an empty list; else the objects move into one shared allocation.
inline std::optional<SharedHandles> shared_handles_from_list(std::vector<std::shared_ptr<void>> list) {
    if (list.empty()) return std::nullopt;
    return std::make_shared<const std::vector<std::shared_ptr<void>>>(std::move(list));
}

}  // namespace nimbo
