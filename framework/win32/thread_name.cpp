// Thread names on Windows, where debuggers and the system's tools show a thread's description.
#include "framework/core/thread_name.h"

#include <windows.h>

#include "framework/win32/wide_text.h"

namespace nimbo {

namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Windows 10 1607 and later have it; older systems and some emulators do not.
SetThreadDescriptionFn set_thread_description() {
    // The lookup runs once, on the first call, and its answer is kept even when it is null;
    // initializing a local static is thread-safe.
    static const auto fn = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC proc = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(proc));
    }();
    return fn;
}

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

GetThreadDescriptionFn get_thread_description() {
    // Found once and kept, null included, just as for the setter.
    static const auto fn = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC proc = kernel ? GetProcAddress(kernel, "GetThreadDescription") : nullptr;
        return reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(proc));
    }();
    return fn;
}

}  // namespace

// The whole name comes back; nothing is cut to a length limit.
std::string system_thread_name(std::string_view name) { return std::string(name); }

void set_current_thread_name(std::string_view name) {
    const SetThreadDescriptionFn describe = set_thread_description();
    // Without the system function, or with a name that is not valid UTF-8, the thread keeps the
    // name it had and the caller is not told.
    if (!describe) return;
    const auto wide = win32::to_wide(name);
    if (!wide) return;
    describe(GetCurrentThread(), wide->c_str());
}

std::string current_thread_name() {
    const GetThreadDescriptionFn describe = get_thread_description();
    PWSTR text = nullptr;
    // The null check has to come first, since the same condition calls through the pointer.
    // Failure gives an empty name, as does a thread without a description.
    if (!describe || FAILED(describe(GetCurrentThread(), &text)) || !text) return {};
    std::string name = win32::from_wide_lossy(text);
    // The system allocated this text for the caller, so it is released once copied.
    LocalFree(text);
    return name;
}

}  // namespace nimbo
