// The standalone program's run: turns the command line and environment into options, then does
// exactly one thing: a listing, the headless run or the windowed run. Main thread only.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/core/plugin.h"
#include "framework/standalone/audio_host.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/midi_input.h"
#include "framework/standalone/standalone_window.h"

namespace nimbo {

// What a plug-in author may preset for the standalone host; the command line and the
// environment still win.
struct Defaults {
    std::optional<bool> input_enabled;
    std::optional<bool> output_enabled;
};

// The verbose flag of the process, written once at start-up and read by every thread.
void set_verbose(bool verbose);
bool is_verbose();

// The exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitAudioFailed = 1;
inline constexpr int kExitBadCommandLine = 2;

// The systems the run talks to, made only when an action needs them, and its output streams:
// `out` takes the help and the listings, `err` everything else.
struct RunServices {
    std::function<std::shared_ptr<AudioHost>()> audio;
    std::function<std::shared_ptr<MidiInput>()> midi;
    // Shows the window with the editor and runs it until it closes; false when no window can be
    // opened. None: the run has no window and plays on headless.
    std::function<bool(WindowedSetup setup)> open_window;
    // The window's icon as encoded images (PNG), one per size; none leaves the icon to the desktop.
    std::vector<std::string> window_icon;
    std::ostream* out = nullptr;  // none: standard output
    std::ostream* err = nullptr;  // none: standard error
};

// The whole run of the program for the plug-in `prototype` (its descriptor and layouts, and the
// maker of the instance that plays). Gives the exit code after the help, a listing or a closed
// window; the headless run never returns. Main thread.
int run_with(std::span<const std::string> args, const EnvLookup& env, const Plugin& prototype,
             const RunServices& services, Defaults defaults = {});

// The word a category prints as: "effect", "instrument", "midi effect", "analyzer" or "tool".
std::string_view category_word(PluginCategory category);

}  // namespace nimbo
