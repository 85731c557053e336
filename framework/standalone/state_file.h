// A saved plug-in state applied at launch (--state): a preset file or a bare state blob, restored
// into the freshly reset instance before the first audio block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/plugin.h"
#include "framework/standalone/host_log.h"
#include "framework/standalone/preset_file.h"

namespace nimbo {

struct StateApplied {
    enum class Kind : std::uint8_t { Applied, NotOurs, Rejected };

    Kind kind = Kind::Applied;
    std::string error;  // Rejected: the plug-in's own reason

    bool operator==(const StateApplied&) const = default;
};

// A blob's values as the (host id, plain value) pairs the parameter bank restores.
std::vector<std::pair<std::uint32_t, double>> value_pairs(std::span<const StateValue> values);

// Restores the parameter values, the extra state and the plug-in state of a preset file's or a
// bare blob's bytes, in that order. A rejected plug-in state leaves the values and the extra state
// in place; bytes that are no state of this plug-in change nothing. Main thread, before the
// instance is shared.
StateApplied apply_state_blob(Plugin& instance, std::string_view bytes);

// Reads `path`, applies it and reports the outcome through `log` (success only when verbose). The
// path prints as the command line gave it. Nothing here stops the start-up. Main thread, before the
// instance is shared.
void load_state_file(Plugin& instance, const std::filesystem::path& path, const HostLog& log);

}  // namespace nimbo
