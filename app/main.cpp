// The korvel program: the instrument played by the standalone host through the system's audio
// output, MIDI inputs and computer keyboard.
#include "app/platform.h"
#include "framework/core/standalone_flag.h"
#include "framework/standalone/cli.h"
#include "plugin/lib.h"
#include "ui/window_icon.h"

int main(int argc, char** argv) {
    nimbo::set_standalone_flag();
    korvel::prepare_platform();

    // Process-wide and never destroyed: the host's workers hold the instance's pieces and may
    // still run while the process exits.
    static const auto* prototype = korvel::PluginInstance::make().release();
    nimbo::RunServices services = korvel::platform_services();
    services.window_icon = korvel::window_icon_images();
    const auto args = korvel::program_args(argc, argv);
    return nimbo::run_with(args, nimbo::process_env, *prototype, services);
}
