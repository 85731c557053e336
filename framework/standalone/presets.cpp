/*
 * Finds, reads, identifies and writes the preset files of one plug-in. A scan walks the user
 * folder and then the factory folder, fills in missing uuids, splits off pack presets, drops
 * duplicates and sorts. Lookup works on the list of a fresh scan, and loading then reads the state
 * from the file found. Saving scans first to choose between overwriting and a new file, and reads
 * its result back the way a scan would. Folder names and uris both go through sanitize_file_name,
 * so a change there alters where presets are looked for and which uris match.
 */
#include "framework/standalone/presets.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "framework/core/app_data.h"
#include "framework/core/file_system.h"
#include "framework/core/files.h"
#include "framework/core/process_info.h"
#include "framework/core/text.h"

namespace nimbo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUriScheme = "nimbo-preset://";
// Presets lie at most six folder levels below a root; deeper folders are not read.
constexpr int kMaxWalkDepth = 6;

// The comparison is exact in case and looks at the last dot only: "a.b.nimbopreset" passes,
// "a.NIMBOPRESET" does not.
bool has_preset_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return dot != std::string_view::npos && file_name.substr(dot + 1) == kPresetExtension;
}

// A folder path with "." and ".." folded and without a trailing separator, so that two spellings
// of one folder compare equal component by component.
fs::path folder_key(const fs::path& folder) {
    auto key = folder.lexically_normal();
    // After normalizing, "/a/b/" ends in an empty file name, and parent_path turns it into "/a/b".
    // A bare root such as "/" has no relative part and stays as it is.
    if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
    return key;
}

// Compares whole components, so "/u/packs2/x" is not inside "/u/packs" although the text begins
// alike. The folder is not inside itself. Only the spelling counts: links have to be resolved
// beforehand where they matter, as may_rewrite does.
bool lies_inside(const fs::path& file, const fs::path& folder) {
    const auto f = folder_key(file);
    const auto d = folder_key(folder);
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (fi == f.end() || *fi != *di) return false;
    }
    return fi != f.end();
}

// Anything at the path, a dangling link included. A path that cannot be checked counts as free:
// writing there then fails and reports why.
bool taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

PresetError io_error(std::string text) { return PresetError{PresetError::Kind::Io, std::move(text)}; }

std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Factory before user before pack; then no category, then categories and names by bytes.
bool listing_before(const Preset& a, const Preset& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    // The categories differ here, so at most one is missing, and the preset without one goes
    // first.
    if (a.category != b.category) return !a.category || (b.category && *a.category < *b.category);
    return a.name < b.name;
}

}  // namespace

std::string_view preset_kind_text(PresetKind kind) {
    switch (kind) {
        case PresetKind::Factory: return "factory";
        case PresetKind::User: return "user";
        case PresetKind::Pack: return "pack";
    }
    // Reached only with a value that is none of the enumerators.
    return "user";
}

std::string PresetError::message() const {
    switch (kind) {
        case Kind::NotFound: return "preset not found";
        case Kind::ReadOnly: return "factory / pack presets are read-only";
        case Kind::NoUserDir: return "user preset directory could not be resolved";
        case Kind::BadState: return "preset state is malformed or from another plugin";
        case Kind::EmptyName: return "preset name is empty";
        case Kind::Io: return "preset io: " + io_error;
    }
    return "preset io: " + io_error;
}

// The parameters have been moved from by the time user_dir runs, so it is given the members. That
// works because vendor_ and plugin_name_ are declared before user_, and members are initialized in
// the order of their declaration.
PresetLibrary::PresetLibrary(std::string vendor, std::string plugin_name, std::uint64_t plugin_id,
                             const std::optional<std::string>& descriptor_folder)
    : vendor_(std::move(vendor)),
      plugin_name_(std::move(plugin_name)),
      user_(user_dir(vendor_, plugin_name_, descriptor_folder)),
      plugin_id_(plugin_id) {}

PresetLibrary PresetLibrary::for_plugin(const PluginDescriptor& descriptor,
                                        const std::optional<fs::path>& presets_dir) {
    // State blobs name their plug-in by the hash of its id text. If that text changes, presets
    // saved earlier no longer decode for this library and drop out of its listings.
    PresetLibrary library(descriptor.vendor, descriptor.name, plugin_id(descriptor.id_text), descriptor.preset_folder);
    library.set_factory_folder(factory_dir(presets_dir, program_path()));
    return library;
}

