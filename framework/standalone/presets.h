// The preset library of one plug-in: factory presets shipped beside the program, the user's own
// presets and preset packs under the application-data folder, their identifiers, loading and
// saving. Nothing is cached: every operation walks the folders as they are at that moment.
// Every operation runs on the caller's thread and blocks on the file system.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/info.h"
#include "framework/standalone/preset_file.h"

namespace nimbo {

inline constexpr std::string_view kPresetExtension = "nimbopreset";

// Where a preset comes from; the order is the first key of every listing.
enum class PresetKind : std::uint8_t { Factory, User, Pack };

// "factory", "user" or "pack", as listings print it.
std::string_view preset_kind_text(PresetKind kind);

struct Preset {
    std::string uuid;  // empty when the file has none and could not be given one
    std::string uri;
    std::string name;
    std::vector<std::string> tags;
    std::filesystem::path path;
    std::optional<std::string> category;  // the metadata's, else the holding folder's name
    std::optional<std::string> author;
    std::optional<std::string> comment;
    bool is_default = false;
    PresetKind kind = PresetKind::User;

    bool operator==(const Preset&) const = default;
};

struct PresetError {
    enum class Kind : std::uint8_t { NotFound, ReadOnly, NoUserDir, BadState, EmptyName, Io };

    Kind kind = Kind::NotFound;
    std::string io_error;  // Io: the system's own error text

    // The text shown to the user, e.g. "preset not found".
    std::string message() const;

    bool operator==(const PresetError&) const = default;
};

template <typename T>
using PresetResult = std::expected<T, PresetError>;

class PresetLibrary {
public:
    // No factory folder; the user folder is resolved at once and kept.
    PresetLibrary(std::string vendor, std::string plugin_name, std::uint64_t plugin_id,
                  const std::optional<std::string>& descriptor_folder);

    // The library of a plug-in, with the factory folder from --presets-dir or beside the program.
    static PresetLibrary for_plugin(const PluginDescriptor& descriptor,
                                    const std::optional<std::filesystem::path>& presets_dir);

    // The descriptor's relative folder below the application-data folder when it names a usable
    // one; else <app data>/nimbo/<vendor>/<plug-in>/presets. None without an application-data folder.
    static std::optional<std::filesystem::path> user_dir(std::string_view vendor, std::string_view plugin_name,
                                                         const std::optional<std::string>& descriptor_folder);

    // presets_dir when it is an existing folder; else "<program stem>.presets" beside the program
    // when that exists; else none.
    static std::optional<std::filesystem::path> factory_dir(const std::optional<std::filesystem::path>& presets_dir,
                                                            const std::optional<std::filesystem::path>& program);

    const std::optional<std::filesystem::path>& factory_folder() const { return factory_; }
    void set_factory_folder(std::optional<std::filesystem::path> folder) { factory_ = std::move(folder); }
    const std::optional<std::filesystem::path>& user_folder() const { return user_; }
    // The user folder's "packs" subfolder.
    std::optional<std::filesystem::path> pack_folder() const;
    std::uint64_t id() const { return plugin_id_; }

    // Every preset, in library order. Gives each user preset that lacks a uuid a new one and
    // rewrites its file; never fails.
    std::vector<Preset> scan() const;

    // The preset whose uuid (or, failing that, whose name) matches a uri, uuid or name.
    std::optional<Preset> find(std::string_view query) const;

    // The state of the preset find gives: NotFound or BadState.
    PresetResult<StateBlob> load(std::string_view query) const;
    // The state of a preset already found, read from its own file. Presets without a uuid cannot
    // be found again by their uri, so callers holding one load it through here.
    PresetResult<StateBlob> load(const Preset& preset) const;

    // Writes a user preset and gives it as read back from disk. A user preset of the same name and
    // category is overwritten and keeps its uuid; otherwise a new file is made, never over another.
    PresetResult<Preset> save(PresetMeta meta, std::span<const StateValue> values, std::string_view plugin_state) const;

    // One preset file as a Preset of the given kind, or none when it is unreadable, invalid or of
    // another plug-in.
    static std::optional<Preset> read_preset(const std::filesystem::path& root, const std::filesystem::path& file,
                                             PresetKind kind, std::string_view vendor, std::string_view plugin_name,
                                             std::uint64_t plugin_id);

private:
    void walk(const std::filesystem::path& root, PresetKind kind, std::vector<Preset>& out) const;
    void walk_folder(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                     PresetKind kind, std::vector<Preset>& out) const;
    // Whether the scan may give this user file a uuid: not a pack preset, not read-only, and not
    // reached through a link that leads out of the user folder.
    bool may_rewrite(const std::filesystem::path& file) const;
    void give_uuid(Preset& preset) const;

    std::string vendor_;
    std::string plugin_name_;
    std::optional<std::filesystem::path> factory_;
    std::optional<std::filesystem::path> user_;
    std::uint64_t plugin_id_ = 0;
};

// The state blob inside a preset file, when the file holds one for this plug-in.
std::optional<StateBlob> read_preset_state(const std::filesystem::path& file, std::uint64_t plugin_id);

// "nimbo-preset://<vendor>/<plug-in>/<uuid>", vendor and plug-in sanitized, the uuid as given.
std::string preset_uri(std::string_view vendor, std::string_view plugin_name, std::string_view uuid);

struct PresetUri {
    std::string vendor;
    std::string plugin;
    std::string id;  // everything after the second "/", further slashes included

    bool operator==(const PresetUri&) const = default;
};

// None unless the text is a preset uri with three non-empty parts.
std::optional<PresetUri> parse_preset_uri(std::string_view text);

// Any text as one file or folder name: each run of characters that no file system takes becomes
// "-", and white space, dashes and dots are cut from both ends.
std::string sanitize_file_name(std::string_view text);

// A descriptor's folder text as a relative path of sanitized components; none when it climbs
// with ".." or has no component left.
std::optional<std::filesystem::path> parse_relative_folder(std::string_view text);

// A random version-4 uuid in lower-case hex, 8-4-4-4-12.
std::string new_uuid();

}  // namespace nimbo
