// The application-data folder on Windows: the roaming folder the APPDATA variable names.
#include "framework/core/app_data.h"

#include <cstdlib>

namespace nimbo {

std::optional<std::filesystem::path> app_data_dir() {
    // Read as UTF-16, so a user name outside the code page survives.
    if (const wchar_t* app_data = _wgetenv(L"APPDATA")) return std::filesystem::path(app_data);
    return std::nullopt;
}

}  // namespace nimbo
