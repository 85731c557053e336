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

private:
    mutable std::mutex mutex_;  // guards text_
    std::string text_;
};

}  // namespace nimbo::testing
