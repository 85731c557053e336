/*
 * Runs a top-level window from creation to teardown. The constructor plans the frame, creates the
 * window, builds its menus, sizes the client area and opens the editor; after that, window
 * messages drive the handler. Messages enter through the static procedure, which finds the object
 * in the window's user data and asks message(); an empty answer there passes the message on to
 * DefWindowProcW. Sizes set through resize_client come back as position and size messages, so the
 * editor's limits apply to them as well. WM_DESTROY releases the handler and WM_NCDESTROY clears
 * window_, which ends run().
 */
#include "framework/win32-window/main_window.h"

#include <ole2.h>

#include <algorithm>

#include "framework/win32-window/child_window.h"
#include "framework/win32/wide_text.h"

namespace nimbo::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"nimbo-standalone";
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameIntervalMs = 15;
constexpr int kIconResource = 1;

bool register_window_class(WNDPROC proc) {
    // The class is registered once per process and the result kept, since registering the same
    // name again would fail. The procedure passed by later calls is not looked at.
    static const bool registered = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

// Clears style bits; only a change is written back, with the frame redrawn.
void remove_style(HWND window, LONG_PTR bits) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if ((style & bits) == 0) return;
    SetWindowLongPtrW(window, GWL_STYLE, style & ~bits);
    // Windows caches the frame, so a new style shows only after SWP_FRAMECHANGED. The zeros are
    // ignored because of the no-move and no-size flags.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

// The big and small icons of the program's icon group; a missing one is skipped.
void set_window_icon(HWND window) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    // LR_SHARED leaves the icons to the system, so nothing here destroys them.
    if (HANDLE big = LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE))
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HANDLE small = LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                  GetSystemMetrics(SM_CYSMICON), LR_SHARED))
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

KeyModifiers key_modifiers() {
    // GetKeyState follows the messages this thread has taken from its queue, so the modifiers
    // match the key message being handled, not the keyboard at this instant.
    auto held = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    return {held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU)};
}

}  // namespace

Win32StandaloneWindow::Win32StandaloneWindow(WindowedSetup setup) {
    // Read before setup is moved into the handler. A title that cannot be converted gives an empty
    // caption.
    const auto title = to_wide(setup.title).value_or(L"");
    handler_ = std::make_unique<StandaloneWindow>(std::move(setup));
    plan_ = plan_frame(handler_->editor());
    aspect_locked_ = plan_.limits.aspect && !plan_.fixed_size;
    if (!register_window_class(&Win32StandaloneWindow::proc)) return;
    // 640 by 480 is provisional; resize_client sets the real size below. The last argument reaches
    // WM_NCCREATE, which stores window_ before this call returns.
    window_ = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, 640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return;
    // Menus and style come before the sizing, because the frame size is computed from both.
    build_menus();
    if (plan_.fixed_size) {
        remove_style(window_, WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    } else if (!plan_.maximize_allowed) {
        remove_style(window_, WS_MAXIMIZEBOX);
    }
    set_window_icon(window_);
    resize_client(handler_->editor().size());
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    handler_->open_editor({ParentWindow::Kind::Win32, reinterpret_cast<std::uintptr_t>(window_)});
    // Until this is set, WM_SIZE is not passed on, so the sizes caused by the calls above do not
    // reach an editor that is not open yet. The on_resize call below makes up for them.
    editor_open_ = true;
    // The client area as the system made it, should it differ from the editor's size.
    RECT client{};
    if (GetClientRect(window_, &client) && handler_)
        handler_->on_resize(static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom),
                            scale_of_dpi(dpi()), [this](Size s) { resize_client(s); });
    SetTimer(window_, kFrameTimer, kFrameIntervalMs, nullptr);
}

Win32StandaloneWindow::~Win32StandaloneWindow() {
    // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so the handler is
    // normally gone by the next line, which covers a window that was never made.
    if (window_) DestroyWindow(window_);
    release_handler();
}

