/*
 * Connects the preset library on disk with the running plug-in, for the Presets menu and the
 * launch options. PresetMenu keeps just four callbacks and the key of the current preset; the
 * callbacks build their own library when called and take the plug-in lock when they touch the
 * instance. Loading goes through apply_preset, which resolves a query, reads the file and restores
 * values and state. Saving takes a snapshot under the lock and writes the file after releasing it.
 * Failures come back as false or no key, which leaves the current preset as it was.
 */
#include "framework/standalone/preset_actions.h"

#include <ostream>
#include <system_error>
#include <utility>

#include "framework/core/files.h"
#include "framework/core/text.h"
#include "framework/standalone/run.h"
#include "framework/standalone/state_file.h"

namespace nimbo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPresetFilterName = "nimbo preset";

// An empty log function falls back to standard error, so callers may pass a log that was never
// set.
void say(const HostLog& log, std::string_view text) {
    if (log) log(text);
    else stderr_log()(text);
}

// The text padded with spaces to `width` characters (not bytes); longer texts are kept whole.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t chars = utf8::count_chars(text);
    if (chars < width) out.append(width - chars, ' ');
    return out;
}

// Bytes that are not UTF-8 become U+FFFD, so that a file name always reads as a preset name.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A successful decode moves `pos` past the character; after a failure one byte is skipped
        // here instead, so the loop cannot stall on bad input.
        if (const auto cp = utf8::decode(bytes, pos)) {
            utf8::append(out, *cp);
        } else {
            utf8::append(out, 0xfffd);
            ++pos;
        }
    }
    return out;
}

struct Snapshot {
    std::vector<StateValue> values;
    std::string state;
};

// The bank's values and the plug-in's state, taken together under the caller's lock.
Snapshot take_snapshot(Plugin& instance) {
    Snapshot snapshot;
    const auto [ids, values] = instance.params()->collect_values();
    for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i) snapshot.values.push_back({ids[i], values[i]});
    snapshot.state = snapshot_plugin_state(instance);
    return snapshot;
}

}  // namespace

PresetInfo preset_to_info(const Preset& preset) {
    PresetInfo info;
    info.label = preset.category ? fill_in("{} / {}", *preset.category, preset.name) : preset.name;
    // The uri becomes the key, which the load callback later hands back to the library as its
    // query.
    info.key = preset.uri;
    info.name = preset.name;
    info.category = preset.category;
    info.user = preset.kind == PresetKind::User;
    return info;
}

std::vector<PresetInfo> collect_preset_infos(std::span<const Preset> presets) {
    std::vector<PresetInfo> infos;
    infos.reserve(presets.size());
    for (const Preset& preset : presets) infos.push_back(preset_to_info(preset));
    return infos;
}

std::string snapshot_plugin_state(Plugin& instance) {
    if (auto pushed = instance.pushed_state()) return std::move(*pushed);
    std::string bytes;
    instance.save_state(bytes);
    return bytes;
}

bool apply_preset(const PresetLibrary& library, Plugin& instance, std::string_view query, const HostLog& log) {
    const auto found = library.find(query);
    // Both early returns come before the first change to the instance, so a preset that is not
    // found or cannot be read leaves the plug-in as it was.
    if (!found) {
        say(log, fill_in("no preset matching {}\n", query));
        return false;
    }
    // Loaded from the file that was found: a preset without a uuid has a uri that finds nothing,
    // so a second lookup by uri would fail for it.
    const auto blob = library.load(*found);
    if (!blob) {
        say(log, fill_in("failed to load preset {}: {}\n", found->name, blob.error().message()));
        return false;
    }
    const auto entries = value_pairs(blob->values);
    Params& params = *instance.params();
    // The values go in on both sides of the extra state: load_extra_state runs with them in place,
    // and the second restore undoes whatever it changed among them. The plug-in's own state comes
    // last, on top of the restored bank.
    params.restore_values(entries);
    params.load_extra_state(blob->extra_state);
    params.snap_smoothers();
    // The extra state may carry values of its own; the preset's values win.
    params.restore_values(entries);
    params.snap_smoothers();
    // The plug-in's own refusal is not the preset's failure: its values are in place.
    if (blob->plugin_state) (void)instance.load_state(*blob->plugin_state);

    if (is_verbose()) say(log, fill_in("loaded preset \"{}\" ({})\n", found->name, preset_kind_text(found->kind)));
    return true;
}

std::optional<std::string> write_preset_file(const fs::path& path, std::string_view blob, const HostLog& log) {
    PresetMeta meta;
    // A new uuid is made on each write, so a file saved over an existing preset gets a new
    // identity too.
    meta.uuid = new_uuid();
    // The stem drops only the last extension: "Lead.v2.nimbopreset" gives the name "Lead.v2". A
    // path without a file name falls back to "Preset".
    meta.name = path.has_filename() ? valid_utf8(path_bytes(path.stem())) : std::string("Preset");
    // Through a file of its own renamed over the target, so that a failed write never leaves a
    // torn preset where an earlier one was.
    const auto written = write_file_atomic(path, PresetFile::encode(meta, blob));
    if (!written) {
        say(log, fill_in("failed to write {}: {}\n", path.string(), without_path(written.error().message, path)));
        return std::nullopt;
    }
    say(log, fill_in("Saved preset: {}\n", path.string()));
    return meta.name;
}

