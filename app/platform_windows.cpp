// The korvel program on Windows: WASAPI audio, WinMM MIDI, a Win32 window with the editor in a
// child window drawn with OpenGL through WGL.
#include "app/platform.h"

#include "framework/core/process_info.h"
#include "framework/wasapi/wasapi_host.h"
#include "framework/win32-window/child_window.h"
#include "framework/win32-window/main_window.h"
#include "framework/winmm/winmm_input.h"
#include "ui/editor_app.h"

namespace korvel {

void prepare_platform() {
    nimbo::attach_parent_console();
    install_editor(nimbo::win32::win32_editor_platform());
}

// The C runtime's argv is in the system's code page; the wide command line holds every character.
std::vector<std::string> program_args(int, char**) { return nimbo::process_args(); }

nimbo::RunServices platform_services() {
    nimbo::RunServices services;
    services.audio = [] { return nimbo::make_wasapi_host(); };
    services.midi = [] { return nimbo::make_winmm_input(); };
    services.open_window = [](nimbo::WindowedSetup setup) { return nimbo::win32::run_win32_window(std::move(setup)); };
    return services;
}

}  // namespace korvel
