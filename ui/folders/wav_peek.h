// The length of a WAV file from its header chunks alone, and the background check of the file
// dragged over the editor: one request at a time, and only the answer to the current request
// lands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/core/result.h"

namespace korvel {

// Seconds of audio in a WAV file of 16- or 24-bit PCM or 32-bit float, read from its "fmt " and
// "data" chunk headers by seeking past everything else. None for anything else, and for what is
// not a regular file: a pipe or a device would block the reader. Any thread.
std::optional<float> peek_wav_seconds(const std::filesystem::path& path);

class WavPeek {
public:
    // Unknown: no answer yet (or asked about another path); Unusable: not a readable WAV file, or
    // no thread could check it.
    enum class State : std::uint8_t { Unknown = 1, Known = 2, Unusable = 3 };
    struct Status {
        State state = State::Unknown;
        float seconds = 0.0f;  // valid when Known
    };
    // Starts a detached, self-naming thread; tests hold the bodies back.
    using Spawner = std::function<nimbo::Result<void>(std::string name, std::function<void()> body)>;
    static constexpr const char* kThreadName = "korvel-wav-peek";

    WavPeek();
    explicit WavPeek(Spawner spawn);

    // Starts a check on a thread of its own unless `path` is the current request already (even
    // one that failed). Editor thread.
    void request(const std::string& path);
    // The current request's answer when `path` is that request's path, else Unknown. Editor
    // thread.
    Status status(const std::string& path) const;
    // Forgets the current request; an answer still on its way is dropped. Editor thread.
    void reset();
    // The path being checked, if any.
    std::optional<std::string> current() const;

private:
    // Shared with the running checks. The mutex guards every field; no file is read under it.
    struct Shared {
        std::mutex mutex;
        std::string path;           // empty: no request
        std::uint64_t counter = 0;  // raised by every new request and reset
        bool idle = true;
        Status status;
    };

    Spawner spawn_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace korvel
