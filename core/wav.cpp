/*
 * Turns RIFF/WAVE bytes into mono float samples, writes such samples back as 16-bit PCM, and fills
 * in the oscillator samples of a sound or patch that still need loading. Decoding and probing both
 * go through one layout step, which parses the chunks, accepts a few sample formats and counts
 * whole frames. Loading resolves a stored UTF-8 path against an optional base folder, reads the
 * file, decodes it and swaps a new immutable sample into the oscillator. Parsed data stays a view
 * into the caller's bytes, so those bytes must outlive it, while a decoded sample owns its floats.
 */
#include "core/wav.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>

#include "core/patch.h"
#include "framework/core/files.h"
#include "framework/core/numeric.h"
#include "framework/core/text.h"

namespace korvel {

namespace fs = std::filesystem;
namespace utf8 = nimbo::utf8;

namespace {

constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
// The smallest file that can hold the 12-byte RIFF header, a chunk header with 16 format bytes
// (24) and an empty data chunk's header (8): 12 + 24 + 8 = 44. It is also the exact header size
// the encoder writes.
constexpr std::size_t kMinWavBytes = 44;
constexpr std::size_t kFmtMinBytes = 16;
constexpr std::uint32_t kMaxWriteRate = 192000;
constexpr const char* kFallbackName = "wave";

// Going through unsigned char keeps bytes of 0x80 and above from sign-extending, and the 32-bit
// unsigned result makes a shift by 24 well defined. There is no range check, so callers must know
// the offset is inside the view.
std::uint32_t byte_at(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(b, at) | byte_at(b, at + 1) << 8);
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    return byte_at(b, at) | byte_at(b, at + 1) << 8 | byte_at(b, at + 2) << 16 | byte_at(b, at + 3) << 24;
}

void put_le16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put_le32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The bytes of one frame for the formats we decode; 0 for the others.
std::size_t frame_bytes(const WavInfo& info) {
    const std::size_t ch = info.channels;
    if (info.format_tag == WavInfo::kFormatFloat && info.bits_per_sample == 32) return ch * 4;
    if (info.format_tag == WavInfo::kFormatPcm && info.bits_per_sample == 16) return ch * 2;
    if (info.format_tag == WavInfo::kFormatPcm && info.bits_per_sample == 24) return ch * 3;
    return 0;
}

// Exists only for files that passed every check in layout_of, so both counts are at least 1 and
// frames * frame_bytes never exceeds the data size.
struct Layout {
    WavInfo info;
    std::size_t frame_bytes = 0;
    std::size_t frames = 0;
};

// Steps shared by decoding and probing: a parsed file of a decodable format with at least one frame.
std::optional<Layout> layout_of(std::string_view bytes) {
    auto info = WavInfo::parse(bytes);
    if (!info || info->sample_rate == 0 || info->channels == 0) return std::nullopt;
    const std::size_t f = frame_bytes(*info);
    if (f == 0 || info->data.size() < f) return std::nullopt;
    return Layout{*info, f, info->data.size() / f};
}

// Integer formats are scaled by a power of two so that the most negative value is exactly -1.0:
// 16-bit 0x8000 is -32768 and becomes -1.0, while 32767 lands just below 1.0. Floats are not
// limited to that range. The format must be one that frame_bytes accepts, since anything that is
// neither float nor 16-bit is read as 24-bit.
float sample_value(const WavInfo& info, std::string_view b, std::size_t at) {
    if (info.format_tag == WavInfo::kFormatFloat) {
        const float v = std::bit_cast<float>(le32(b, at));
        // A broken file must not put NaN or infinity into the voice's arithmetic.
        return std::isfinite(v) ? v : 0.0f;
    }
    if (info.bits_per_sample == 16) return static_cast<float>(static_cast<std::int16_t>(le16(b, at))) * 0x1p-15f;
    std::int32_t v = static_cast<std::int32_t>(byte_at(b, at) | byte_at(b, at + 1) << 8 | byte_at(b, at + 2) << 16);
    // Extends the 24-bit sign by hand: bytes FF FF FF read as 0xFFFFFF, and subtracting 0x1000000
    // gives -1.
    if (v & 0x800000) v -= 0x1000000;
    return static_cast<float>(v) * 0x1p-23f;
}

// The UTF-8 form of a path's native text, and whether every character had one. Bytes that are
// not UTF-8 (or unpaired UTF-16 surrogates) become U+FFFD.
struct PathText {
    std::string text;
    bool lossless = true;
};

// The character width picks the branch at compile time: one-byte paths are decoded as UTF-8, wider
// ones as UTF-16 code units.
template <typename CharT>
PathText utf8_of_native(std::basic_string_view<CharT> s) {
    PathText out;
    out.text.reserve(s.size());
    if constexpr (sizeof(CharT) == 1) {
        const std::string_view bytes(reinterpret_cast<const char*>(s.data()), s.size());
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            if (const auto cp = utf8::decode(bytes, pos)) {
                utf8::append(out.text, *cp);
            } else {
                utf8::append(out.text, 0xFFFD);
                out.lossless = false;
                // Skipping a single byte lets decoding pick up again at the next valid character,
                // and guarantees that the loop ends.
                ++pos;
            }
        }
    } else {
        for (std::size_t i = 0; i < s.size(); ++i) {
            char32_t cp = static_cast<char32_t>(s[i]);
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600. The extra increment skips the low half, which would
                // otherwise be seen as unpaired.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = 0xFFFD;
                out.lossless = false;
            }
            utf8::append(out.text, cp);
        }
    }
    return out;
}