std::optional<fs::path> PresetLibrary::user_dir(std::string_view vendor, std::string_view plugin_name,
                                                const std::optional<std::string>& descriptor_folder) {
    const auto app_data = app_data_dir();
    if (!app_data) return std::nullopt;
    // A folder text that cannot be used, such as "../x" or "...", falls through to the default
    // folder below instead of leaving the library without one.
    if (descriptor_folder) {
        if (auto relative = parse_relative_folder(*descriptor_folder)) return *app_data / *relative;
    }
    return *app_data / "nimbo" / sanitize_file_name(vendor) / sanitize_file_name(plugin_name) / "presets";
}

std::optional<fs::path> PresetLibrary::factory_dir(const std::optional<fs::path>& presets_dir,
                                                   const std::optional<fs::path>& program) {
    std::error_code ec;
    if (presets_dir && fs::is_directory(*presets_dir, ec)) return *presets_dir;
    if (!program || !program->has_filename()) return std::nullopt;
    // The stem drops the last extension, so "synth.exe" looks for "synth.presets" in its own
    // folder.
    auto beside = program->parent_path() / (program->stem().string() + ".presets");
    if (fs::is_directory(beside, ec)) return beside;
    return std::nullopt;
}

std::optional<fs::path> PresetLibrary::pack_folder() const {
    if (!user_) return std::nullopt;
    return *user_ / "packs";
}

void PresetLibrary::walk(const fs::path& root, PresetKind kind, std::vector<Preset>& out) const {
    walk_folder(root, root, 0, kind, out);
}

void PresetLibrary::walk_folder(const fs::path& root, const fs::path& folder, int depth, PresetKind kind,
                                std::vector<Preset>& out) const {
    // The root is depth 0, so files six folders down are still read. Links to folders are
    // followed, and this limit is also what ends a walk round a link that leads back up.
    if (depth > kMaxWalkDepth) return;
    struct Entry {
        std::string name;
        bool folder;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened adds nothing, so a user folder not yet created
    // simply lists no presets.
    if (ec) return;
    // A listing that fails part way keeps the entries read before the failure.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps one unreadable entry from ending the loop, which stops on
        // ec.
        std::error_code entry_ec;
        const bool is_folder = it->is_directory(entry_ec);  // follows links
        if (entry_ec) continue;
        entries.push_back({it->path().filename().string(), is_folder});
    }
    // Byte order of the names, folders and files together, so listings do not depend on the
    // order the file system happens to return.
    std::ranges::sort(entries, {}, &Entry::name);
    for (const auto& entry : entries) {
        const auto path = folder / entry.name;
        if (entry.folder) {
            walk_folder(root, path, depth + 1, kind, out);
        } else if (has_preset_extension(entry.name)) {
            if (auto preset = read_preset(root, path, kind, vendor_, plugin_name_, plugin_id_)) {
                out.push_back(std::move(*preset));
            }
        }
    }
}

std::optional<Preset> PresetLibrary::read_preset(const fs::path& root, const fs::path& file, PresetKind kind,
                                                 std::string_view vendor, std::string_view plugin_name,
                                                 std::uint64_t plugin_id) {
    const auto bytes = read_file(file);
    if (!bytes) return std::nullopt;
    auto view = PresetFile::decode(*bytes);
    if (!view) return std::nullopt;
    // Files of other plug-ins and files with damaged state are not presets of this library.
    if (!StateBlob::decode(view->state, plugin_id)) return std::nullopt;

    auto& meta = view->meta;
    Preset preset;
    // Only the immediate folder counts: "A/B/x.nimbopreset" below the root gets "B", and a file
    // directly in the root gets no category. The user walk starts above the packs folder, so a
    // file lying directly in it gets "packs".
    if (!meta.category.empty()) {
        preset.category = meta.category;
    } else if (const auto holder = file.parent_path(); folder_key(holder) != folder_key(root)) {
        auto folder_name = holder.filename().string();
        if (utf8::is_valid(folder_name)) preset.category = std::move(folder_name);
    }
    // Must come before the uuid is moved out of the metadata in the next step. With an empty uuid
    // the uri ends in a slash, and parse_preset_uri refuses it.
    preset.uri = preset_uri(vendor, plugin_name, meta.uuid);
    preset.uuid = std::move(meta.uuid);
    preset.name = std::move(meta.name);
    preset.tags = std::move(meta.tags);
    preset.path = file;
    preset.author = non_empty(std::move(meta.author));
    preset.comment = non_empty(std::move(meta.comment));
    preset.is_default = meta.is_default;
    preset.kind = kind;
    return preset;
}

