// Where the instrument keeps its settings files: the folder "korvel" in the user's
// application-data folder.
#pragma once

#include <filesystem>
#include <optional>

namespace korvel {

// The settings folder, looked up afresh on every call so that a changed environment is seen.
// The application-data folder is APPDATA when it is set (an empty value leaves the relative
// folder "korvel"); where APPDATA is unset, as it is on Linux, XDG_CONFIG_HOME when it is set and
// not empty, else $HOME/.config. Nothing when none of these is known. The folder is not created:
// each writer creates it before it writes. Any thread, as long as none changes the environment.
std::optional<std::filesystem::path> settings_dir();

}  // namespace korvel
