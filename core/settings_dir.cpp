#include "core/settings_dir.h"

#include <system_error>

#include "framework/core/app_data.h"
#include "framework/core/files.h"

namespace korvel {

std::optional<std::filesystem::path> settings_dir() {
    auto base = nimbo::app_data_dir();
    if (!base) return std::nullopt;
    return *base / "korvel";
}

nimbo::Result<void> write_settings_file(const std::filesystem::path& path, std::string_view text) {
    if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return nimbo::fail(ec.message() + ": " + folder.string());
    }
    return nimbo::write_file_atomic(path, text);
}

}  // namespace korvel
