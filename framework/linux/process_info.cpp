// The process's own paths, arguments and environment on Linux, through /proc and the dynamic
// linker.
#include "framework/core/process_info.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "framework/core/text.h"

namespace nimbo {

std::optional<std::filesystem::path> program_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> own_module_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&own_module_path), &info) == 0 || !info.dli_fname) return std::nullopt;
    std::string path = info.dli_fname;
    if (path.empty() || !utf8::is_valid(path)) return std::nullopt;
    return path;
}

std::vector<std::string> process_args() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    return args;
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

// A Linux program shares its parent's terminal from the start.
void attach_parent_console() {}

}  // namespace nimbo
