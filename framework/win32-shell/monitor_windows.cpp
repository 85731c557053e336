// The system's monitor and DPI queries. The DPI functions came with Windows 8.1 and 10, so they
// are looked up at run time: a system without them counts as unaware, at the system's or 96 DPI.
#include <shellscalingapi.h>

#include "framework/win32-shell/monitor_area.h"

namespace nimbo::win32 {

namespace {

template <typename Fn>
Fn system_function(const wchar_t* module_name, const char* name) {
    HMODULE module = GetModuleHandleW(module_name);
    if (!module) module = LoadLibraryW(module_name);  // kept loaded: the pointers outlive this call
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

struct DpiFunctions {
    using ThreadContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using SystemDpiFn = UINT(WINAPI*)();
    using MonitorDpiFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);

    ThreadContextFn thread_context = system_function<ThreadContextFn>(L"user32.dll", "GetThreadDpiAwarenessContext");
    AwarenessFn awareness = system_function<AwarenessFn>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    SystemDpiFn system_dpi = system_function<SystemDpiFn>(L"user32.dll", "GetDpiForSystem");
    MonitorDpiFn monitor_dpi = system_function<MonitorDpiFn>(L"shcore.dll", "GetDpiForMonitor");
};

const DpiFunctions& dpi_functions() {
    static const DpiFunctions functions;
    return functions;
}

}  // namespace

std::optional<MonitorArea> monitor_under_pointer() {
    POINT pointer{0, 0};
    if (!GetCursorPos(&pointer)) pointer = {0, 0};
    HMONITOR monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return std::nullopt;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;

    const DpiFunctions& dpi = dpi_functions();
    MonitorReport report;
    report.monitor = info.rcMonitor;
    report.work = info.rcWork;
    if (dpi.thread_context && dpi.awareness) report.awareness = dpi.awareness(dpi.thread_context());
    UINT x = 0, y = 0;
    if (dpi.monitor_dpi && SUCCEEDED(dpi.monitor_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y))) report.monitor_dpi = x;
    if (dpi.system_dpi) report.system_dpi = dpi.system_dpi();
    return monitor_area(report);
}

}  // namespace nimbo::win32
