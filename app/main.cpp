// The korvel program: the instrument played by the standalone host through the system's audio
// output, MIDI inputs and computer keyboard.
#include "framework/core/standalone_flag.h"
#include "framework/gtk/file_dialogs.h"
#include "framework/gtk/gtk_window.h"
#include "framework/rtaudio/rtaudio_host.h"
#include "framework/rtmidi/rtmidi_input.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/run.h"
#include "framework/system-audio/system_audio.h"
#include "framework/x11/x11_window.h"
#include "plugin/lib.h"
#include "ui/editor_app.h"
#include "ui/window_icon.h"

int main(int argc, char** argv) {
    nimbo::set_standalone_flag();
    // The audio and MIDI libraries print their own diagnostics; only the host's lines may show.
    nimbo::silence_system_audio_diagnostics();

    // Process-wide and never destroyed: the host's workers hold the instance's pieces and may
    // still run while the process exits.
    // The instrument's editor lives in an X11 child window of the standalone window.
    // Its file dialogs are GTK's, shown over the standalone window.
    nimbo::EditorPlatform platform = nimbo::x11::x11_editor_platform();
    platform.file_dialogs = nimbo::gtk_file_dialogs();
    korvel::install_editor(std::move(platform));
    static const auto* prototype = korvel::PluginInstance::make().release();
    nimbo::RunServices services;
    services.audio = [] { return nimbo::make_rtaudio_host(); };
    services.midi = [] { return nimbo::make_rtmidi_input(); };
    services.open_window = [](nimbo::WindowedSetup setup) { return nimbo::run_gtk_window(std::move(setup)); };
    services.window_icon = korvel::window_icon_images();
    const auto args = nimbo::collect_args(argc, argv);
    return nimbo::run_with(args, nimbo::process_env, *prototype, services);
}