PathText utf8_of(const fs::path& p) {
    return utf8_of_native(std::basic_string_view<fs::path::value_type>(p.native()));
}

// Kit files carry UTF-8 text; the path type takes it as such on every platform.
fs::path path_of_utf8(std::string_view text) {
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The last component of a path (split on both separators), or "wave" when that is empty or not
// valid UTF-8.
std::string name_from_path_text(std::string_view path) {
    const std::string_view name = nimbo::file_name_of(path);
    return !name.empty() && utf8::is_valid(name) ? std::string(name) : kFallbackName;
}

std::string name_from_path(const fs::path& p) {
    using CharT = fs::path::value_type;
    const std::basic_string_view<CharT> native(p.native());
    // The closing zero is required because find_last_of takes this array as a null-terminated
    // string. The backslash splits names on every platform, not just on Windows.
    const CharT separators[] = {CharT('/'), CharT('\\'), CharT(0)};
    const auto cut = native.find_last_of(separators);
    const auto last = cut == native.npos ? native : native.substr(cut + 1);
    const PathText name = utf8_of_native(last);
    // A path ending in a separator leaves an empty name, and a name with replaced characters is
    // not kept either; both give the fallback.
    return !name.text.empty() && name.lossless ? name.text : kFallbackName;
}

// An absolute path is used as it stands and ignores the base folder. A relative one without a base
// folder gives nothing, so the caller can leave the sample for a later load.
std::optional<fs::path> resolve(std::string_view stored, const std::optional<fs::path>& base_folder) {
    fs::path p = path_of_utf8(stored);
    if (p.is_absolute()) return p;
    if (!base_folder) return std::nullopt;
    return *base_folder / p;
}

}  // namespace

