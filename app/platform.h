// What the korvel program takes from the platform it is built for: the process's preparation,
// its command line, and the audio, MIDI and window services the standalone host runs on. Each
// platform has its own definitions (platform_linux.cpp, platform_windows.cpp).
#pragma once

#include <string>
#include <vector>

#include "framework/standalone/run.h"

namespace korvel {

// Readies the process before the instrument is made: its console, the system libraries' own
// diagnostics, the editor's window platform. Main thread, first.
void prepare_platform();

// The command line after the program's name, in UTF-8. Main thread.
std::vector<std::string> program_args(int argc, char** argv);

// The systems the run plays through. Main thread.
nimbo::RunServices platform_services();

}  // namespace korvel