void Win32StandaloneWindow::run() {
    MSG msg{};
    // A window that failed to open ends the loop at once. Comparing with 0 also stops on the -1
    // GetMessageW returns for an error.
    while (window_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

HMENU Win32StandaloneWindow::native_menu(std::size_t menu) const {
    return menu < menus_.size() ? menus_[menu] : nullptr;
}

std::uint32_t Win32StandaloneWindow::dpi() const {
    if (changed_dpi_ != 0) return changed_dpi_;
    const UINT dpi = window_ ? GetDpiForWindow(window_) : 0;
    // Without a window there is no DPI to ask for, and 96 stands for a scale of 1.
    return dpi == 0 ? 96 : dpi;
}

FrameSize Win32StandaloneWindow::frame_size(std::uint32_t dpi) const {
    // An empty client rectangle grows outward by the borders, caption and menu bar, so its extent
    // is what the frame adds: -8, -31, 8, 8 would give 16 by 39.
    RECT r{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), GetMenu(window_) != nullptr,
                             static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi);
    return {r.right - r.left, r.bottom - r.top};
}

void Win32StandaloneWindow::resize_client(Size size) {
    if (!window_) return;
    // The frame counts the menu bar, so the editor keeps the size below it.
    const std::uint32_t d = dpi();
    const PixelSize window = window_size_for(size, d, frame_size(d));
    SetWindowPos(window_, nullptr, 0, 0, window.width, window.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32StandaloneWindow::release_handler() {
    // The editor closes its child window while the parent still exists.
    handler_.reset();
}

void Win32StandaloneWindow::build_menus() {
    const MenuBar& model = handler_->menu();
    menus_.assign(model.menus().size(), nullptr);
    // All handles are made before any menu is filled, because a submenu item may refer to a menu
    // with a higher index.
    for (std::size_t i = 0; i < menus_.size(); ++i) {
        menus_[i] = CreatePopupMenu();
        menu_index_[menus_[i]] = i;
    }
    for (std::size_t i = 0; i < menus_.size(); ++i) fill(i);
    bar_ = CreateMenu();
    for (std::size_t top : model.bar()) {
        const auto text = to_wide(menu_text(model.menus()[top].title)).value_or(L"");
        AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menus_[top]), text.c_str());
    }
    // The window owns the bar from here on and destroys it, with every menu in it, when it goes.
    SetMenu(window_, bar_);
}

// Rebuilds one native menu from the model in place. The handle stays the same, so menu_index_ and
// the parent menus remain valid.
void Win32StandaloneWindow::fill(std::size_t index) {
    if (!handler_ || index >= menus_.size()) return;
    HMENU menu = menus_[index];
    // Removing keeps the submenus, which are put back below.
    while (GetMenuItemCount(menu) > 0) RemoveMenu(menu, 0, MF_BYPOSITION);
    for (const MenuItem& item : handler_->menu().menus()[index].items) {
        const auto text = to_wide(menu_text(item.label)).value_or(L"");
        switch (item.kind) {
            case MenuItem::Kind::Separator: AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); break;
            case MenuItem::Kind::Submenu:
                AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menus_[item.submenu]), text.c_str());
                break;
            case MenuItem::Kind::Command: {
                const UINT state = (item.checked ? MF_CHECKED : MF_UNCHECKED) | (item.greyed ? MF_GRAYED : MF_ENABLED);
                // The id comes back in the low word of WM_COMMAND, so it has to fit in 16 bits.
                AppendMenuW(menu, MF_STRING | state, item.id, text.c_str());
                break;
            }
        }
    }
}

LRESULT CALLBACK Win32StandaloneWindow::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* self = static_cast<Win32StandaloneWindow*>(create->lpCreateParams);
        self->window_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Null for messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and again
    // after WM_NCDESTROY; those get default handling.
    auto* self = reinterpret_cast<Win32StandaloneWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        if (const auto answer = self->message(msg, wp, lp)) return *answer;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

