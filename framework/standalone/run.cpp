/*
 * Parses the command line, then prints one listing or runs the plug-in with audio and MIDI.
 * Command-line choices are completed from the caller's defaults, and the verbose flag is set
 * before any worker starts. A run starts audio first, because the MIDI input feeds the event queue
 * of the audio session. It then opens the editor window, or goes on without one by sleeping until
 * the process is interrupted. Only a failed audio start or a closed window brings a run back to
 * its caller.
 */
#include "framework/standalone/run.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "framework/standalone/audio_session.h"
#include "framework/standalone/devices.h"
#include "framework/standalone/host_log.h"
#include "framework/standalone/midi_worker.h"
#include "framework/standalone/preset_actions.h"

namespace nimbo {

namespace {

std::atomic<bool> verbose_flag{false};

// Keeps a reference to the stream, which must outlive every copy of the log; copies go to the
// audio session, the MIDI worker and the window. Flushing after each message keeps text from being
// lost when Ctrl-C ends the process.
HostLog stream_log(std::ostream& err) {
    return [&err](std::string_view text) {
        err << text;
        err.flush();
    };
}

// Holds references to the options, prototype, services and error stream, so all of them must
// outlive the object.
class Run {
public:
    Run(const CliOptions& options, const Plugin& prototype, const RunServices& services, std::ostream& err)
        : options_(options), prototype_(prototype), services_(services), err_(err), log_(stream_log(err)) {}

    // Returns kExitAudioFailed if audio does not start and kExitOk once the window has run. With
    // no editor or no window it ends in headless_with and does not return.
    int windowed() {
        const PluginDescriptor descriptor = prototype_.descriptor();
        status("Plugin: {}\n", descriptor.name);
        status("Category: {}\n", category_word(descriptor.category));
        auto session = start_audio();
        if (!session) return kExitAudioFailed;
        start_midi(*session, descriptor);

        EditorFactory factory;
        std::shared_ptr<Params> params;
        {
            // The lock covers only fetching the factory and the parameters. The scope ends before
            // the factory is called, so the editor is not built under this lock.
            auto guard = session->plugin->mutex.lock();
            factory = session->plugin->plugin->editor();
            params = session->plugin->plugin->params();
        }
        std::unique_ptr<Editor> editor = factory ? factory(params) : nullptr;
        // Frees whatever the factory captured before the long window or headless run begins.
        factory = nullptr;
        if (!editor) {
            err_ << "Plugin returned no editor - falling back to headless mode.\n";
        } else if (services_.open_window) {
            // Dereferencing midi_control_ relies on start_midi having filled it above.
            WindowedSetup setup(session->input, session->output, *midi_control_);
            setup.midi_stop = midi_stop_;
            setup.presets_dir = options_.presets_dir;
            setup.plugin = session->plugin;
            setup.transport = session->transport;
            setup.states = session->states;
            setup.events = session->events;
            setup.audio = audio_host_;
            // The editor moves into the setup, so it cannot be used again if the window fails to
            // open.
            setup.editor = std::move(editor);
            setup.title = descriptor.name;
            setup.icon = services_.window_icon;
            setup.output_channels = session->output_channels;
            setup.has_inputs = session->has_inputs;
            setup.qwerty_keys = options_.qwerty_keys;
            setup.verbose = is_verbose();
            setup.log = log_;
            if (services_.open_window(std::move(setup))) return kExitOk;
            err_ << "Could not open the window - falling back to headless mode.\n";
        } else {
            // This build has no window shell to show an editor in: the editor is let go and
            // the instrument plays on without a window.
            editor.reset();
        }
        // The audio session and the MIDI worker already run: the headless run carries on with them.
        return headless_with(descriptor);
    }

    // Returns only when audio cannot start.
    int headless() {
        const PluginDescriptor descriptor = prototype_.descriptor();
        auto session = start_audio();
        if (!session) return kExitAudioFailed;
        start_midi(*session, descriptor);
        // This call is [[noreturn]], which is why no return statement follows in a function that
        // returns int.
        headless_with(descriptor);
    }

private:
    template <typename... Args>
    void status(std::string_view pattern, const Args&... values) {
        // The text is built only in verbose mode, but the caller's arguments are evaluated either
        // way.
        if (is_verbose()) log_(fill_in(pattern, values...));
    }