std::function<std::vector<PresetInfo>()> list_presets_callback(PluginDescriptor descriptor,
                                                              std::optional<fs::path> presets_dir) {
    return [descriptor = std::move(descriptor), presets_dir = std::move(presets_dir)] {
        return collect_preset_infos(PresetLibrary::for_plugin(descriptor, presets_dir).scan());
    };
}

std::function<bool(const std::string&)> load_preset_callback(PluginDescriptor descriptor,
                                                             std::optional<fs::path> presets_dir,
                                                             SharedPluginPtr plugin, HostLog log) {
    return [descriptor = std::move(descriptor), presets_dir = std::move(presets_dir), plugin = std::move(plugin),
            log = std::move(log)](const std::string& key) {
        const auto library = PresetLibrary::for_plugin(descriptor, presets_dir);
        // The lock is held through lookup, file read and restore, because apply_preset requires
        // it; the output callback gives silence meanwhile. With a poisoned lock the instance is
        // left untouched, as an earlier holder may have failed halfway through a change.
        auto guard = plugin->mutex.lock();
        if (guard.poisoned()) {
            say(log, "could not lock plugin to load preset\n");
            return false;
        }
        return apply_preset(library, *plugin->plugin, key, log);
    };
}

std::function<std::optional<std::string>(const PresetMeta&)> save_preset_callback(PluginDescriptor descriptor,
                                                                                  SharedPluginPtr plugin,
                                                                                  HostLog log) {
    return [descriptor = std::move(descriptor), plugin = std::move(plugin),
            log = std::move(log)](const PresetMeta& meta) -> std::optional<std::string> {
        const auto library = PresetLibrary::for_plugin(descriptor, std::nullopt);
        Snapshot snapshot;
        {
            // The inner block ends the lock before the library writes to disk, so the audio
            // callback is kept out only while the snapshot is taken.
            auto guard = plugin->mutex.lock();
            if (guard.poisoned()) return std::nullopt;
            snapshot = take_snapshot(*plugin->plugin);
        }
        const auto saved = library.save(meta, snapshot.values, snapshot.state);
        if (!saved) {
            say(log, fill_in("failed to save preset: {}\n", saved.error().message()));
            return std::nullopt;
        }
        if (is_verbose()) say(log, fill_in("saved preset \"{}\" -> {}\n", saved->name, saved->path.string()));
        return saved->uri;
    };
}

std::function<std::optional<std::string>()> save_preset_as_callback(PluginDescriptor descriptor,
                                                                    SharedPluginPtr plugin, SaveDialog dialog,
                                                                    HostLog log) {
    // The folder and the id are worked out before the descriptor is moved into the callback below,
    // since both read its fields.
    auto user_dir = PresetLibrary::user_dir(descriptor.vendor, descriptor.name, descriptor.preset_folder);
    const std::uint64_t id = plugin_id(descriptor.id_text);
    return [descriptor = std::move(descriptor), plugin = std::move(plugin), dialog = std::move(dialog),
            log = std::move(log), user_dir = std::move(user_dir), id]() -> std::optional<std::string> {
        std::string blob;
        {
            auto guard = plugin->mutex.lock();
            if (guard.poisoned()) return std::nullopt;
            const Snapshot snapshot = take_snapshot(*plugin->plugin);
            blob = StateBlob::encode(id, snapshot.values, snapshot.state, "");
        }
        // The lock is free before the dialog opens: the audio callback must not go silent while the
        // user picks a name, and the saved state is the one of the moment the action was chosen.
        SaveDialogRequest request;
        request.title = fill_in("Save preset for {}", descriptor.name);
        request.filter_name = std::string(kPresetFilterName);
        request.extension = std::string(kPresetExtension);
        request.suggested_name = fill_in("Preset.{}", kPresetExtension);
        if (user_dir) {
            // Failing to create the folder does not stop the action: the error is dropped and the
            // dialog still gets the folder as its starting place.
            std::error_code ignored;
            fs::create_directories(*user_dir, ignored);
            request.folder = user_dir;
        }
        // Without a dialog function the action ends like a cancelled one.
        if (!dialog) return std::nullopt;
        auto chosen = dialog(request);
        if (!chosen) return std::nullopt;
        // A name typed without the extension would make a file no listing reads as a preset.
        if (chosen->extension() != "." + std::string(kPresetExtension)) *chosen += "." + std::string(kPresetExtension);
        const auto name = write_preset_file(*chosen, blob, log);
        if (!name) return std::nullopt;
        // A file saved outside the user folder is no user preset, so it gets no key.
        const auto found = PresetLibrary::for_plugin(descriptor, std::nullopt).find(*name);
        if (found && found->kind == PresetKind::User) return found->uri;
        return std::nullopt;
    };
}

