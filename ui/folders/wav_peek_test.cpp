/*
 * Builds small WAV files byte by byte and compares the length read from them with the expected
 * seconds or refusal. The request tests use a spawner that stores the check bodies, so answers can
 * be made to arrive late or out of order without timing. One last test runs a check on a real
 * thread and polls for its answer.
 */
#include "ui/folders/wav_peek.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/files.h"
#include "framework/testing/fifo.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Writes the lowest byte first, as WAV fields are stored: le(44100, 4) gives 44 ac 00 00 in hex.
std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// A chunk whose size field is the body's length unless given; odd bodies get their pad byte.
std::string chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> size = std::nullopt) {
    std::string out = id + le(size.value_or(static_cast<std::uint32_t>(body.size())), 4) + body;
    if (body.size() % 2) out += '\0';
    return out;
}

std::string fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t size = 16) {
    // Field order fixes the offsets the reader relies on: tag at 0, channels at 2, rate at 4, bits
    // at 14. The byte rate and frame size in between are filled in but not read by
    // peek_wav_seconds.
    std::string body = le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                       le(channels * bits / 8, 2) + le(bits, 2);
    // Size 18 appends two zero bytes, as in an extended header; size 14 cuts off the bit depth.
    body.resize(size, '\0');
    return chunk("fmt ", body);
}

// A given size changes just the header's claim, not the bytes written, which lets a chunk promise
// more than it has.
std::string data(std::size_t bytes, std::optional<std::uint32_t> size = std::nullopt) {
    return chunk("data", std::string(bytes, '\x01'), size);
}

