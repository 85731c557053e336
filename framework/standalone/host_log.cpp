/*
 * Supplies the standard error sink and the step that fill_in folds over its values, which eats the
 * pattern one hole at a time.
 */
#include "framework/standalone/host_log.h"

#include <cstdio>

namespace nimbo {

HostLog stderr_log() {
    return [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
}

namespace log_detail {

void append_filled(std::string& out, std::string_view& pattern, const std::string& value) {
    const auto hole = pattern.find("{}");
    // More values than holes: the extra ones are dropped.
    if (hole == std::string_view::npos) return;
    out += pattern.substr(0, hole);
    out += value;
    pattern.remove_prefix(hole + 2);
}

}  // namespace log_detail

}  // namespace nimbo
