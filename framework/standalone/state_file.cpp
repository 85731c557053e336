#include "framework/standalone/state_file.h"

#include <cerrno>
#include <cstring>
#include <expected>
#include <utility>
#include <vector>

#include "framework/core/files.h"
#include "framework/standalone/preset_file.h"
#include "framework/standalone/run.h"

namespace nimbo {

std::vector<std::pair<std::uint32_t, double>> value_pairs(std::span<const StateValue> values) {
    std::vector<std::pair<std::uint32_t, double>> pairs;
    pairs.reserve(values.size());
    for (const StateValue& v : values) pairs.emplace_back(v.host_id, v.value);
    return pairs;
}

StateApplied apply_state_blob(Plugin& instance, std::string_view bytes) {
    // A preset file's metadata is of no use here; its state is what counts.
    const auto preset = PresetFile::decode(bytes);
    const std::string_view state = preset ? preset->state : bytes;
    const auto blob = StateBlob::decode_for(state, plugin_id(instance.descriptor().id_text));
    if (!blob) return {StateApplied::Kind::NotOurs, {}};

    Params& params = *instance.params();
    params.restore_values(value_pairs(blob->values));
    params.load_extra_state(blob->extra_state);
    if (blob->plugin_state) {
        if (auto loaded = instance.load_state(*blob->plugin_state); !loaded) {
            return {StateApplied::Kind::Rejected, loaded.error().message};
        }
    }
    return {};
}

namespace {

// The whole file, or the reason it cannot be read. Only a regular file of a bounded size is read:
// a FIFO would wait for a writer for ever and a device or a huge sparse file would fill memory.
std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::unexpected(std::strerror(EISDIR));
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(without_path(bytes.error().message, path));
    return std::move(*bytes);
}

}  // namespace

void load_state_file(Plugin& instance, const std::filesystem::path& path, const HostLog& log) {
    const auto bytes = read_whole(path);
    if (!bytes) {
        log(fill_in("failed to read state {}: {}\n", path.string(), bytes.error()));
        return;
    }
    const std::string name = instance.descriptor().name;
    const StateApplied applied = apply_state_blob(instance, *bytes);
    switch (applied.kind) {
        case StateApplied::Kind::Applied:
            if (is_verbose()) log(fill_in("loaded state from {}\n", path.string()));
            break;
        case StateApplied::Kind::NotOurs:
            log(fill_in("{} doesn't look like a state file for {} (wrong magic / version / plugin ID)\n", path.string(),
                        name));
            break;
        case StateApplied::Kind::Rejected:
            log(fill_in("{} parsed but {}'s load_state rejected the extra bytes: {}\n", path.string(), name,
                        applied.error));
            break;
    }
}

}  // namespace nimbo