// Walks the chunks in file order and needs both a format and a data chunk, in either order. If one
// is repeated, the last wins. The size field in the RIFF header is not consulted; the real byte
// count sets the end. Whether the format can be decoded is decided later, in layout_of.
std::optional<WavInfo> WavInfo::parse(std::string_view bytes) {
    if (bytes.size() < kMinWavBytes || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    WavInfo info;
    bool have_fmt = false;
    bool have_data = false;
    // Offsets are 64-bit so that a size field near 4 GiB cannot wrap the walk back into the file.
    const std::uint64_t end = bytes.size();
    std::uint64_t pos = kRiffHeaderBytes;
    while (pos + kChunkHeaderBytes <= end) {
        const std::string_view id = bytes.substr(static_cast<std::size_t>(pos), 4);
        const std::uint64_t size = le32(bytes, static_cast<std::size_t>(pos + 4));
        const std::uint64_t content = pos + kChunkHeaderBytes;
        // A chunk that claims more bytes than remain is cut to what is there, so a truncated
        // recording still yields its data. The loop condition ensures content is not past end, so
        // the subtraction cannot wrap.
        const std::uint64_t available = std::min(size, end - content);
        const std::string_view body = bytes.substr(static_cast<std::size_t>(content), static_cast<std::size_t>(available));
        if (id == "fmt " && body.size() >= kFmtMinBytes) {
            info.format_tag = le16(body, 0);
            info.channels = le16(body, 2);
            info.sample_rate = le32(body, 4);
            info.bits_per_sample = le16(body, 14);
            have_fmt = true;
        } else if (id == "data") {
            info.data = body;
            have_data = true;
        }
        // Chunks are padded to an even length.
        pos = content + size + (size & 1);
    }
    if (!have_fmt || !have_data) return std::nullopt;
    return info;
}

// Mixes all channels down to mono by averaging them, so a stereo frame of 1.0 and 0.0 becomes 0.5.
// The name is only a placeholder, which load_osc_samples replaces with the file's own.
std::optional<Sample> decode_wav(std::string_view bytes) {
    const auto layout = layout_of(bytes);
    if (!layout) return std::nullopt;
    const WavInfo& info = layout->info;
    const std::size_t sample_bytes = layout->frame_bytes / info.channels;

    Sample sample;
    sample.name = kFallbackName;
    sample.rate = static_cast<float>(info.sample_rate);
    sample.data.reserve(layout->frames);
    for (std::size_t frame = 0; frame < layout->frames; ++frame) {
        std::size_t at = frame * layout->frame_bytes;
        // A double sum keeps the mean of large finite floats finite.
        double sum = 0.0;
        for (std::size_t ch = 0; ch < info.channels; ++ch, at += sample_bytes) {
            sum += sample_value(info, info.data, at);
        }
        sample.data.push_back(static_cast<float>(sum / info.channels));
    }
    return sample;
}

// Uses the same checks as decode_wav, so it succeeds for exactly the same files but converts no
// samples. The frame count equals the length decoding would produce.
std::optional<WavProbe> probe_wav(std::string_view bytes) {
    const auto layout = layout_of(bytes);
    if (!layout) return std::nullopt;
    return WavProbe{layout->frames, layout->info.sample_rate};
}

std::string encode_wav_mono16(const Sample& sample) {
    // A rate of 0 (unknown) or NaN still has to give a playable file.
    const auto rate = static_cast<std::uint32_t>(
        nimbo::clamp_to<std::int64_t>(nimbo::round_to<std::int64_t>(static_cast<double>(sample.rate)), 1, kMaxWriteRate));
    const auto data_bytes = static_cast<std::uint32_t>(2 * sample.data.size());

    std::string out;
    out.reserve(kMinWavBytes + 2 * sample.data.size());
    out += "RIFF";
    // The RIFF size counts everything after its own field: 4 for "WAVE", 24 for the format chunk,
    // 8 for the data header, then the samples. Three samples give 6 data bytes, a RIFF size of 42
    // and a 50-byte file.
    put_le32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put_le32(out, 16);
    put_le16(out, WavInfo::kFormatPcm);
    put_le16(out, 1);
    put_le32(out, rate);
    // Bytes per second, then bytes per frame, then bits per sample; with one 16-bit channel a
    // frame is 2 bytes.
    put_le32(out, 2 * rate);
    put_le16(out, 2);
    put_le16(out, 16);
    out += "data";
    put_le32(out, data_bytes);
    for (const float v : sample.data) {
        // Full scale is symmetric: -1.0 gives -32767, like 1.0 gives 32767.
        const float clamped = std::isnan(v) ? 0.0f : nimbo::clamp_to(v, -1.0f, 1.0f);
        const auto s = nimbo::clamp_to<std::int32_t>(nimbo::round_to<std::int32_t>(clamped * 32767.0f), -32768, 32767);
        put_le16(out, static_cast<std::uint16_t>(s));
    }
    return out;
}

// The plain string form yields a sample with no frames and a rate of 0, holding just a path to
// load from. The legacy form can carry its frames inline. A reference with neither path nor frames
// gives null.
std::shared_ptr<const Sample> Sample::from_sample_json(const SampleJson& ref) {
    if (const auto* path = std::get_if<std::string>(&ref.form)) {
        if (path->empty()) return nullptr;
        return std::make_shared<const Sample>(Sample{name_from_path_text(*path), *path, {}, 0.0f});
    }
    const auto& legacy = std::get<SampleJson::Legacy>(ref.form);
    if (legacy.frames.empty() && legacy.path.empty()) return nullptr;
    return std::make_shared<const Sample>(Sample{
        legacy.name.empty() ? name_from_path_text(legacy.path) : legacy.name, legacy.path, legacy.frames, legacy.rate});
}

// Samples are shared and const, so a change replaces the pointer and other holders keep the old
// object. The result tells whether any pointer was replaced, which can be true even when no file
// could be read.
bool load_osc_samples(Sound& sound, const std::optional<fs::path>& base_folder) {
    bool changed = false;
    for (Osc& osc : sound.osc) {
        if (!osc.sample || !osc.sample->needs_loading()) continue;
        const auto resolved = resolve(osc.sample->path, base_folder);
        if (!resolved) continue;
        std::string resolved_text = utf8_of(*resolved).text;

        // read_file refuses pipes, devices and oversized files, so a bad path cannot hang or
        // exhaust the loader.
        const auto bytes = nimbo::read_file(*resolved);
        auto decoded = bytes ? decode_wav(*bytes) : std::nullopt;
        if (decoded) {
            decoded->name = name_from_path(*resolved);
            decoded->path = std::move(resolved_text);
            osc.sample = std::make_shared<const Sample>(std::move(*decoded));
            // A failed load keeps the name and rate and stores just the resolved path. Once the
            // stored text equals the resolved one, further failures change nothing and do not
            // report a change.
            changed = true;
        } else if (resolved_text != osc.sample->path) {
            // Keep the resolved path so a later load, from any folder, finds the file.
            osc.sample = std::make_shared<const Sample>(
                Sample{osc.sample->name, std::move(resolved_text), {}, osc.sample->rate});
            changed = true;
        }
    }
    return changed;
}

bool Sound::load_samples(Sound& sound, const std::optional<fs::path>& base_folder) {
    return load_osc_samples(sound, base_folder);
}

// The load call stands to the left of the "or" because short-circuiting would otherwise skip the
// remaining sounds after the first change.
bool Patch::load_samples(Patch& patch, const std::optional<fs::path>& base_folder) {
    bool changed = false;
    // Every sound is loaded, whatever the ones before it did.
    for (Sound& sound : patch.sounds) changed = Sound::load_samples(sound, base_folder) || changed;
    return changed;
}

}  // namespace korvel
