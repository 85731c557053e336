/*
 * Tells the plug-in format by searching lower-cased paths for known endings, wherever in the path
 * they stand. The program's path is asked first, but only for "AUv3"; then the module's own path
 * gives the format, or "standalone" if it has none.
 */
#include "ui/about/plugin_format.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "framework/core/paths.h"
#include "framework/core/process_info.h"

namespace korvel {

namespace {

// Searched from the top, so the order here decides when a path holds several patterns. Patterns
// must be lower case, as the path is folded before the search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFormats{{
    {".appex", "AUv3"},
    {".component", "AUv2"},
    {".vst3", "VST3"},  // before ".vst", which it holds too
    {".clap", "CLAP"},
    {".vst", "VST2"},
    {".lv2", "LV2"},
    {".aaxplugin", "AAX"},
}};

std::string executable_path() {
    const std::optional<std::filesystem::path> path = nimbo::program_path();
    return path ? nimbo::path_text(*path) : std::string();
}

}  // namespace

std::optional<std::string_view> plugin_format_of_path(std::string_view path) {
    std::string lower(path);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [pattern, format] : kFormats)
        if (lower.find(pattern) != std::string::npos) return format;
    return std::nullopt;
}

std::string_view plugin_format() {
    // Any other format in the program's path is ignored, since it would describe the host and not
    // this module.
    if (plugin_format_of_path(executable_path()) == std::string_view("AUv3")) return "AUv3";
    if (const std::optional<std::string_view> f = plugin_format_of_path(nimbo::own_module_path().value_or(""))) return *f;
    return "standalone";
}

}  // namespace korvel
