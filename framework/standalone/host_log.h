// Where the standalone host's status lines, warnings and errors go: standard error in the
// program, a capturing sink in tests. Each text ends with its own line break.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

namespace nimbo {

// Called from any of the host's threads; a sink must take lines from several threads at once.
using HostLog = std::function<void(std::string_view text)>;

// Writes each text to standard error in one piece.
HostLog stderr_log();

namespace log_detail {
inline std::string as_text(std::string_view text) { return std::string(text); }
inline std::string as_text(const std::string& text) { return text; }
inline std::string as_text(const char* text) { return text; }
template <std::integral T>
std::string as_text(T value) {
    return std::to_string(value);
}
void append_filled(std::string& out, std::string_view& pattern, const std::string& value);
}  // namespace log_detail

// The pattern with each "{}" replaced by the next value, in order: fill_in("{} @ {} Hz", name, 48000).
template <typename... Args>
std::string fill_in(std::string_view pattern, const Args&... values) {
    std::string out;
    (log_detail::append_filled(out, pattern, log_detail::as_text(values)), ...);
    out += pattern;
    return out;
}

}  // namespace nimbo
