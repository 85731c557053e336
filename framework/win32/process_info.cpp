// The process's own paths, arguments, environment and console on Windows.
#include "framework/core/process_info.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "framework/win32/wide_text.h"

namespace nimbo {

namespace {

// Longer than any path Windows hands out without the long-path prefix; the buffer grows for those.
constexpr DWORD kFirstPathUnits = 1024;
constexpr DWORD kMaxPathUnits = 32768;

std::optional<std::wstring> module_file_name(HMODULE module) {
    for (DWORD units = kFirstPathUnits; units <= kMaxPathUnits; units *= 2) {
        std::wstring buffer(units, L'\0');
        const DWORD length = GetModuleFileNameW(module, buffer.data(), units);
        if (length == 0) return std::nullopt;
        // A full buffer means the name was cut.
        if (length < units) {
            buffer.resize(length);
            return buffer;
        }
    }
    return std::nullopt;
}

bool valid_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

std::optional<std::filesystem::path> program_path() {
    auto name = module_file_name(nullptr);
    if (!name || name->empty()) return std::nullopt;
    return std::filesystem::path(*name);
}

std::optional<std::string> own_module_path() {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&own_module_path), &module)) return std::nullopt;
    // The name is read into a fixed buffer of 1024 units; a longer one comes back cut.
    wchar_t buffer[1024];
    const DWORD length = GetModuleFileNameW(module, buffer, 1024);
    if (length == 0) return std::nullopt;
    return win32::from_wide(std::wstring_view(buffer, length));
}

std::vector<std::string> process_args() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.push_back(win32::from_wide_lossy(argv[i]));
    LocalFree(argv);
    return args;
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
    const auto wide_name = win32::to_wide(name);
    if (!wide_name) return;
    // The C runtime keeps its own copy of the environment, which getenv reads: set it there.
    // An empty value removes the variable.
    const auto wide_value = value ? win32::to_wide(*value) : std::optional<std::wstring>(std::wstring());
    if (!wide_value) return;
    _wputenv_s(wide_name->c_str(), wide_value->c_str());
}

void attach_parent_console() {
    // Output that goes to a pipe or file already has its handles; only a console needs joining.
    const bool has_output = valid_handle(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool has_error = valid_handle(GetStdHandle(STD_ERROR_HANDLE));
    if (has_output && has_error) return;
    // A program started from Explorer has no parent console; then there is nothing to show.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!has_output) (void)std::freopen("CONOUT$", "w", stdout);
    if (!has_error) (void)std::freopen("CONOUT$", "w", stderr);
}

}  // namespace nimbo
