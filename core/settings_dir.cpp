#include "core/settings_dir.h"

#include <cstdlib>

namespace korvel {

namespace {

constexpr const char* kFolderName = "korvel";

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::optional<std::filesystem::path> settings_dir() {
    // Taken as the system gives it, without a UTF-8 check: it only goes back to the system.
    if (const char* appdata = std::getenv("APPDATA")) return std::filesystem::path(appdata) / kFolderName;
    if (const char* config = non_empty_env("XDG_CONFIG_HOME")) return std::filesystem::path(config) / kFolderName;
    if (const char* home = non_empty_env("HOME")) return std::filesystem::path(home) / ".config" / kFolderName;
    return std::nullopt;
}

}  // namespace korvel
