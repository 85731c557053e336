/*
 * Appends the instrument's folder name to the application-data folder, or passes on that none is
 * known.
 */
#include "core/settings_dir.h"

#include "framework/core/app_data.h"

namespace korvel {

std::optional<std::filesystem::path> settings_dir() {
    auto base = nimbo::app_data_dir();
    if (!base) return std::nullopt;
    return *base / "korvel";
}

}  // namespace korvel
