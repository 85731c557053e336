// The korvel program on Windows: WASAPI audio and WinMM MIDI. The window and the editor's
// renderer are still to come, so a windowed start says it falls back to headless and plays on.
#include "app/platform.h"

#include "framework/core/process_info.h"
#include "framework/wasapi/wasapi_host.h"
#include "framework/winmm/winmm_input.h"

namespace korvel {

void prepare_platform() { nimbo::attach_parent_console(); }

// The C runtime's argv is in the system's code page; the wide command line holds every character.
std::vector<std::string> program_args(int, char**) { return nimbo::process_args(); }

nimbo::RunServices platform_services() {
    nimbo::RunServices services;
    services.audio = [] { return nimbo::make_wasapi_host(); };
    services.midi = [] { return nimbo::make_winmm_input(); };
    services.open_window = [](nimbo::WindowedSetup) { return false; };
    return services;
}

}  // namespace korvel