std::optional<LRESULT> Win32StandaloneWindow::message(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_TIMER:
            if (wp != kFrameTimer || !handler_) return std::nullopt;
            handler_->on_frame([this](Size s) { resize_client(s); });
            return 0;
        case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: {
            if (!handler_) return std::nullopt;
            KeyEvent key;
            // Bits 16 to 23 hold the scan code and bit 24 marks an extended key: 0x001e0001 gives
            // scan code 0x1e, not extended.
            key.code = std::string(scan_code_name(static_cast<unsigned>((lp >> 16) & 0xff), ((lp >> 24) & 1) != 0));
            if (key.code.empty()) key.code = "Unidentified";
            key.down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
            // Bit 30 says the key was already down. It is set on releases too, hence the test of
            // key.down.
            key.repeat = key.down && ((lp >> 30) & 1) != 0;
            key.modifiers = key_modifiers();
            if (handler_->on_key(key) == KeyAnswer::Captured) return 0;
            // Alt and F10 still reach the menu bar.
            return std::nullopt;
        }
        case WM_SIZE:
            // Minimizing reports an empty client area, which must not become the editor's size.
            if (!handler_ || !editor_open_ || wp == SIZE_MINIMIZED) return std::nullopt;
            handler_->on_resize(LOWORD(lp), HIWORD(lp), scale_of_dpi(dpi()), [this](Size s) { resize_client(s); });
            return 0;
        case WM_GETMINMAXINFO: {
            if (!window_) return std::nullopt;
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            const std::uint32_t d = dpi();
            const TrackingLimits t = tracking_limits(plan_.limits, d, frame_size(d));
            info->ptMinTrackSize = {t.min_width, t.min_height};
            // The minimum wins over a smaller maximum: 200 against a minimum of 320 gives 320.
            // Without a maximum the system's value stays.
            if (t.max_width) info->ptMaxTrackSize.x = std::max(*t.max_width, t.min_width);
            if (t.max_height) info->ptMaxTrackSize.y = std::max(*t.max_height, t.min_height);
            return 0;
        }
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            // In a pure move cx and cy carry no size, so they are left alone.
            if (window_ && !(pos->flags & SWP_NOSIZE)) {
                const std::uint32_t d = dpi();
                const PixelSize size = clamp_window_size(plan_.limits, d, frame_size(d), {pos->cx, pos->cy});
                pos->cx = size.width;
                pos->cy = size.height;
            }
            return std::nullopt;
        }
        case WM_SIZING: {
            const auto edge = sizing_edge_of(static_cast<unsigned>(wp));
            if (!aspect_locked_ || !edge) return std::nullopt;
            auto* rect = reinterpret_cast<RECT*>(lp);
            const std::uint32_t d = dpi();
            const PixelRect proposed{rect->left, rect->top, rect->right, rect->bottom};
            const PixelRect r = aspect_sizing(plan_.limits, d, frame_size(d), *edge, proposed);
            *rect = {r.left, r.top, r.right, r.bottom};
            // TRUE tells the system that the drag rectangle was changed.
            return TRUE;
        }
        case WM_DPICHANGED: {
            const std::uint32_t d = LOWORD(wp) == 0 ? 96 : LOWORD(wp);
            // Stored before SetWindowPos, whose position and size messages call dpi() and must get
            // the new value.
            changed_dpi_ = d;
            if (handler_) handler_->editor().set_scale_factor(scale_of_dpi(d));
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            const PixelRect proposed{suggested->left, suggested->top, suggested->right, suggested->bottom};
            const PixelRect r = dpi_changed_rect(plan_.limits, d, frame_size(d), proposed);
            SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_INITMENUPOPUP: {
            const auto it = menu_index_.find(reinterpret_cast<HMENU>(wp));
            // Popups that are not in the model, such as the system menu, get default handling.
            if (!handler_ || it == menu_index_.end()) return std::nullopt;
            handler_->menu().refresh(it->second);
            fill(it->second);
            // Opening Presets refreshes its Load list too.
            if (const auto load = handler_->menu().find(MenuRole::Load)) fill(*load);
            return 0;
        }
        case WM_COMMAND:
            // Menu commands only: no control sends these, and accelerators are not installed.
            if (!handler_ || HIWORD(wp) != 0 || lp != 0) return std::nullopt;
            if (!handler_->menu().command(LOWORD(wp))) return std::nullopt;
            return 0;
        case WM_ERASEBKGND: return 1;  // the editor covers the client area
        case WM_DESTROY:
            // Child windows still exist during WM_DESTROY, so the editor can close its own in
            // release_handler.
            KillTimer(window_, kFrameTimer);
            release_handler();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // The menus went with the window.
            menus_.clear();
            menu_index_.clear();
            bar_ = nullptr;
            // From here the procedure no longer reaches this object, which may be destroyed next.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            return std::nullopt;
        default: return std::nullopt;
    }
}

bool run_win32_window(WindowedSetup setup) {
    // Drops reach the editor through OLE, which wants a single-threaded apartment on this thread.
    const HRESULT ole = OleInitialize(nullptr);
    bool shown = false;
    {
        Win32StandaloneWindow window(std::move(setup));
        // Read before run(), because window_ is null again once the window has closed.
        shown = window.created();
        window.run();
    }
    // The inner scope has destroyed the window by now, so the editor is gone before OLE. S_FALSE,
    // for an apartment already initialized, counts as success and needs this matching call too.
    if (SUCCEEDED(ole)) OleUninitialize();
    return shown;
}

}  // namespace nimbo::win32
