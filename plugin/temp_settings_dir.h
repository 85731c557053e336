// For tests: points APPDATA at a fresh folder of the test's own for as long as the object lives,
// so settings files land there, and puts the old value back afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/core/process_info.h"

namespace korvel::testing {

class TempSettingsDir {
public:
    explicit TempSettingsDir(const std::string& tag)
        : root_(std::filesystem::temp_directory_path() / ("korvel-" + tag + "-" + std::to_string(::getpid()))) {
        if (const char* old = std::getenv("APPDATA")) saved_ = old;
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        nimbo::set_env_var("APPDATA", root_.string());
    }
    ~TempSettingsDir() {
        nimbo::set_env_var("APPDATA", saved_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempSettingsDir(const TempSettingsDir&) = delete;
    TempSettingsDir& operator=(const TempSettingsDir&) = delete;

    // What APPDATA names; the settings folder is "korvel" inside it.
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path prefs_file() const { return root_ / "korvel" / "standalone.json"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> saved_;
};

}  // namespace korvel::testing