std::shared_ptr<PresetMenu> PresetMenu::create(const SharedPluginPtr& plugin, std::optional<fs::path> presets_dir,
                                               SaveDialog dialog, HostLog log) {
    if (!log) log = stderr_log();
    // The descriptor is made from constants and may be read without the lock.
    const PluginDescriptor descriptor = plugin->plugin->descriptor();
    PresetMenuCallbacks callbacks;
    callbacks.list = list_presets_callback(descriptor, presets_dir);
    // `presets_dir` is copied for the list callback above and moved only here, at its last use;
    // swapping the two lines would give the list a moved-from path.
    callbacks.load = load_preset_callback(descriptor, std::move(presets_dir), plugin, log);
    callbacks.save = save_preset_callback(descriptor, plugin, log);
    callbacks.save_as = save_preset_as_callback(descriptor, plugin, std::move(dialog), log);
    return std::make_shared<PresetMenu>(std::move(callbacks));
}

// The remembered key is checked against a fresh list, so a preset that has since disappeared, or
// is not the user's own, gives none. The entry can be moved out because the list is a temporary
// that lives only for this loop.
std::optional<PresetInfo> PresetMenu::current_user_preset() const {
    if (!current_) return std::nullopt;
    for (PresetInfo& info : callbacks_.list()) {
        if (info.key == *current_ && info.user) return std::move(info);
    }
    return std::nullopt;
}

void PresetMenu::load_label(std::string_view label) {
    for (const PresetInfo& info : callbacks_.list()) {
        if (info.label != label) continue;
        // Only the first match is tried: the search ends even when its load fails, and the current
        // key then stays.
        if (callbacks_.load(info.key)) current_ = info.key;
        return;
    }
}

void PresetMenu::step(int direction) {
    const auto infos = callbacks_.list();
    const auto n = static_cast<std::ptrdiff_t>(infos.size());
    if (n == 0) return;
    // Without a current preset, or with one no longer listed, stepping starts at an end: the last
    // entry going back, the first going forward.
    std::ptrdiff_t target = direction < 0 ? n - 1 : 0;
    if (current_) {
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            if (infos[static_cast<std::size_t>(i)].key != *current_) continue;
            // The remainder keeps the sign of the dividend, so n is added before taking it again.
            // With five presets, stepping back from index 0 gives -1 % 5 = -1, then -1 + 5 = 4;
            // stepping on from index 4 gives 5 % 5 = 0.
            target = ((i + direction) % n + n) % n;
            break;
        }
    }
    const std::string& key = infos[static_cast<std::size_t>(target)].key;
    if (callbacks_.load(key)) current_ = key;
}

void PresetMenu::save() {
    const auto user = current_user_preset();
    if (!user) {
        save_as();
        return;
    }
    PresetMeta meta;
    meta.name = user->name;
    for (const PresetInfo& info : callbacks_.list()) {
        // `current_` holds a key here, since current_user_preset has just matched an entry against
        // it.
        if (info.key != *current_) continue;
        meta.category = info.category.value_or("");
        break;
    }
    // The key handed back replaces the current one, so the menu follows the preset just written
    // even if its uri differs; a failed save keeps the old key.
    if (auto key = callbacks_.save(meta)) current_ = std::move(*key);
}

void PresetMenu::save_as() {
    if (auto key = callbacks_.save_as()) current_ = std::move(*key);
}

std::string PresetMenu::save_label() const {
    const auto user = current_user_preset();
    if (!user) return "Save Preset";
    return fill_in("Save Preset ({}.{})", sanitize_file_name(user->name), kPresetExtension);
}

// Fetches the list on each call, so with the callbacks from create it costs a scan of the preset
// folders.
bool PresetMenu::has_current() const { return current_user_preset().has_value(); }

void print_preset_list(const PluginDescriptor& descriptor, const std::optional<fs::path>& presets_dir,
                       std::ostream& out, const HostLog& log) {
    const auto library = PresetLibrary::for_plugin(descriptor, presets_dir);
    const auto presets = library.scan();
    for (const Preset& preset : presets) {
        // Kind and category are padded to 8 and 14 characters, and a missing category prints as
        // "-". Longer text is not cut, so it pushes the rest of its line to the right.
        out << padded(preset_kind_text(preset.kind), 8) << ' ' << padded(preset.category.value_or("-"), 14) << ' '
            << preset.name << '\n';
    }
    out.flush();
    if (!presets.empty()) return;
    say(log, fill_in("no presets for {}\n", descriptor.name));
    if (library.user_folder()) say(log, fill_in("(user presets would live in {})\n", library.user_folder()->string()));
}

bool apply_launch_preset(const std::optional<fs::path>& presets_dir, Plugin& instance, std::string_view query,
                         const HostLog& log) {
    // No lock is taken here, which holds only while no other thread can reach the instance; the
    // menu's load callback locks before it makes the same call.
    return apply_preset(PresetLibrary::for_plugin(instance.descriptor(), presets_dir), instance, query, log);
}

}  // namespace nimbo