bool PresetLibrary::may_rewrite(const fs::path& file) const {
    if (!user_) return false;
    // Packs are installed as they come; a rewrite would make them differ from their source.
    if (const auto packs = pack_folder(); packs && lies_inside(file, *packs)) return false;
    // A link may lead anywhere: only files that really lie in the user folder are this library's.
    std::error_code ec;
    const auto real = fs::canonical(file, ec);
    if (ec) return false;
    // The user folder may itself be reached through a link, and a resolved file would then not lie
    // below the unresolved spelling, so both sides are resolved.
    const auto folder = fs::canonical(*user_, ec);
    if (ec || !lies_inside(real, folder)) return false;
    // The replacing rename would not care that the file is read-only; its owner does.
    const auto status = fs::status(real, ec);
    if (ec) return false;
    constexpr auto kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Any one write bit is enough here; a file without all three, such as mode 0444, is left
    // alone.
    if ((status.permissions() & kWriteBits) == fs::perms::none) return false;
    return may_write(real);
}

void PresetLibrary::give_uuid(Preset& preset) const {
    // A failure leaves the preset listed without a uuid; the next scan tries again.
    if (!may_rewrite(preset.path)) return;
    const auto bytes = read_file(preset.path);
    if (!bytes) return;
    auto uuid = new_uuid();
    const auto rewritten = PresetFile::with_uuid(*bytes, uuid);
    if (!rewritten || !write_file_atomic(preset.path, *rewritten)) return;
    // The preset in memory changes only after the write has succeeded, so a listing does not show
    // a uuid that is missing on disk.
    preset.uuid = std::move(uuid);
    preset.uri = preset_uri(vendor_, plugin_name_, preset.uuid);
}

std::vector<Preset> PresetLibrary::scan() const {
    std::vector<Preset> user;
    if (user_) {
        // The packs folder lies below the user folder, so this walk collects pack presets too,
        // marked User for now. The loop further down tells them apart by path, and may_rewrite
        // keeps give_uuid away from them.
        walk(*user_, PresetKind::User, user);
        for (auto& preset : user) {
            if (preset.uuid.empty()) give_uuid(preset);
        }
    }
    std::vector<Preset> own;
    std::vector<Preset> packs;
    const auto packs_root = pack_folder();
    for (auto& preset : user) {
        if (packs_root && lies_inside(preset.path, *packs_root)) {
            preset.kind = PresetKind::Pack;
            packs.push_back(std::move(preset));
        } else {
            own.push_back(std::move(preset));
        }
    }
    std::vector<Preset> factory;
    if (factory_) walk(*factory_, PresetKind::Factory, factory);

    // A user copy hides a pack or factory preset of the same uuid; presets without one all stay.
    std::vector<Preset> merged;
    merged.reserve(own.size() + packs.size() + factory.size());
    std::set<std::string, std::less<>> seen;
    // This order decides which duplicate stays and differs from the listing order, which puts
    // factory presets first. Within one group, the first file in walk order wins.
    for (auto* group : {&own, &packs, &factory}) {
        for (auto& preset : *group) {
            if (!preset.uuid.empty() && !seen.insert(preset.uuid).second) continue;
            merged.push_back(std::move(preset));
        }
    }
    // Presets equal in kind, category and name keep their walk order, so repeated scans of
    // unchanged folders list them alike.
    std::ranges::stable_sort(merged, listing_before);
    return merged;
}

