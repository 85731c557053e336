// For tests of the standalone host: a HostLog sink that collects what any thread prints.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "framework/standalone/host_log.h"

namespace nimbo::testing {

class LineSink {
public:
    // The sink must outlive every thread that prints through the log.
    HostLog log() {
        return [this](std::string_view text) {
            std::lock_guard lock(mutex_);
            text_ += text;
        };
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool has(std::string_view line) const { return text().find(line) != std::string::npos; }
    // How often the text occurs in what was logged.
    std::size_t count(std::string_view piece) const {
        const std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(piece); at != std::string::npos; at = all.find(piece, at + piece.size())) ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;  // guards text_
    std::string text_;
};

}  // namespace nimbo::testing
