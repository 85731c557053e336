// The command line: arguments are the input's NUL-separated pieces, up to a byte 0x01 after which
// come NIMBO_STANDALONE_* environment lines of the form NAME=value. A parse gives the same
// result every time, and the texts the host parses later (routings) are parsed too.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/standalone/cli.h"
#include "framework/standalone/routing.h"
#include "fuzz/fuzz_checks.h"

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = korvel::fuzz::as_text(data, size);
    const std::size_t cut = std::min(input.find('\x01'), input.size());
    std::vector<std::string> args;
    if (cut > 0) args = split(input.substr(0, cut), '\0');
    std::map<std::string, std::string> env;
    if (cut < input.size()) {
        for (const auto& line : split(input.substr(cut + 1), '\n')) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) env["NIMBO_STANDALONE_" + line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    const nimbo::EnvLookup lookup = [&env](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };

    std::ostringstream out1, out2;
    const auto first = nimbo::parse_command_line(args, lookup, out1);
    const auto second = nimbo::parse_command_line(args, lookup, out2);
    korvel::fuzz::check(first.has_value() == second.has_value() && out1.str() == out2.str(),
                        "the command line parses differently twice");
    if (!first) {
        korvel::fuzz::check(first.error().message == second.error().message, "a parse error changes");
        korvel::fuzz::check(!first.error().message.empty(), "a parse error without a message");
        return 0;
    }
    // A tempo of NaN is no different from itself, however unequal it compares.
    nimbo::CliOptions a = *first, b = *second;
    if (a.bpm && b.bpm && std::isnan(*a.bpm) && std::isnan(*b.bpm)) a.bpm = b.bpm = 0.0;
    korvel::fuzz::check(a == b, "the command line parses differently twice");
    if (first->output_channels) (void)nimbo::parse_channel_routing(*first->output_channels);
    if (first->input_channels) (void)nimbo::parse_channel_routing(*first->input_channels);
    (void)nimbo::requested_buffer_frames(*first);
    return 0;
}
