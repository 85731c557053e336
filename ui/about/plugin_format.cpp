#include "ui/about/plugin_format.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

namespace korvel {

namespace {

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
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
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

std::optional<std::string> own_module_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&own_module_path), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname) {
        return std::nullopt;
    }
    return std::string(info.dli_fname);
}

std::string_view plugin_format() {
    if (plugin_format_of_path(executable_path()) == std::string_view("AUv3")) return "AUv3";
    if (const std::optional<std::string_view> f = plugin_format_of_path(own_module_path().value_or(""))) return *f;
    return "standalone";
}

}  // namespace korvel
