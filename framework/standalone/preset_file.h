// The two binary forms of a saved plug-in state: the state blob (parameter values plus two opaque
// byte blocks, tagged with the plug-in's id) and the preset file that wraps one with text metadata.
// Every function here is pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo {

// The metadata of one preset. Empty texts mean "none".
struct PresetMeta {
    std::string uuid;
    std::string name;
    std::string category;
    std::string author;
    std::string comment;
    std::vector<std::string> tags;
    bool is_default = false;  // the file's "default" key

    bool operator==(const PresetMeta&) const = default;
};

// A decoded preset file whose state still lies inside the decoded bytes.
struct PresetFileView {
    PresetMeta meta;
    std::string_view state;
};

// A decoded preset file that owns its state bytes.
struct DecodedPresetFile {
    PresetMeta meta;
    std::string state;
};

struct PresetFile {
    // Line breaks inside values are dropped and commas inside tags are dropped, so that every
    // value reads back as the one line it was written as.
    static std::string encode(const PresetMeta& meta, std::string_view state);
    // None for anything that is not a valid preset file; the reason is deliberately not told
    // apart. The state bytes are not looked into.
    static std::optional<PresetFileView> decode(std::string_view bytes);
    // The preset file with its uuid set to `uuid` and every other byte as it was: metadata lines
    // this system does not know, their order and their line endings stay. None when the bytes
    // are not a valid preset file.
    static std::optional<std::string> with_uuid(std::string_view bytes, std::string_view uuid);
};

// PresetFile::decode with the state copied out, for callers that drop the input.
std::optional<DecodedPresetFile> decode_preset_file(std::string_view bytes);

// One host parameter's plain value.
struct StateValue {
    std::uint32_t host_id = 0;
    double value = 0.0;

    bool operator==(const StateValue&) const = default;
};

struct StateBlobError;

struct StateBlob {
    std::vector<StateValue> values;           // in the order the parameter bank collected them
    std::optional<std::string> plugin_state;  // absent when stored with length 0
    std::string extra_state;                  // the parameter bank's own bytes

    bool operator==(const StateBlob&) const = default;

    static std::string encode(std::uint64_t plugin_id, std::span<const StateValue> values,
                              std::string_view plugin_state, std::string_view extra_state);
    static std::expected<StateBlob, StateBlobError> decode(std::string_view bytes, std::uint64_t expected_id);
    // decode, keeping only a success.
    static std::optional<StateBlob> decode_for(std::string_view bytes, std::uint64_t expected_id);
};

// Why a state blob was refused.
struct StateBlobError {
    enum class Kind : std::uint8_t { BadMagic, BadVersion, Truncated, OtherPlugin };

    Kind kind = Kind::BadMagic;
    std::uint32_t version = 0;    // BadVersion: the version found
    std::uint64_t plugin_id = 0;  // OtherPlugin: the id found
    StateBlob blob;               // OtherPlugin: everything that was decoded

    bool operator==(const StateBlobError&) const = default;
};

// The 64-bit FNV-1a hash of a descriptor's id text, which every state blob carries.
constexpr std::uint64_t plugin_id(std::string_view id_text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : id_text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace nimbo
