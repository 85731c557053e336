// Preset files and the state blob inside them: a decoded file encodes to a file that decodes the
// same, the blob likewise, and a blob of this plug-in is applied the way a preset load applies it
// (parameter values, then the plug-in's own state) and played.
#include "framework/standalone/preset_file.h"
#include "fuzz/fuzz_plugin.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = nimbo::PresetFile::decode(fuzz::as_text(data, size));
    if (!file) return 0;
    const std::string encoded = nimbo::PresetFile::encode(file->meta, file->state);
    const auto again = nimbo::PresetFile::decode(encoded);
    fuzz::check(again.has_value(), "an encoded preset file does not decode");
    fuzz::check(again->state == file->state, "a preset file's state changes in a round trip");
    fuzz::check(nimbo::PresetFile::encode(again->meta, again->state) == encoded,
                "a preset file encodes differently after a round trip");

    const std::uint64_t id = nimbo::plugin_id(plugin_descriptor().id_text);
    const auto blob = nimbo::StateBlob::decode_for(file->state, id);
    if (!blob) return 0;
    const std::string blob_bytes = nimbo::StateBlob::encode(id, blob->values, blob->plugin_state.value_or(""), blob->extra_state);
    // Bytes are compared, not values: a stored NaN is the same NaN however unequal it compares.
    const auto blob_again = nimbo::StateBlob::decode_for(blob_bytes, id);
    fuzz::check(blob_again.has_value(), "an encoded state blob does not decode");
    fuzz::check(nimbo::StateBlob::encode(id, blob_again->values, blob_again->plugin_state.value_or(""),
                                         blob_again->extra_state) == blob_bytes,
                "a state blob encodes differently after a round trip");

    auto instance = fuzz::ready_instance();
    std::vector<std::pair<std::uint32_t, double>> pairs;
    for (const auto& v : blob->values) pairs.emplace_back(v.host_id, v.value);
    instance->params()->restore_values(pairs);
    if (blob->plugin_state && !instance->load_state(*blob->plugin_state)) return 0;
    fuzz::play_instance(*instance);
    fuzz::check_state_round_trip(*instance);
    return 0;
}
