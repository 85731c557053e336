// Where per-user application data lives: the folder that settings and user presets go under.
#pragma once

#include <filesystem>
#include <optional>

namespace nimbo {

// APPDATA when it is set (an empty value gives the empty, relative path); else XDG_CONFIG_HOME
// when it is set and not empty; else $HOME/.config. None only when none of them is known.
// Reads the environment at each call. Any thread, as long as nobody changes the environment.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace nimbo
