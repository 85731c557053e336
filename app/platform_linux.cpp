// The korvel program on Linux: RtAudio and RtMidi, a GTK window with the editor in an X11 child
// window.
#include "app/platform.h"

#include "framework/gtk/file_dialogs.h"
#include "framework/gtk/gtk_window.h"
#include "framework/rtaudio/rtaudio_host.h"
#include "framework/rtmidi/rtmidi_input.h"
#include "framework/system-audio/system_audio.h"
#include "framework/x11/x11_window.h"
#include "ui/editor_app.h"

namespace korvel {

void prepare_platform() {
    // The audio and MIDI libraries print their own diagnostics; only the host's lines may show.
    nimbo::silence_system_audio_diagnostics();
    // The instrument's editor lives in an X11 child window of the standalone window; its file
    // dialogs are GTK's, shown over the standalone window.
    nimbo::EditorPlatform platform = nimbo::x11::x11_editor_platform();
    platform.file_dialogs = nimbo::gtk_file_dialogs();
    install_editor(std::move(platform));
}

std::vector<std::string> program_args(int argc, char** argv) { return nimbo::collect_args(argc, argv); }

nimbo::RunServices platform_services() {
    nimbo::RunServices services;
    services.audio = [] { return nimbo::make_rtaudio_host(); };
    services.midi = [] { return nimbo::make_rtmidi_input(); };
    services.open_window = [](nimbo::WindowedSetup setup) { return nimbo::run_gtk_window(std::move(setup)); };
    return services;
}

}  // namespace korvel
