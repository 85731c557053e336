/*
 * Writes and reads the two nested binary forms byte by byte, in little-endian order whatever the
 * machine. A preset file is a magic, a version, a length-prefixed text of key=value lines and a
 * length-prefixed state; a state blob is a magic, a version, a plug-in id, counted parameter
 * values and two length-prefixed blocks. Encoders and decoders share the same fixed offsets, so a
 * change to one side needs the other. Decoders check each length against the bytes at hand before
 * they read or copy.
 */
#include "framework/standalone/preset_file.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>

#include "framework/core/text.h"

namespace nimbo {
namespace {

constexpr std::string_view kPresetMagic = "NMPS";
constexpr std::string_view kBlobMagic = "OAST";
// Shared by both forms and compared for equality, so raising it makes the decoders refuse every
// existing preset file and blob.
constexpr std::uint32_t kFormatVersion = 1;
// A 4-byte host id followed by the 8 bytes of a double.
constexpr std::size_t kBlobEntryBytes = 12;

// Appends the lowest byte first: the 32-bit value 0x0102 becomes 02 01 00 00. Callers name T
// explicitly because it fixes the width in the file, while the size of std::size_t may vary.
template <typename T>
void put_le(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Reads a little-endian integer at pos; the caller has checked that it fits.
template <typename T>
T get_le(std::string_view bytes, std::size_t pos) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended over the
        // higher bits.
        value |= static_cast<T>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    }
    return value;
}

// True when `length` bytes starting at pos lie inside `size` bytes, without overflowing.
bool fits(std::size_t size, std::size_t pos, std::uint64_t length) { return pos <= size && length <= size - pos; }

// A value must stay one line: both kinds of line break are dropped, nothing else changes.
std::string clean_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

// The value may contain '=', since reading splits a line at its first one.
void put_line(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += '=';
    text += clean_value(value);
    text += '\n';
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty tag.
std::vector<std::string> split_tags(std::string_view value) {
    std::vector<std::string> tags;
    std::size_t start = 0;
    while (true) {
        const auto comma = value.find(',', start);
        tags.emplace_back(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return tags;
        start = comma + 1;
    }
}

// Lines without '=' and unknown keys are skipped. Each known key is simply assigned, so the last
// line of a key wins.
void apply_line(PresetMeta& meta, std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const auto key = line.substr(0, eq);
    const auto value = line.substr(eq + 1);
    if (key == "uuid") meta.uuid = value;
    else if (key == "name") meta.name = value;
    else if (key == "category") meta.category = value;
    else if (key == "author") meta.author = value;
    else if (key == "comment") meta.comment = value;
    else if (key == "tags") meta.tags = split_tags(value);
    else if (key == "default") meta.is_default = value == "1";
}

PresetMeta parse_meta(std::string_view text) {
    PresetMeta meta;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            // A last line without a line feed keeps a carriage return it ends with.
            apply_line(meta, text.substr(start));
            break;
        }
        auto line = text.substr(start, lf - start);
        // Takes off one carriage return, so text with CRLF line endings reads the same as text
        // with plain line feeds.
        if (line.ends_with('\r')) line.remove_suffix(1);
        apply_line(meta, line);
        start = lf + 1;
    }
    return meta;
}

}  // namespace

std::string PresetFile::encode(const PresetMeta& meta, std::string_view state) {
    std::string text;
    // Emptiness is judged before cleaning, so a value of only line breaks still writes its key.
    const std::pair<std::string_view, const std::string&> fields[] = {
        {"uuid", meta.uuid}, {"name", meta.name}, {"category", meta.category},
        {"author", meta.author}, {"comment", meta.comment},
    };
    for (const auto& [key, value] : fields) {
        if (!value.empty()) put_line(text, key, value);
    }
    std::string tags;
    for (std::size_t i = 0; i < meta.tags.size(); ++i) {
        if (i > 0) tags += ',';
        // Commas go because they separate tags: {"a,b", "c"} is written as "ab,c". Otherwise it
        // would read back as three tags.
        std::ranges::copy_if(meta.tags[i], std::back_inserter(tags), [](char c) { return c != ','; });
    }
    if (!tags.empty()) put_line(text, "tags", tags);
    if (meta.is_default) put_line(text, "default", "1");

    std::string out;
    // The 20 fixed bytes are the magic, version and text length at 4 bytes each, plus 8 for the
    // state length.
    out.reserve(20 + text.size() + state.size());
    out += kPresetMagic;
    put_le<std::uint32_t>(out, kFormatVersion);
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
    put_le<std::uint64_t>(out, state.size());
    out += state;
    return out;
}