std::optional<Preset> PresetLibrary::find(std::string_view query) const {
    std::string_view wanted = query;
    const auto uri = parse_preset_uri(query);
    if (uri) {
        // Uris hold sanitized names, so the library's own names are sanitized before comparing:
        // the vendor "A/B" stands there as "A-B".
        if (uri->vendor != sanitize_file_name(vendor_) || uri->plugin != sanitize_file_name(plugin_name_)) {
            return std::nullopt;
        }
        wanted = uri->id;
    }
    // An empty text would match the first preset that has no uuid.
    if (wanted.empty()) return std::nullopt;
    auto presets = scan();
    auto found = std::ranges::find(presets, wanted, &Preset::uuid);
    // The name is compared with the whole query, not with the id cut from a uri. Where several
    // presets share a name, the first in library order is taken, so a factory preset comes before
    // a user one.
    if (found == presets.end()) found = std::ranges::find(presets, query, &Preset::name);
    if (found == presets.end()) return std::nullopt;
    return std::move(*found);
}

PresetResult<StateBlob> PresetLibrary::load(std::string_view query) const {
    const auto preset = find(query);
    if (!preset) return std::unexpected(PresetError{PresetError::Kind::NotFound, {}});
    return load(*preset);
}

PresetResult<StateBlob> PresetLibrary::load(const Preset& preset) const {
    auto blob = read_preset_state(preset.path, plugin_id_);
    // read_preset_state gives none alike for a file it cannot read, a damaged one and one of
    // another plug-in, so a file deleted since the scan also ends as BadState.
    if (!blob) return std::unexpected(PresetError{PresetError::Kind::BadState, {}});
    return std::move(*blob);
}

PresetResult<Preset> PresetLibrary::save(PresetMeta meta, std::span<const StateValue> values,
                                         std::string_view plugin_state) const {
    using Kind = PresetError::Kind;
    if (!user_) return std::unexpected(PresetError{Kind::NoUserDir, {}});
    const auto file_stem = sanitize_file_name(meta.name);
    if (file_stem.empty()) return std::unexpected(PresetError{Kind::EmptyName, {}});

    const auto presets = scan();
    // Only user presets are candidates, so saving under the name of a factory or pack preset makes
    // a new user file. The category compared may come from a folder: a file in "Drums" without a
    // category of its own matches "Drums".
    const auto same = std::ranges::find_if(presets, [&](const Preset& p) {
        return p.kind == PresetKind::User && p.name == meta.name && p.category.value_or("") == meta.category;
    });
    fs::path target;
    if (same != presets.end()) {
        // The uuid passed in gives way to the listed one, so uris already handed out still lead to
        // this preset. The file also stays where it is, whatever path its name would give now.
        meta.uuid = same->uuid;
        target = same->path;
    } else {
        // A uuid that the caller supplies is kept: a copy saved with the uuid of a factory preset
        // hides that preset in the next scan.
        if (meta.uuid.empty()) meta.uuid = new_uuid();
        const auto folder = meta.category.empty() ? *user_ : *user_ / sanitize_file_name(meta.category);
        target = folder / (file_stem + "." + std::string(kPresetExtension));
        // Names that sanitize alike ("a/b" and "a:b"), or a file named for one preset that holds
        // another, must not be overwritten by a new preset: number the new file instead.
        for (int n = 2; taken(target); ++n) {
            // When "Kick.nimbopreset" is taken, "Kick (2).nimbopreset" is tried, then 3 and so on.
            // The number is in the file name only; the metadata keeps "Kick".
            target = folder / (file_stem + " (" + std::to_string(n) + ")." + std::string(kPresetExtension));
        }
    }

    const auto blob = StateBlob::encode(plugin_id_, values, plugin_state, "");
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(io_error(ec.message() + ": " + target.parent_path().string()));
    if (auto written = write_file_atomic(target, PresetFile::encode(meta, blob)); !written) {
        return std::unexpected(io_error(written.error().message));
    }
    // Encoding drops characters such as line breaks, so the result is rebuilt from the file and
    // not from meta: "Snare\nTwo" comes back as "SnareTwo".
    auto saved = read_preset(*user_, target, PresetKind::User, vendor_, plugin_name_, plugin_id_);
    if (!saved) return std::unexpected(PresetError{Kind::BadState, {}});
    return std::move(*saved);
}

std::optional<StateBlob> read_preset_state(const fs::path& file, std::uint64_t plugin_id) {
    const auto bytes = read_file(file);
    if (!bytes) return std::nullopt;
    const auto view = PresetFile::decode(*bytes);
    if (!view) return std::nullopt;
    return StateBlob::decode_for(view->state, plugin_id);
}

