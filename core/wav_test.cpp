/*
 * Checks the WAV reader and writer against files built in memory, and the loading of sample
 * references against files in a temporary folder. The byte helpers nest: numbers go into chunks,
 * chunks into a RIFF file, so a case can spoil one part and keep the rest well formed. Parsing,
 * decoding and probing run over the same bytes, which holds the three to one view of what a usable
 * file is. The loading tests share a fixture that makes a folder before each test and removes it
 * afterwards, and they follow the shared sample pointers to tell a replaced sample from an
 * untouched one.
 */
#include "core/wav.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/patch.h"
#include "framework/core/files.h"
#include "framework/testing/fifo.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// ---- Building WAV bytes by hand, little-endian.

std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Lowest byte first: le32(1000) gives E8 03 00 00.
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

// Takes ints so that bytes above 0x7F can be listed plainly; a braced list of char would refuse
// them as narrowing where char is signed.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

// Values go through int16_t, so negative ones are stored in two's complement: -32768 is 0x8000 and
// comes out as 00 80. Keep the inputs within 16 bits, since a larger one would wrap and not
// saturate.
std::string pcm16(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    return out;
}

// memcpy carries over the bit pattern unchanged, which lets NaN and the infinities reach the file.
// For 0.5f the pattern is 0x3F000000, written as 00 00 00 3F.
std::string float32(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        out += le32(bits);
    }
    return out;
}

// A chunk whose size field is the content's length unless `size` says otherwise; odd contents
// get their pad byte.
std::string chunk(std::string_view id, std::string_view content, std::optional<std::uint32_t> size = {}) {
    std::string out(id);
    out += le32(size.value_or(static_cast<std::uint32_t>(content.size())));
    out += content;
    // The pad byte is not counted in the size field: "abc" states size 3 but takes 4 + 4 + 3 + 1 =
    // 12 bytes.
    if (!size && content.size() % 2 == 1) out += '\0';
    return out;
}

std::string fmt(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    // Bytes in one frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 48000 Hz
    // the byte rate next to it becomes 192000. Zero channels simply give zero for both, so fmt can
    // also build headers that must be refused.
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    return chunk("fmt ", le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits));
}

// RIFF/WAVE around the given chunks; the RIFF size is not checked by readers.
std::string riff(const std::string& chunks) {
    // The size counts "WAVE" and the chunks but not the eight bytes before them. Cases that append
    // bytes after this call therefore have a file longer than the size says.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string mono16(std::initializer_list<int> values, std::uint32_t rate = 48000) {
    return riff(fmt(1, 1, rate, 16) + chunk("data", pcm16(values)));
}

// ---- The chunk walk.

TEST(WavInfo, ReadsFormatFieldsAndDataRange) {
    // The file needs a named variable: info->data is a view into it and would dangle if parse were
    // given a temporary.
    const std::string file = riff(fmt(3, 2, 96000, 32) + chunk("data", "12345678"));
    const auto info = WavInfo::parse(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format_tag, 3);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sample_rate, 96000u);
    EXPECT_EQ(info->bits_per_sample, 32);
    EXPECT_EQ(info->data, "12345678");
}

