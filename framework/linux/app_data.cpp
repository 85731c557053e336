#include "framework/core/app_data.h"

#include <cstdlib>

namespace nimbo {

std::optional<std::filesystem::path> app_data_dir() {
    if (const char* app_data = std::getenv("APPDATA")) return std::filesystem::path(app_data);
    // APPDATA is a Windows convention; elsewhere the user's configuration folder plays its part.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
    return std::nullopt;
}

}  // namespace nimbo