// Sanitized names hold no slash, so the first two slashes after the scheme always part the three
// fields again.
std::string preset_uri(std::string_view vendor, std::string_view plugin_name, std::string_view uuid) {
    return std::string(kUriScheme) + sanitize_file_name(vendor) + "/" + sanitize_file_name(plugin_name) + "/" +
           std::string(uuid);
}

std::optional<PresetUri> parse_preset_uri(std::string_view text) {
    if (!text.starts_with(kUriScheme)) return std::nullopt;
    const auto rest = text.substr(kUriScheme.size());
    const auto first = rest.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = rest.find('/', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // In "ab/cd/e" the slashes are at 2 and 5, so the plug-in starts at 3 and is 5 - 2 - 1 = 2
    // characters long.
    PresetUri uri{std::string(rest.substr(0, first)), std::string(rest.substr(first + 1, second - first - 1)),
                  std::string(rest.substr(second + 1))};
    if (uri.vendor.empty() || uri.plugin.empty() || uri.id.empty()) return std::nullopt;
    return uri;
}

std::string sanitize_file_name(std::string_view text) {
    const auto unsafe = [](char32_t cp) {
        return cp <= 0x1f || (cp >= 0x7f && cp <= 0x9f) || std::u32string_view(U"\"*/:<>?\\|").find(cp) != std::u32string_view::npos;
    };
    const auto trimmed = [](char32_t cp) { return cp == '-' || cp == '.' || utf8::is_white_space(cp); };

    std::u32string chars;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Bytes that are not UTF-8 cannot name a file portably; they read as U+FFFD.
        char32_t cp = 0xfffd;
        // Stepping one byte past input that does not decode keeps the loop moving, and valid text
        // after it is still read.
        if (const auto decoded = utf8::decode(text, pos)) cp = *decoded;
        else ++pos;
        if (unsafe(cp)) {
            // A mark is added only when the last character is not one already, so "a/:b" becomes
            // "a-b" and not "a--b". Dashes of the text itself are not merged.
            if (chars.empty() || chars.back() != U'\0') chars.push_back(U'\0');
        } else {
            chars.push_back(cp);
        }
    }
    // Runs of unsafe characters were marked with one U+0000 each (never a character kept).
    std::size_t begin = 0;
    std::size_t end = chars.size();
    // Marks are cut from the ends like real dashes: "?Kick?." loses the mark in front, then the
    // dot and the mark behind, and gives "Kick". If nothing else is left the result is empty,
    // which save and parse_relative_folder check for.
    const auto is_trimmed = [&](char32_t cp) { return cp == U'\0' || trimmed(cp); };
    while (begin < end && is_trimmed(chars[begin])) ++begin;
    while (end > begin && is_trimmed(chars[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) utf8::append(out, chars[i] == U'\0' ? U'-' : chars[i]);
    return out;
}

std::optional<fs::path> parse_relative_folder(std::string_view text) {
    fs::path relative;
    bool any = false;
    std::size_t start = 0;
    // The bound includes the size so that an empty last piece is still visited; the step past the
    // end then stops the loop. In "My/Synth" start goes 0, 3, 9.
    while (start <= text.size()) {
        auto cut = text.find_first_of("/\\", start);
        if (cut == std::string_view::npos) cut = text.size();
        const auto piece = utf8::trim(text.substr(start, cut - start));
        start = cut + 1;
        if (piece.empty() || piece == ".") continue;
        // A climb is refused outright and not folded, so even "a/../b" gives none.
        if (piece == "..") return std::nullopt;
        // Sanitizing turns "C:\x" into "C" and "x", and a leading slash only yields an empty
        // piece. The result therefore stays relative, which matters because joining an absolute
        // path in user_dir would replace the application-data folder.
        if (const auto name = sanitize_file_name(piece); !name.empty()) {
            relative /= name;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return relative;
}

std::string new_uuid() {
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    // Each thread has a source of its own, so calls from several threads need no lock.
    thread_local std::random_device source;
    std::array<unsigned, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = source();
        // One random word supplies four bytes, lowest first, so four words fill all sixteen.
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = (word >> (8 * k)) & 0xff;
    }
    // Only the upper bits are fixed and the rest stay random: 0xab becomes 0x4b here, and in byte
    // 8 below 0xff becomes 0xbf.
    bytes[6] = (bytes[6] & 0x0f) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3f) | 0x80;  // the standard variant
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits, which with
        // the four dashes make the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace nimbo
