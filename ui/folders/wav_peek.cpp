/*
 * Works out a WAV file's length by walking its chunk headers, and runs that walk on a separate
 * thread for one current path. A request raises a counter and hands its value to the check; the
 * check stores its answer only if the counter still has that value. Newer requests and resets
 * therefore outdate running checks without stopping them. The state is held by shared pointer, so
 * a check may outlive the WavPeek that started it.
 */
#include "ui/folders/wav_peek.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "framework/core/file_system.h"
#include "framework/core/paths.h"
#include "framework/core/thread_name.h"
#include "framework/core/paths.h"

namespace korvel {

namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Fills the whole buffer or fails. read may return fewer bytes than asked, so it loops; a signal's
// interruption is retried, while end of file or another error gives false.
bool read_exact(int fd, unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint16_t u16_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32_at(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool seek_to(int fd, std::uint64_t target) {
    // A target beyond off_t would turn negative in the cast below.
    if (target > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(fd, static_cast<off_t>(target), SEEK_SET) >= 0;
}

}  // namespace

std::optional<float> peek_wav_seconds(const std::filesystem::path& path) {
    // Opened without waiting, then refused unless it is a regular file: opening a pipe for reading
    // would otherwise wait for a writer for ever.
    const FileDescriptor file(nimbo::open_read_no_wait(path));
    const int fd = file.get();
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    unsigned char head[12];
    if (!read_exact(fd, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    bool format_seen = false;
    bool data_seen = false;
    std::uint16_t format_tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::uint64_t data_size = 0;
    for (;;) {
        unsigned char chunk[8];
        // Running out of chunks ends the walk; the checks after the loop decide whether enough was
        // found.
        if (!read_exact(fd, chunk, sizeof chunk)) break;
        const std::uint32_t size = u32_at(chunk + 4);
        // Start of the chunk's body. The next header is located from here, however much of the
        // body is read below.
        const off_t pos = ::lseek(fd, 0, SEEK_CUR);
        if (pos < 0) return std::nullopt;
        // A shorter body has no room for the bit depth at offset 14 and is skipped like an unknown
        // chunk.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!read_exact(fd, fmt, sizeof fmt)) return std::nullopt;
            format_tag = u16_at(fmt);
            channels = u16_at(fmt + 2);
            rate = u32_at(fmt + 4);
            bits = u16_at(fmt + 14);
            format_seen = true;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            const off_t end = ::lseek(fd, 0, SEEK_END);
            if (end < 0) return std::nullopt;
            const std::uint64_t there = end > pos ? static_cast<std::uint64_t>(end - pos) : 0;
            // The size field may claim more than the file holds. With 1000000 claimed and 400
            // bytes present, 400 count: at 16-bit mono and 100 Hz that is 2 seconds.
            data_size = std::min<std::uint64_t>(size, there);
            data_seen = true;
        }
        // Chunks start on even offsets, so an odd body is followed by a pad byte: size 3 moves on
        // by 4. This seek also undoes the jump to the file's end made for "data", which matters
        // when "fmt " comes later.
        const std::uint64_t next = static_cast<std::uint64_t>(pos) + size + (size % 2);
        if (!seek_to(fd, next)) {
            if (format_seen && data_seen) break;
            return std::nullopt;
        }
        if (format_seen && data_seen) break;
    }
    if (!format_seen || !data_seen || rate == 0 || channels == 0) return std::nullopt;
    std::uint64_t bytes_per_sample = 0;
    // Tag 3 is float and tag 1 is integer PCM; the bit depth must match too, so 32-bit integers
    // are refused.
    if (format_tag == 3 && bits == 32) bytes_per_sample = 4;
    else if (format_tag == 1 && bits == 16) bytes_per_sample = 2;
    else if (format_tag == 1 && bits == 24) bytes_per_sample = 3;
    else return std::nullopt;
    const std::uint64_t frame = bytes_per_sample * channels;
    if (data_size < frame) return std::nullopt;
    // Integer division drops an incomplete last frame.
    const auto frames = static_cast<float>(data_size / frame);
    return frames / std::max(static_cast<float>(rate), 1.0f);
}

WavPeek::WavPeek() : WavPeek(&nimbo::spawn_detached) {}

WavPeek::WavPeek(Spawner spawn) : spawn_(std::move(spawn)) {}

void WavPeek::request(const std::string& path) {
    std::uint64_t n = 0;
    {
        std::lock_guard lock(shared_->mutex);
        // A finished or failed request still counts as current, so asking again for its path
        // starts nothing. After reset() it would.
        if (!shared_->idle && nimbo::same_path(shared_->path, path)) return;
        n = ++shared_->counter;
        shared_->path = path;
        shared_->idle = false;
        shared_->status = {};
    }
    // The lock is released by now: the check takes the same mutex, and a spawner running it inline
    // would deadlock. The lambda captures the shared state and its own copy of the path, not this.
    auto started = spawn_(kThreadName, [shared = shared_, path, n] {
        const std::optional<float> seconds = peek_wav_seconds(path);
        std::lock_guard lock(shared->mutex);
        if (shared->counter != n) return;  // a newer request or a reset came meanwhile
        shared->status = seconds ? Status{State::Known, *seconds} : Status{State::Unusable, 0.0f};
    });
    if (!started) {
        std::lock_guard lock(shared_->mutex);
        // No check will run, so the failure is recorded here; otherwise the status would stay
        // Unknown for good.
        if (shared_->counter == n) shared_->status = {State::Unusable, 0.0f};
    }
}

WavPeek::Status WavPeek::status(const std::string& path) const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->idle || !nimbo::same_path(shared_->path, path)) return {};
    return shared_->status;
}

void WavPeek::reset() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->idle && shared_->path.empty()) return;
    // Outdates a check still running, whose number no longer matches.
    ++shared_->counter;
    shared_->path.clear();
    shared_->idle = true;
    shared_->status = {};
}

std::optional<std::string> WavPeek::current() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->idle) return std::nullopt;
    return shared_->path;
}

}  // namespace korvel
