// The standalone host's preset actions: applying a preset to the running plug-in, the state and
// actions behind the window's Presets menu, and the --list-presets and --preset options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/plugin.h"
#include "framework/standalone/host_log.h"
#include "framework/standalone/preset_file.h"
#include "framework/standalone/presets.h"
#include "framework/standalone/shared_plugin.h"

namespace nimbo {

// One entry of the Presets menu.
struct PresetInfo {
    std::string label;  // "Category / Name", or the name alone
    std::string key;    // the preset's uri: what loads it and what the menu remembers as current
    std::string name;
    std::optional<std::string> category;
    bool user = false;  // a preset of the user's own folder (not a pack's, not a factory one)

    bool operator==(const PresetInfo&) const = default;
};

PresetInfo preset_to_info(const Preset& preset);
// A whole scan as menu entries, in library order.
std::vector<PresetInfo> collect_preset_infos(std::span<const Preset> presets);

// What the Save Preset As dialog shows.
struct SaveDialogRequest {
    std::string title;
    std::string filter_name;  // the one file type offered
    std::string extension;    // of that file type, without the dot
    std::string suggested_name;
    std::optional<std::filesystem::path> folder;  // where it opens; none: the system's choice

    bool operator==(const SaveDialogRequest&) const = default;
};

// Shows the system's save-file dialog and blocks until the user closes it; gives the chosen path,
// none when cancelled. Window thread.
using SaveDialog = std::function<std::optional<std::filesystem::path>(const SaveDialogRequest& request)>;

// The plug-in's state bytes for saving: what it last pushed to its cache, else a fresh save. The
// caller holds the plug-in lock.
std::string snapshot_plugin_state(Plugin& instance);

// Applies the preset a query (uri, uuid or name) finds: parameter values, extra state and the
// plug-in's own state. Reports failures through `log`; gives whether it was applied. The caller
// holds the plug-in lock, or has not shared the instance yet.
bool apply_preset(const PresetLibrary& library, Plugin& instance, std::string_view query, const HostLog& log);

// Writes a state blob as a new preset file named after the file, replacing what is there. Gives
// the preset's name, none when the write failed (reported through `log`).
std::optional<std::string> write_preset_file(const std::filesystem::path& path, std::string_view blob,
                                             const HostLog& log);

// The four operations of the Presets menu. Keys are preset uris.
struct PresetMenuCallbacks {
    std::function<std::vector<PresetInfo>()> list;
    std::function<bool(const std::string& key)> load;
    std::function<std::optional<std::string>(const PresetMeta& meta)> save;  // gives the saved preset's key
    std::function<std::optional<std::string>()> save_as;                       // gives the saved preset's key
};

// The callbacks of the running plug-in. `presets_dir` is the --presets-dir option; the save
// actions ignore it, so that only the factory folder beside the program counts there. Window
// thread (each callback waits for the plug-in lock).
std::function<std::vector<PresetInfo>()> list_presets_callback(PluginDescriptor descriptor,
                                                              std::optional<std::filesystem::path> presets_dir);
std::function<bool(const std::string&)> load_preset_callback(PluginDescriptor descriptor,
                                                             std::optional<std::filesystem::path> presets_dir,
                                                             SharedPluginPtr plugin, HostLog log);
std::function<std::optional<std::string>(const PresetMeta&)> save_preset_callback(PluginDescriptor descriptor,
                                                                                  SharedPluginPtr plugin, HostLog log);
std::function<std::optional<std::string>()> save_preset_as_callback(PluginDescriptor descriptor,
                                                                    SharedPluginPtr plugin, SaveDialog dialog,
                                                                    HostLog log);

// The Presets menu's state: the callbacks and the key of the current preset. Used only on the
// window thread and never locked; every action fetches the list afresh, so changes on disk are
// seen at the next action.
class PresetMenu {
public:
    explicit PresetMenu(PresetMenuCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

    // The menu of the running plug-in, with no current preset. `log` none: standard error.
    // Window thread.
    static std::shared_ptr<PresetMenu> create(const SharedPluginPtr& plugin,
                                              std::optional<std::filesystem::path> presets_dir, SaveDialog dialog,
                                              HostLog log = {});

    // Loads the first entry (in library order) whose label is `label`.
    void load_label(std::string_view label);
    // -1: Previous Preset, +1: Next Preset; both wrap around the list.
    void step(int direction);
    // Save Preset (Ctrl+S): overwrites the current user preset, or acts as save_as without one.
    void save();
    // Save Preset As (Ctrl+Shift+S).
    void save_as();
    // "Save Preset (Name.nimbopreset)" for a current user preset, else "Save Preset".
    std::string save_label() const;
    // Whether there is a current user preset, which enables the Save Preset item.
    bool has_current() const;

    const std::optional<std::string>& current() const { return current_; }
    // The entries of the Load menu, fetched afresh.
    std::vector<PresetInfo> list() const { return callbacks_.list(); }

private:
    std::optional<PresetInfo> current_user_preset() const;

    PresetMenuCallbacks callbacks_;
    std::optional<std::string> current_;  // set by a successful load or save, never cleared
};

// --list-presets: one padded line per preset on `out`, or the reason there is none on `log`.
// Main thread.
void print_preset_list(const PluginDescriptor& descriptor, const std::optional<std::filesystem::path>& presets_dir,
                       std::ostream& out, const HostLog& log);

// --preset at launch, on the instance the audio set-up holds. Gives whether it was applied.
// Main thread, before the instance is shared.
bool apply_launch_preset(const std::optional<std::filesystem::path>& presets_dir, Plugin& instance,
                         std::string_view query, const HostLog& log);

}  // namespace nimbo