    // Reports a failure on the error stream and returns nothing, which the callers turn into an
    // exit code. The host is kept in a member because the window setup needs the same one later.
    std::optional<AudioSession> start_audio() {
        audio_host_ = services_.audio();
        auto session = start_audio_session(options_, audio_host_, prototype_, AudioSessionSettings{log_, true});
        if (!session) {
            err_ << "Error: " << session.error().message << "\n";
            return std::nullopt;
        }
        return std::move(*session);
    }

    // Needs a started session, since incoming MIDI goes to session.events. The control is both
    // installed for the process and kept here for the window.
    void start_midi(const AudioSession& session, const PluginDescriptor& descriptor) {
        MidiWorkerSettings settings;
        settings.verbose = is_verbose();
        settings.log = log_;
        MidiInputStart midi = start_midi_input(options_, descriptor.midi_inputs, session.events, services_.midi(), settings);
        MidiControl::install(midi.control);
        midi_control_ = midi.control;
        // The worker runs for the life of the process; its stop flag is never raised.
        midi_stop_ = midi.stop;
    }

    // The caller's local session stays alive through this call precisely because it never returns.
    [[noreturn]] int headless_with(const PluginDescriptor& descriptor) {
        status("Plugin: {}\n", descriptor.name);
        if (options_.midi_input.empty()) status("MIDI input: All devices (default)\n");
        status("Ctrl-C to quit.\n");
        // The workers and the device's threads do the work until the user interrupts the process.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }

    const CliOptions& options_;
    const Plugin& prototype_;
    const RunServices& services_;
    std::ostream& err_;
    HostLog log_;
    MidiStopFlag midi_stop_;
    std::optional<MidiControl> midi_control_;
    std::shared_ptr<AudioHost> audio_host_;
};

}  // namespace

// Relaxed order is enough because the flag stands alone: no other data is published through it.
void set_verbose(bool verbose) { verbose_flag.store(verbose, std::memory_order_relaxed); }
bool is_verbose() { return verbose_flag.load(std::memory_order_relaxed); }

std::string_view category_word(PluginCategory category) {
    switch (category) {
        case PluginCategory::Effect: return "effect";
        case PluginCategory::Instrument: return "instrument";
        case PluginCategory::MidiEffect: return "midi effect";
        case PluginCategory::Analyzer: return "analyzer";
        case PluginCategory::Tool: return "tool";
    }
    // Reached only by a value outside the enumerators.
    return "effect";
}

int run_with(std::span<const std::string> args, const EnvLookup& env, const Plugin& prototype,
             const RunServices& services, Defaults defaults) {
    std::ostream& out = services.out ? *services.out : std::cout;
    std::ostream& err = services.err ? *services.err : std::cerr;

    auto parsed = parse_command_line(args, env, out);
    if (!parsed) {
        err << "Error: " << parsed.error().message << "\nRun with --help for usage.\n";
        err.flush();
        return kExitBadCommandLine;
    }
    CliOptions options = std::move(*parsed);
    if (options.help) {
        out.flush();
        return kExitOk;
    }
    set_verbose(options.verbose);
    // The order sets the precedence: the command line first, then the caller's default. The flag_e
    // line comes last and turns output off only if both left it without a value.
    if (!options.input_enabled) options.input_enabled = defaults.input_enabled;
    if (!options.output_enabled) options.output_enabled = defaults.output_enabled;
    if (prototype.descriptor().flag_e && !options.output_enabled) options.output_enabled = false;

    // The first match wins: asking for devices and MIDI inputs together prints only the devices.
    // No listing starts an audio session.
    if (options.list_devices) {
        list_audio_devices(*services.audio(), out);
    } else if (options.list_midi) {
        list_midi_inputs(*services.midi(), out);
    } else if (options.list_presets) {
        print_preset_list(prototype.descriptor(), options.presets_dir, out, stream_log(err));
    } else if (options.list_bus_layouts) {
        const auto layouts = prototype.bus_layouts();
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            out << fill_in("{}: {} in / {} out\n", i, layouts[i].input_channels(), layouts[i].output_channels());
        }
    } else if (options.headless) {
        return Run(options, prototype, services, err).headless();
    } else {
        // The temporary Run is destroyed at the end of this statement, so its hold on the audio
        // host is gone before the output is closed below.
        const int code = Run(options, prototype, services, err).windowed();
        if (code != kExitOk) return code;
        // The window has closed: the output leaves the audio system now, not with the process.
        if (const HostControl* output = HostControl::get()) output->close_output(std::chrono::seconds(2));
        if (is_verbose()) err << "Goodbye!\n";
    }
    out.flush();
    return kExitOk;
}

}  // namespace nimbo