std::optional<PresetFileView> PresetFile::decode(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != kPresetMagic) return std::nullopt;
    if (get_le<std::uint32_t>(bytes, 4) != kFormatVersion) return std::nullopt;
    // Widened to 64 bits so that adding 20 below cannot wrap round.
    const std::uint64_t meta_len = get_le<std::uint32_t>(bytes, 8);
    // The 20 includes the 8-byte state length after the text, so this one check also covers
    // reading that length at 12 + meta_len.
    if (20 + meta_len > bytes.size()) return std::nullopt;
    const auto meta_text = bytes.substr(12, meta_len);
    if (!utf8::is_valid(meta_text)) return std::nullopt;
    const std::size_t state_pos = 20 + meta_len;
    const auto state_len = get_le<std::uint64_t>(bytes, 12 + meta_len);
    // Bytes after the state are tolerated. With 10 bytes of text the state starts at 30, so a
    // 35-byte file may claim up to 5 state bytes.
    if (!fits(bytes.size(), state_pos, state_len)) return std::nullopt;
    // The metadata is copied, but the state still points into the caller's bytes, which must
    // outlive the view.
    return PresetFileView{parse_meta(meta_text), bytes.substr(state_pos, state_len)};
}

std::optional<std::string> PresetFile::with_uuid(std::string_view bytes, std::string_view uuid) {
    // Run for its checks alone: once it succeeds, the lengths and offsets used below are known to
    // lie inside the bytes.
    if (!decode(bytes)) return std::nullopt;
    const std::size_t meta_len = get_le<std::uint32_t>(bytes, 8);
    const auto meta_text = bytes.substr(12, meta_len);
    // The new uuid goes first, where the encoder writes it; any earlier uuid line (an empty one)
    // goes, since the last line of a key would win over it.
    std::string text;
    // Being first also keeps the new line from running into a last line that lacks its line feed.
    put_line(text, "uuid", uuid);
    std::size_t start = 0;
    while (start < meta_text.size()) {
        const auto lf = meta_text.find('\n', start);
        // The line feed belongs to the line, so each kept line is copied with its own ending.
        const std::size_t end = lf == std::string_view::npos ? meta_text.size() : lf + 1;
        const auto line = meta_text.substr(start, end - start);
        if (!line.starts_with("uuid=")) text += line;
        start = end;
    }
    std::string out;
    out.reserve(bytes.size() + text.size());
    // Magic and version are taken over as they are; only the text length has to be written anew.
    out += bytes.substr(0, 8);
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
    // Carries over the state length, the state and whatever follows it.
    out += bytes.substr(12 + meta_len);
    return out;
}

std::optional<DecodedPresetFile> decode_preset_file(std::string_view bytes) {
    auto view = PresetFile::decode(bytes);
    if (!view) return std::nullopt;
    return DecodedPresetFile{std::move(view->meta), std::string(view->state)};
}