TEST(WavInfo, WalksChunksInAnyOrderWithPadding) {
    struct Case {
        const char* name;
        std::string file;
        std::uint32_t rate;
        std::string_view data;
    };
    // The "abc" chunk needs its pad byte skipped, or the walk would look for the next id one byte
    // too early. The "data" that claims 1000 bytes has only 4 left in the file, so those 4 are
    // what is expected. A "fmt " of 12 bytes lacks the 16 that the fields need and must not stop
    // the walk from reaching the full one.
    const Case cases[] = {
        {"odd LIST chunk padded before fmt",
         riff(chunk("LIST", "abc") + fmt(1, 1, 44100, 16) + chunk("data", "wxyz")), 44100, "wxyz"},
        {"data before fmt", riff(chunk("data", "wxyz") + fmt(1, 1, 22050, 16)), 22050, "wxyz"},
        {"fmt with extension bytes",
         riff(chunk("fmt ", le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + le16(0)) +
              chunk("data", "wxyz")),
         8000, "wxyz"},
        {"later chunks win",
         riff(fmt(1, 1, 11025, 16) + chunk("data", "aaaa") + fmt(1, 1, 32000, 16) + chunk("data", "bb")), 32000,
         "bb"},
        {"data size past the end is cut", riff(fmt(1, 1, 48000, 16)) + "data" + le32(1000) + "wxyz", 48000, "wxyz"},
        {"short fmt skipped, full one used",
         riff(chunk("fmt ", "0123456789ab") + fmt(1, 1, 16000, 16) + chunk("data", "wxyz")), 16000, "wxyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = WavInfo::parse(c.file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->sample_rate, c.rate);
        EXPECT_EQ(info->data, c.data);
    }
}

TEST(WavInfo, RefusesWhatIsNotAWaveFile) {
    // Four samples make 44 + 8 = 52 bytes, so the cut to 43 below drops the last byte of the
    // "data" size field as well as the audio.
    const std::string good = mono16({1, 2, 3, 4});
    std::string not_riff = good;
    not_riff[0] = 'X';
    std::string not_wave = good;
    // Offset 8 is the W of "WAVE", after the four bytes of "RIFF" and the four of the size.
    not_wave[8] = 'X';
    // Only 8 of the 16 format bytes are in the file, so the chunk is too short to use.
    const std::string cut_fmt = riff(chunk("data", std::string(20, '\0'))) + "fmt " + le32(16) + std::string(8, '\0');
    // A size of 0xFFFFFFFF plus its pad byte is exactly 2^32: offsets that wrapped at 32 bits
    // would land on the chunk's own content and find the "data" chunk hidden there.
    const std::string wrapping = riff(fmt(1, 1, 48000, 16) + "JUNK" + le32(0xFFFFFFFF) + chunk("data", "wxyz"));

    // The fillers make the files with a missing or cut chunk longer than 44 bytes (60, 52 and 56),
    // so they cannot be refused for their length and the chunk walk itself is tested.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"shorter than 44 bytes", good.substr(0, 43)},
        {"no RIFF signature", not_riff},
        {"no WAVE signature", not_wave},
        {"no data chunk", riff(fmt(1, 1, 48000, 16) + chunk("LIST", std::string(16, 'x')))},
        {"no fmt chunk", riff(chunk("data", std::string(32, 'x')))},
        {"fmt cut by the end of the file", cut_fmt},
        {"huge chunk size does not wrap", wrapping},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WavInfo::parse(c.file));
        EXPECT_FALSE(decode_wav(c.file));
        EXPECT_FALSE(probe_wav(c.file));
    }
}

// ---- Decoding and probing.