// The RIFF size counts the four bytes of "WAVE" as well as the chunks.
std::string riff(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

// Gives each test an empty directory of its own and removes it afterwards.
class WavPeekFiles : public ::testing::Test {
protected:
    WavPeekFiles() {
        // Clears what an aborted run with the same process number may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~WavPeekFiles() override { fs::remove_all(dir_); }
    fs::path file(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        EXPECT_TRUE(nimbo::write_file(path, bytes));
        return path;
    }
    const fs::path& dir() const { return dir_; }

private:
    // Process number and test name keep tests that run in parallel apart. The fixture is
    // constructed while its test is current, so current_test_info() is not null here.
    fs::path dir_ = fs::temp_directory_path() /
                    ("korvel-wav-peek-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(WavPeekFiles, SecondsFromTheHeadersAlone) {
    struct Row {
        const char* what;
        std::string bytes;
        std::optional<float> want;  // none: refused
    };
    // Expected seconds are data bytes / (bytes per sample * channels) / rate. For the first row
    // 1764000 / 4 is 441000 frames, and at 44100 Hz that is 10 seconds. In the row with too little
    // data, 3 bytes do not fill one 4-byte stereo frame. The MP3 row passes its length explicitly
    // because the literal contains zero bytes.
    const std::vector<Row> rows = {
        {"16-bit stereo", riff(fmt(1, 2, 44100, 16) + data(1764000)), 10.0f},
        {"24-bit mono", riff(fmt(1, 1, 48000, 24) + data(3 * 24000)), 0.5f},
        {"32-bit float", riff(fmt(3, 1, 1000, 32) + data(4000)), 1.0f},
        {"8-bit PCM", riff(fmt(1, 1, 1000, 8) + data(1000)), std::nullopt},
        {"32-bit integer PCM", riff(fmt(1, 1, 1000, 32) + data(4000)), std::nullopt},
        {"64-bit float", riff(fmt(3, 1, 1000, 64) + data(8000)), std::nullopt},
        {"data before fmt", riff(data(2000) + fmt(1, 1, 1000, 16)), 1.0f},
        {"data running past the end", riff(fmt(1, 1, 100, 16) + data(400, 1000000)), 2.0f},
        {"data shorter than a frame", riff(fmt(1, 2, 1000, 16) + data(3)), std::nullopt},
        {"odd chunk padded", riff(chunk("junk", "abc") + fmt(1, 1, 1000, 16) + data(1000)), 0.5f},
        {"extended fmt", riff(fmt(1, 1, 1000, 16, 18) + data(1000)), 0.5f},
        {"short fmt skipped", riff(fmt(1, 1, 1000, 16, 14) + data(1000)), std::nullopt},
        {"no data", riff(fmt(1, 1, 1000, 16)), std::nullopt},
        {"zero rate", riff(fmt(1, 1, 0, 16) + data(1000)), std::nullopt},
        {"zero channels", riff(fmt(1, 0, 1000, 16) + data(1000)), std::nullopt},
        {"not RIFF", "RIFX" + riff(fmt(1, 1, 1000, 16) + data(1000)).substr(4), std::nullopt},
        {"not WAVE", riff(fmt(1, 1, 1000, 16) + data(1000)).replace(8, 4, "AVI "), std::nullopt},
        {"MP3 bytes", std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(200, '\xff'), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows) {
        // Each row overwrites the same file, so rows must be checked one after another.
        const auto got = peek_wav_seconds(file("a.wav", row.bytes));
        if (row.want) {
            ASSERT_TRUE(got) << row.what;
            EXPECT_FLOAT_EQ(*got, *row.want) << row.what;
        } else {
            EXPECT_FALSE(got) << row.what;
        }
    }
}

TEST_F(WavPeekFiles, OnlyRegularFilesAreOpened) {
    EXPECT_FALSE(peek_wav_seconds(dir() / "missing.wav"));
    // A directory may open for reading, but it is not a regular file.
    EXPECT_FALSE(peek_wav_seconds(dir()));
    const fs::path fifo = dir() / "pipe.wav";
    if (!nimbo::testing::make_fifo(fifo)) GTEST_SKIP() << "no named pipes in this file system";
    EXPECT_FALSE(peek_wav_seconds(fifo)) << "returns at once instead of waiting for a writer";
}

// Holds the check bodies back so the test decides when each one finishes.
struct HeldSpawner {
    std::vector<std::function<void()>> bodies;
    bool refuse = false;
    WavPeek::Spawner spawner() {
        // Captures this, so the HeldSpawner must outlive the WavPeek that uses it; the test
        // declares it first for that reason.
        return [this](std::string name, std::function<void()> body) -> nimbo::Result<void> {
            EXPECT_EQ(name, "korvel-wav-peek");
            if (refuse) return nimbo::fail("no threads");
            bodies.push_back(std::move(body));
            return {};
        };
    }
};

TEST_F(WavPeekFiles, OnlyTheCurrentRequestsAnswerLands) {
    const std::string good = file("good.wav", riff(fmt(1, 1, 1000, 16) + data(4000))).string();
    const std::string bad = file("bad.wav", "nothing").string();
    HeldSpawner spawned;
    WavPeek peek(spawned.spawner());

    peek.request(good);
    // The first check has not run yet, so this shows that a pending request is enough to suppress
    // a second one.
    peek.request(good);
    EXPECT_EQ(spawned.bodies.size(), 1u) << "a request is never repeated for the same file";
    EXPECT_EQ(peek.status(good).state, WavPeek::State::Unknown);

    peek.request(bad);
    // Back to the good file after bad, with a doubled slash. This is a new request because bad was
    // current, and its body is number 2.
    peek.request(dir().string() + "//good.wav");
    ASSERT_EQ(spawned.bodies.size(), 3u);
    // The newest check finishes first; 4000 bytes of 16-bit mono at 1000 Hz are 2 seconds.
    spawned.bodies[2]();
    EXPECT_EQ(peek.status(good).state, WavPeek::State::Known) << "the same file by another spelling";
    EXPECT_FLOAT_EQ(peek.status(good).seconds, 2.0f);
    // The two older checks finish last. Body 1 would report Unusable if its outdated counter were
    // ignored.
    spawned.bodies[1]();
    spawned.bodies[0]();
    EXPECT_EQ(peek.status(good).state, WavPeek::State::Known) << "stale answers change nothing";
    EXPECT_EQ(peek.status(bad).state, WavPeek::State::Unknown) << "another path than the current one";

    peek.request(bad);
    // The reset comes while the check is pending, so the body run next must leave no answer.
    peek.reset();
    spawned.bodies.back()();
    EXPECT_EQ(peek.status(bad).state, WavPeek::State::Unknown);
    EXPECT_EQ(peek.current(), std::nullopt);

    // After a reset the same path is asked anew, which adds the fifth body.
    peek.request(bad);
    spawned.bodies.back()();
    EXPECT_EQ(peek.status(bad).state, WavPeek::State::Unusable);
    peek.request(bad);
    EXPECT_EQ(spawned.bodies.size(), 5u) << "not asked again after a failure";

    // With the spawner refusing, the answer must be there as soon as request returns, since no
    // body will ever supply it.
    spawned.refuse = true;
    peek.request(good);
    EXPECT_EQ(peek.status(good).state, WavPeek::State::Unusable) << "no thread could be started";
}

// Same fixture under its own suite name, for the test that uses real threads.
class WavPeekThreads : public WavPeekFiles {};

TEST_F(WavPeekThreads, AnswerOnTheirOwn) {
    const std::string good = file("good.wav", riff(fmt(1, 1, 1000, 16) + data(6000))).string();
    // The default constructor uses the real detached spawner, so the answer arrives at an unknown
    // moment.
    WavPeek peek;
    peek.request(good);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops at the first answer of either kind, or after ten seconds so that a lost answer fails
    // the test instead of hanging it.
    while (peek.status(good).state == WavPeek::State::Unknown && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(peek.status(good).state, WavPeek::State::Known);
    EXPECT_FLOAT_EQ(peek.status(good).seconds, 3.0f);
}

}  // namespace
}  // namespace korvel