std::string StateBlob::encode(std::uint64_t plugin_id, std::span<const StateValue> values,
                              std::string_view plugin_state, std::string_view extra_state) {
    std::string out;
    // The 36 fixed bytes are 4 + 4 + 8 + 4 for the head and 8 for each block length. Two values, 5
    // state bytes and no extra bytes make 36 + 24 + 5 = 65.
    out.reserve(36 + kBlobEntryBytes * values.size() + plugin_state.size() + extra_state.size());
    out += kBlobMagic;
    put_le<std::uint32_t>(out, kFormatVersion);
    put_le<std::uint64_t>(out, plugin_id);
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(values.size()));
    for (const auto& entry : values) {
        put_le<std::uint32_t>(out, entry.host_id);
        // Stores the bit pattern, so each double reads back exactly, without rounding through
        // text.
        put_le<std::uint64_t>(out, std::bit_cast<std::uint64_t>(entry.value));
    }
    put_le<std::uint64_t>(out, plugin_state.size());
    out += plugin_state;
    put_le<std::uint64_t>(out, extra_state.size());
    out += extra_state;
    return out;
}

std::expected<StateBlob, StateBlobError> StateBlob::decode(std::string_view bytes, std::uint64_t expected_id) {
    using Kind = StateBlobError::Kind;
    const auto refuse = [](Kind kind, std::uint32_t version = 0, std::uint64_t id = 0, StateBlob decoded = {}) {
        return std::unexpected(StateBlobError{kind, version, id, std::move(decoded)});
    };
    const std::size_t size = bytes.size();
    // Input too short to hold magic and version counts as a bad magic, not as truncated.
    if (size < 8 || bytes.substr(0, 4) != kBlobMagic) return refuse(Kind::BadMagic);
    // Checked before the remaining head, so a short blob of another version still reports its
    // version.
    if (const auto version = get_le<std::uint32_t>(bytes, 4); version != kFormatVersion) {
        return refuse(Kind::BadVersion, version);
    }
    // The head ends at 20: magic, version, 8-byte id and 4-byte count.
    if (size < 20) return refuse(Kind::Truncated);

    const auto found_id = get_le<std::uint64_t>(bytes, 8);
    const auto count = get_le<std::uint32_t>(bytes, 16);
    StateBlob blob;
    // A damaged count must not demand more room than the bytes could ever fill.
    blob.values.reserve(std::min<std::size_t>(count, (size - 20) / kBlobEntryBytes));
    std::size_t pos = 20;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Tested for each entry, so a count far too large stops at the end of the bytes instead of
        // running through all its rounds.
        if (!fits(size, pos, kBlobEntryBytes)) return refuse(Kind::Truncated);
        blob.values.push_back({get_le<std::uint32_t>(bytes, pos),
                               std::bit_cast<double>(get_le<std::uint64_t>(bytes, pos + 4))});
        pos += kBlobEntryBytes;
    }

    if (!fits(size, pos, 8)) return refuse(Kind::Truncated);
    const auto state_len = get_le<std::uint64_t>(bytes, pos);
    pos += 8;
    if (state_len != 0) {
        if (!fits(size, pos, state_len)) return refuse(Kind::Truncated);
        blob.plugin_state.emplace(bytes.substr(pos, state_len));
        pos += state_len;
    }

    // Blobs written before the second block existed simply end here.
    if (fits(size, pos, 8)) {
        // Fewer than 8 bytes left are accepted with an empty extra state, but once a length is
        // present its bytes must all be there.
        const auto extra_len = get_le<std::uint64_t>(bytes, pos);
        pos += 8;
        if (!fits(size, pos, extra_len)) return refuse(Kind::Truncated);
        blob.extra_state.assign(bytes.substr(pos, extra_len));
    }

    // Compared last, so that a damaged blob of another plug-in reports the damage.
    if (found_id != expected_id) {
        // The whole decoded blob travels inside the error, so a caller can still use the values of
        // another plug-in's state.
        return refuse(Kind::OtherPlugin, 0, found_id, std::move(blob));
    }
    return blob;
}

// Drops the reason for a refusal, including the blob that an OtherPlugin error carries.
std::optional<StateBlob> StateBlob::decode_for(std::string_view bytes, std::uint64_t expected_id) {
    auto blob = decode(bytes, expected_id);
    if (!blob) return std::nullopt;
    return std::move(*blob);
}

}  // namespace nimbo