TEST(DecodeWav, MixesEveryFormatToMono) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Integers are divided by 32768 or 8388608, so the lowest value gives exactly -1 and the
    // highest stays just below 1. Channels are averaged: 3, 6 and 9 give 6. A non-finite value
    // counts as 0 but still takes its place in the mean, so NaN with 1 gives 0.5. Twice 3e38 is
    // beyond the float range, so that mean cannot come from a plain float sum. With 100, 300 and 5
    // in stereo, the lone 5 is half a frame and is dropped.
    const struct {
        const char* name;
        std::string file;
        std::vector<float> expected;
    } cases[] = {
        {"16-bit mono", mono16({0, 16384, -32768, 32767}), {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        {"16-bit stereo mean", riff(fmt(1, 2, 48000, 16) + chunk("data", pcm16({16384, -16384, 32767, 32767}))),
         {0.0f, 32767.0f / 32768.0f}},
        {"16-bit three channels", riff(fmt(1, 3, 48000, 16) + chunk("data", pcm16({3, 6, 9}))),
         {6.0f / 32768.0f}},
        {"24-bit mono",
         riff(fmt(1, 1, 48000, 24) + chunk("data", bytes({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00,
                                                          0xFF, 0xFF, 0xFF}))),
         {-1.0f, 8388607.0f / 8388608.0f, 0x1p-23f, -0x1p-23f}},
        {"24-bit stereo", riff(fmt(1, 2, 48000, 24) + chunk("data", bytes({0, 0, 0x40, 0, 0, 0xC0}))), {0.0f}},
        {"float stereo", riff(fmt(3, 2, 48000, 32) + chunk("data", float32({0.25f, 0.75f, -2.0f, 1.0f}))),
         {0.5f, -0.5f}},
        {"non-finite floats count as silence",
         riff(fmt(3, 2, 48000, 32) + chunk("data", float32({kNan, 1.0f, kInf, -kInf, 0.5f, -kInf}))),
         {0.5f, 0.0f, 0.25f}},
        {"huge finite floats keep a finite mean",
         riff(fmt(3, 2, 48000, 32) + chunk("data", float32({3e38f, 3e38f}))), {3e38f}},
        {"trailing partial frame ignored", riff(fmt(1, 2, 48000, 16) + chunk("data", pcm16({100, 300, 5}))),
         {200.0f / 32768.0f}},
        {"frames a too-long data chunk holds", riff(fmt(1, 1, 48000, 16)) + "data" + le32(4000) + pcm16({8192, 5}),
         {0.25f, 5.0f / 32768.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sample = decode_wav(c.file);
        ASSERT_TRUE(sample);
        // Compared without a tolerance: dividing a 16-bit or 24-bit integer by a power of two is
        // exact in a float.
        EXPECT_EQ(sample->data, c.expected);
        EXPECT_EQ(sample->name, "wave");
        EXPECT_EQ(sample->path, "");
        EXPECT_EQ(sample->rate, 48000.0f);
        // Probing must report the very frame count that decoding yields, also for cut data and
        // partial frames, or a caller deciding by the probe would be misled.
        EXPECT_EQ(probe_wav(c.file), (WavProbe{c.expected.size(), 48000}));
    }
}

TEST(DecodeWav, RefusesFormatsItCannotPlay) {
    // A 16-bit stereo frame takes 4 bytes, so the 3 bytes of "abc" hold none. The cases after it
    // do hold data, so what refuses them is the format, the rate or the channel count.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"stereo header with an empty data chunk", riff(fmt(1, 2, 48000, 16) + chunk("data", ""))},
        {"less than one frame", riff(fmt(1, 2, 48000, 16) + chunk("data", "abc") + chunk("LIST", "xxxxxxxx"))},
        {"8-bit PCM", riff(fmt(1, 1, 48000, 8) + chunk("data", "abcdefgh"))},
        {"32-bit PCM", riff(fmt(1, 1, 48000, 32) + chunk("data", "abcdefgh"))},
        {"64-bit float", riff(fmt(3, 1, 48000, 64) + chunk("data", "abcdefgh"))},
        {"16-bit float", riff(fmt(3, 1, 48000, 16) + chunk("data", "abcdefgh"))},
        {"extensible format", riff(fmt(0xFFFE, 1, 48000, 16) + chunk("data", "abcdefgh"))},
        {"zero rate", riff(fmt(1, 1, 0, 16) + chunk("data", "abcdefgh"))},
        {"zero channels", riff(fmt(1, 0, 48000, 16) + chunk("data", "abcdefgh"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk walk accepts these files and reports their fields; only the two calls that
        // need playable audio turn them down.
        EXPECT_TRUE(WavInfo::parse(c.file));
        EXPECT_FALSE(decode_wav(c.file));
        EXPECT_FALSE(probe_wav(c.file));
    }
}

// ---- Encoding.

TEST(EncodeWav, WritesTheExactMono16File) {
    // 0.5 * 32767 is 16383.5, which rounds to 16384, and -1 becomes -32767, not -32768. The RIFF
    // size is the 36 header bytes after its own field plus 3 samples of 2 bytes.
    const Sample sample{"kick.wav", "", {0.5f, -1.0f, 1.0f}, 44100.0f};
    const std::string expected = "RIFF" + le32(36 + 6) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
                                 le32(44100) + le32(88200) + le16(2) + le16(16) + "data" + le32(6) +
                                 pcm16({16384, -32767, 32767});
    EXPECT_EQ(encode_wav_mono16(sample), expected);

    const std::string empty = encode_wav_mono16(Sample{"", "", {}, 8000.0f});
    EXPECT_EQ(empty.size(), 44u);
    EXPECT_FALSE(decode_wav(empty));  // a file without frames reads as nothing
}

// The rate is rounded to a whole number and then held between 1 and 192000. 0.4 would round to 0
// and is raised to 1, the lowest rate written, because a file with rate 0 could not be decoded
// again. NaN also ends up at 1.
TEST(EncodeWav, RoundsAndClampsTheRate) {
    const struct {
        float rate;
        std::uint32_t written;
    } cases[] = {
        {44100.4f, 44100}, {44100.5f, 44101}, {0.0f, 1}, {0.4f, 1}, {-48000.0f, 1},
        {500000.0f, 192000}, {192000.0f, 192000}, {std::numeric_limits<float>::quiet_NaN(), 1},
        {std::numeric_limits<float>::infinity(), 192000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string file = encode_wav_mono16(Sample{"", "", {0.0f}, c.rate});
        // The rate sits at offset 24: 12 bytes of RIFF header, 8 of chunk header, then 2 each for
        // format and channels. The byte rate follows at 28 and is twice the rate, as a mono 16-bit
        // frame has 2 bytes.
        EXPECT_EQ(file.substr(24, 4), le32(c.written));
        EXPECT_EQ(file.substr(28, 4), le32(2 * c.written));
    }
}

// Values are clamped to -1..1 and scaled by 32767 on both sides, so -32768 is not written even for
// minus infinity. NaN becomes silence.
TEST(EncodeWav, SaturatesValues) {
    const struct {
        float value;
        int written;
    } cases[] = {
        {2.0f, 32767},
        {-2.0f, -32767},
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16384},  // 16383.5 rounds away from zero
        {-0.5f, -16384},
        {1.0f / 32767.0f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string file = encode_wav_mono16(Sample{"", "", {c.value}, 48000.0f});
        ASSERT_EQ(file.size(), 46u);
        EXPECT_EQ(file.substr(44), pcm16({c.written}));
    }
}

TEST(EncodeWav, DecodesBackToTheSameAudio) {
    // Name and path are set here but not compared below, since a WAV file carries neither and
    // decoding names its result "wave".
    const Sample original{"snare.wav", "/kits/snare.wav", {0.0f, 0.25f, -0.75f, 0.999f}, 22050.0f};
    const auto decoded = decode_wav(encode_wav_mono16(original));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rate, 22050.0f);
    ASSERT_EQ(decoded->data.size(), original.data.size());
    // Written at 32767 steps per unit, read back at 32768: the two scales differ by design.
    for (std::size_t i = 0; i < original.data.size(); ++i) {
        // -0.75 * 32767 is -24575.25, stored as -24575 and read back as -24575 / 32768, about
        // -0.74997. The result is known exactly, so no tolerance is needed.
        EXPECT_EQ(decoded->data[i], std::round(original.data[i] * 32767.0f) / 32768.0f) << i;
    }
}

// ---- Sample references from sound files.

TEST(SampleJson, PathFormNamesTheSampleAfterItsFile) {
    // The name is what follows the last slash or backslash, on either platform. "kits/" leaves
    // nothing after the slash, and the byte 0xFF cannot occur in UTF-8, so both fall back to
    // "wave".
    const struct {
        std::string path;
        const char* name;
    } cases[] = {
        {"C:\\drums\\kick.wav", "kick.wav"},
        {"kits/kick.wav", "kick.wav"},
        {"snare.wav", "snare.wav"},
        {"kits/", "wave"},
        {"kits/\xFF.wav", "wave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto sample = Sample::from_sample_json(SampleJson{c.path});
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->name, c.name);
        // The path keeps its text as stored, even when the name had to fall back.
        EXPECT_EQ(sample->path, c.path);
        EXPECT_TRUE(sample->data.empty());
        EXPECT_EQ(sample->rate, 0.0f);
        EXPECT_TRUE(sample->needs_loading());
    }
    // An empty path has nothing to load from, so it gives no sample at all.
    EXPECT_FALSE(Sample::from_sample_json(SampleJson{""}));
}

TEST(SampleJson, LegacyObjectCarriesItsAudio) {
    using Legacy = SampleJson::Legacy;
    // A sample needs frames or a path; a name or a rate alone gives none. The name is the given
    // one, else the file name of the path, else "wave".
    const struct {
        const char* name;
        Legacy ref;
        const char* sample_name;  // nullptr: no sample
    } cases[] = {
        {"empty object", Legacy{}, nullptr},
        {"name and rate only", Legacy{"kick", "", 44100.0f, {}}, nullptr},
        {"frames without name or path", Legacy{"", "", 44100.0f, {0.5f, -0.5f}}, "wave"},
        {"path without name", Legacy{"", "kits\\kick.wav", 0.0f, {}}, "kick.wav"},
        {"given name kept", Legacy{"Big Kick", "kits/kick.wav", 48000.0f, {0.25f}}, "Big Kick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sample = Sample::from_sample_json(SampleJson{c.ref});
        if (!c.sample_name) {
            EXPECT_FALSE(sample);
            continue;
        }
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->name, c.sample_name);
        EXPECT_EQ(sample->path, c.ref.path);
        EXPECT_EQ(sample->data, c.ref.frames);
        EXPECT_EQ(sample->rate, c.ref.rate);
    }
}

// ---- Loading the audio of references.

class LoadSamples : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        dir_ = fs::temp_directory_path() /
               ("korvel-wav-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Creates dir_ on the way to its subfolder, so both exist when a test starts.
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A failed ASSERT returns only from this helper. The test is marked as failed but carries on
    // without the file.
    void write(const fs::path& file, const std::string& content) { ASSERT_TRUE(nimbo::write_file(file, content)); }

    // Has no frames, so the sample needs loading. The name "old" lets a test see whether loading
    // replaced it.
    static SampleRef reference(std::string path, std::string name = "old", float rate = 0.0f) {
        return std::make_shared<const Sample>(Sample{std::move(name), std::move(path), {}, rate});
    }

    static Sound sound_with(SampleRef sample, int osc = 0) {
        Sound sound;
        sound.osc[osc].wave = Wave::Wav;
        sound.osc[osc].sample = std::move(sample);
        return sound;
    }

    std::string text(const fs::path& p) { return p.string(); }

    fs::path dir_;
};

TEST_F(LoadSamples, LoadsAbsoluteAndRelativePaths) {
    write(dir_ / "sub" / "kick.wav", mono16({16384, -16384}, 44100));
    const struct {
        const char* name;
        std::string stored;
        std::optional<fs::path> base;
    } cases[] = {
        {"absolute path, no base", text(dir_ / "sub" / "kick.wav"), std::nullopt},
        {"absolute path ignores the base", text(dir_ / "sub" / "kick.wav"), fs::path("/nowhere")},
        {"relative path joined to the base", "sub/kick.wav", dir_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses oscillator 2, so a loader that looked only at the first would fail here.
        Sound sound = sound_with(reference(c.stored), 2);
        // Loading must put a new sample in place and leave the shared one alone; this clone still
        // points at the old one and would show a change made to it.
        const Sound before = Sound::clone(sound);
        EXPECT_TRUE(Sound::load_samples(sound, c.base));
        const SampleRef& loaded = sound.osc[2].sample;
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->name, "kick.wav");
        // Compared as paths, not strings, so the kind of separator does not matter.
        EXPECT_EQ(fs::path(loaded->path), dir_ / "sub" / "kick.wav");
        EXPECT_EQ(loaded->data, (std::vector<float>{0.5f, -0.5f}));
        EXPECT_EQ(loaded->rate, 44100.0f);
        // A copy made before still holds the old, untouched reference.
        EXPECT_TRUE(before.osc[2].sample->needs_loading());
        EXPECT_EQ(before.osc[2].sample->path, c.stored);
        // Nothing is left to load.
        EXPECT_FALSE(Sound::load_samples(sound, c.base));
    }
}

TEST_F(LoadSamples, LeavesWhatItCannotOrNeedNotLoad) {
    write(dir_ / "kick.wav", mono16({1, 2}));
    // Its path names a file that would load, so only the audio it already holds can keep it from
    // being replaced.
    const SampleRef with_audio = std::make_shared<const Sample>(Sample{"mine", text(dir_ / "kick.wav"), {0.1f}, 8000.0f});
    const SampleRef unstored = std::make_shared<const Sample>(Sample{"wave", "", {0.1f}, 8000.0f});
    const struct {
        const char* name;
        SampleRef sample;
        std::optional<fs::path> base;
    } cases[] = {
        {"no sample", nullptr, dir_},
        {"relative path without a base", reference("kick.wav"), std::nullopt},
        {"sample already holds audio", with_audio, dir_},
        {"audio never stored in a file", unstored, dir_},
        {"missing absolute file", reference(text(dir_ / "gone.wav")), std::nullopt},
        {"a folder in place of the file", reference(text(dir_ / "sub")), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sound sound = sound_with(c.sample);
        // Both absolute paths that fail also report false: the resolved path is the stored one, so
        // there is nothing new to put in the reference.
        EXPECT_FALSE(load_osc_samples(sound, c.base));
        EXPECT_EQ(sound.osc[0].sample, c.sample);  // the very same reference
    }
}

TEST_F(LoadSamples, KeepsTheResolvedPathWhenTheFileFails) {
    // At 46 bytes the text is longer than a 44-byte WAV header, so it is refused for its content
    // and not its length.
    write(dir_ / "noise.wav", "not a wave file at all, just some text to read");
    for (const char* stored : {"missing.wav", "noise.wav"}) {
        SCOPED_TRACE(stored);
        Sound sound = sound_with(reference(stored, "Kick", 22050.0f));
        // True although no audio was loaded: the relative path was replaced by the resolved one,
        // which makes a new sample. Name and rate carry over from the old reference.
        EXPECT_TRUE(load_osc_samples(sound, dir_));
        const SampleRef& kept = sound.osc[0].sample;
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->name, "Kick");
        EXPECT_EQ(fs::path(kept->path), dir_ / stored);
        EXPECT_TRUE(kept->data.empty());
        EXPECT_EQ(kept->rate, 22050.0f);
        // The reference is absolute now, so a second try changes nothing.
        EXPECT_FALSE(load_osc_samples(sound, dir_));
        EXPECT_EQ(sound.osc[0].sample, kept);
    }
}

TEST_F(LoadSamples, RefusesFilesThatAreNotRegular) {
    // Opening a pipe with no writer would block the loader for good.
    const fs::path fifo = dir_ / "pipe.wav";
    if (!nimbo::testing::make_fifo(fifo)) GTEST_SKIP() << "no named pipes in this file system";
    Sound sound = sound_with(reference(text(fifo)));
    // The pipe counts as a file that cannot be loaded, and its path is already absolute, so the
    // reference stays as it was.
    EXPECT_FALSE(load_osc_samples(sound, std::nullopt));
    EXPECT_TRUE(sound.osc[0].sample->needs_loading());
}

TEST_F(LoadSamples, NamesFilesWhoseNamesAreNotText) {
    // On Windows a path holds wide characters, so a name with a stray byte cannot be made there.
    if constexpr (!std::is_same_v<fs::path::value_type, char>) {
        GTEST_SKIP() << "file names here are UTF-16 text, never stray bytes";
    }
    const std::string odd_name = "k\xFF.wav";
    write(dir_ / odd_name, mono16({16384}));
    // The reference holds the raw byte, which is what finds the file on disk. The loaded sample's
    // path is made valid UTF-8, so the two texts differ.
    Sound sound = sound_with(reference(odd_name));
    EXPECT_TRUE(load_osc_samples(sound, dir_));
    const SampleRef& loaded = sound.osc[0].sample;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "wave");
    EXPECT_EQ(loaded->path, text(dir_) + "/k\xEF\xBF\xBD.wav");  // U+FFFD in place of the bad byte
    EXPECT_EQ(loaded->data, std::vector<float>{0.5f});
}

TEST_F(LoadSamples, KitLoadsEverySound) {
    write(dir_ / "a.wav", mono16({8192}));
    write(dir_ / "b.wav", mono16({-8192}));
    Patch kit;
    // No oscillator of a new kit refers to a file, so nothing changes.
    EXPECT_FALSE(Patch::load_samples(kit, dir_));

    // The three references sit in different sounds and oscillators, so a loop that stopped early,
    // for instance after the first change, would miss one. The missing file must not hold back the
    // other two.
    kit.sounds[1].osc[0].sample = reference("a.wav");
    kit.sounds[4].osc[3].sample = reference("b.wav");
    kit.sounds[5].osc[1].sample = reference("missing.wav");
    EXPECT_TRUE(Patch::load_samples(kit, dir_));
    EXPECT_EQ(kit.sounds[1].osc[0].sample->data, std::vector<float>{0.25f});
    EXPECT_EQ(kit.sounds[4].osc[3].sample->data, std::vector<float>{-0.25f});
    EXPECT_EQ(fs::path(kit.sounds[5].osc[1].sample->path), dir_ / "missing.wav");
}

}  // namespace
}  // namespace korvel
