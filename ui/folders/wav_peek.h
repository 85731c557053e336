// The background length check of a WAV file dragged over the editor. This form knows no lengths:
// every path stays "not known yet".
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace korvel {

class WavPeek {
public:
    enum class State : std::uint8_t { Unknown = 1, Known = 2, Unusable = 3 };
    struct Status {
        State state = State::Unknown;
        float seconds = 0.0f;  // valid when Known
    };

    // Starts a check unless that path is the current request. Editor thread.
    void request(const std::string& path);
    // Unknown while the check runs and for any path but the current request. Editor thread.
    Status status(const std::string& path) const;
    // Forgets the current request. Editor thread.
    void reset();
    // The path being checked, if any.
    std::optional<std::string> current() const;

private:
    mutable std::mutex mutex_;  // guards path_
    std::optional<std::string> path_;
};

}  // namespace korvel
