// What the running process knows of itself: its program file, the module that holds this code,
// its arguments as launched, its environment and its console. The platform backend defines them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nimbo {

// The running program's own file, when the system tells it. Any thread.
std::optional<std::filesystem::path> program_path();

// The file of the module (the program, or a plug-in library a host loaded) that holds this
// code, as UTF-8 text; none when the system cannot tell or the name is not valid text. Any thread.
std::optional<std::string> own_module_path();

// The arguments after the program's path, as the system recorded them at launch, in UTF-8.
// Any thread.
std::vector<std::string> process_args();

// Sets an environment variable of the process, or removes it when `value` is none. Main
// thread, while no other thread reads the environment.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

// A windowed Windows program starts without a console: its lines go to the console of the
// program that started it, when there is one, unless they already go to a pipe or a file.
// Elsewhere nothing to do. Main thread, before anything is printed.
void attach_parent_console();

}  // namespace nimbo
