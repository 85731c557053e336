#include "ui/folders/wav_peek.h"

namespace korvel {

void WavPeek::request(const std::string& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
}

WavPeek::Status WavPeek::status(const std::string&) const { return {}; }

void WavPeek::reset() {
    std::lock_guard lock(mutex_);
    path_.reset();
}

std::optional<std::string> WavPeek::current() const {
    std::lock_guard lock(mutex_);
    return path_;
}

}  // namespace korvel
