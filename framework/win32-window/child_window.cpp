/*
 * Opens the editor as a child window of a Win32 host and turns the messages it receives into
 * window events for a handler. win32_editor_platform hands out the functions; its open_child
 * registers the window class, constructs a Win32ChildWindow and then has the handler built for it.
 * From there control runs from proc through message to send, while drags come in from DropTarget
 * through on_drag. Positions go out in logical pixels by way of scale_, whereas Windows deals in
 * device pixels. Messages that arrive before handler_ is set, or after the destructor has dropped
 * it, get the default treatment.
 */
#include "framework/win32-window/child_window.h"

#include <windows.h>
#include <windowsx.h>

#include <map>
#include <memory>
#include <optional>

#include "framework/d3d12/d3d12_gpu.h"
#include "framework/editor-bridge/gpu_fallback.h"
#include "framework/editor-bridge/ui_app.h"
#include "framework/standalone/window_frame.h"
#include "framework/wgl/wgl_gpu.h"
#include "framework/win32-window/drop_target.h"
#include "framework/win32/wide_text.h"

namespace nimbo::win32 {

namespace {

constexpr wchar_t kChildClass[] = L"nimbo-editor";

// Key values of the keys that do not type a character.
std::string_view named_key(WPARAM vk) {
    switch (vk) {
        case VK_LEFT: return "ArrowLeft";
        case VK_RIGHT: return "ArrowRight";
        case VK_UP: return "ArrowUp";
        case VK_DOWN: return "ArrowDown";
        case VK_RETURN: return "Enter";
        case VK_ESCAPE: return "Escape";
        case VK_TAB: return "Tab";
        case VK_BACK: return "Backspace";
        case VK_DELETE: return "Delete";
        case VK_INSERT: return "Insert";
        case VK_HOME: return "Home";
        case VK_END: return "End";
        case VK_PRIOR: return "PageUp";
        case VK_NEXT: return "PageDown";
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return "Shift";
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return "Control";
        case VK_MENU: case VK_LMENU: case VK_RMENU: return "Alt";
        case VK_LWIN: case VK_RWIN: return "Meta";
        case VK_CAPITAL: return "CapsLock";
        default: break;
    }
    // The function keys have consecutive codes: VK_F5 - VK_F1 is 4, and adding one gives 5.
    if (vk >= VK_F1 && vk <= VK_F20) return function_key_name(static_cast<unsigned>(vk - VK_F1) + 1);
    // An empty name tells key() to look for typed text instead.
    return {};
}

// The high bit means down. GetKeyState answers as of the last input message this thread took from
// its queue, so the modifiers match the event being handled.
bool held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The order is Alt, Control, Shift, Windows key, the same as in drag_modifiers. Either Windows key
// counts.
WindowModifiers current_modifiers() {
    return {held(VK_MENU), held(VK_CONTROL), held(VK_SHIFT), held(VK_LWIN) || held(VK_RWIN)};
}

// The text a key types under the current layout, without disturbing a dead key in progress.
std::string typed_text(WPARAM vk, LPARAM lp) {
    BYTE state[256] = {};
    if (!GetKeyboardState(state)) return {};
    // Control turns letters into control characters, which are no text.
    state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0;
    wchar_t buf[8] = {};
    // Bits 16 to 23 of a key message's lParam hold the scan code.
    const UINT scan = static_cast<UINT>((lp >> 16) & 0xff);
    const int n = ToUnicode(static_cast<UINT>(vk), scan, state, buf, 8, 0x4 /* keep the keyboard state */);
    // Zero means that the key has no translation and a negative value a dead key; neither is text
    // yet.
    if (n <= 0) return {};
    std::string text = from_wide_lossy(std::wstring_view(buf, static_cast<std::size_t>(n)));
    // Control characters that still get through, below 0x20 or 0x7f, are dropped, so what is
    // returned is printable or empty.
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f) return {};
    return text;
}

// Windows has no standard grabbing hands, so Grab shares the pointing hand and Grabbing uses the
// four-way arrow.
LPCSTR cursor_shape(ui::CursorIcon icon) {
    switch (icon) {
        case ui::CursorIcon::Default: return IDC_ARROW;
        case ui::CursorIcon::PointingHand: return IDC_HAND;
        case ui::CursorIcon::Grab: return IDC_HAND;
        case ui::CursorIcon::Grabbing: return IDC_SIZEALL;
        case ui::CursorIcon::ResizeHorizontal: return IDC_SIZEWE;
        case ui::CursorIcon::ResizeVertical: return IDC_SIZENS;
        case ui::CursorIcon::Text: return IDC_IBEAM;
        case ui::CursorIcon::NotAllowed: return IDC_NO;
    }
    // Reached only by a value outside the enumerators above.
    return IDC_ARROW;
}

double window_scale(HWND window) { return scale_of_dpi(GetDpiForWindow(window)); }

}  // namespace

// OLE's key state has no bit for the Windows key, so the last field is false during a drag.
WindowModifiers drag_modifiers(unsigned long key_state) {
    return {(key_state & MK_ALT) != 0, (key_state & MK_CONTROL) != 0, (key_state & MK_SHIFT) != 0, false};
}

namespace {

// Owns the native window, its drop target and the handler; the parent belongs to the host. The
// window procedure and the drop callback both keep a raw pointer to this object, so the destructor
// has to cut both links before the members go.
class Win32ChildWindow : public ChildWindow, public OpenWindow {
public:
    Win32ChildWindow(HWND parent, const ChildWindowOptions& options) : parent_(parent) {
        scale_ = window_scale(parent);
        // Set before the window exists, so that report_size can later tell a real change from a
        // repeat of the opening size.
        physical_ = {physical_side(static_cast<std::uint32_t>(options.logical_width), scale_),
                     physical_side(static_cast<std::uint32_t>(options.logical_height), scale_)};
        const auto title = to_wide(options.title).value_or(L"");
        constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        window_ = CreateWindowExW(0, kChildClass, title.c_str(), kStyle, 0, 0, static_cast<int>(physical_.width),
                                  static_cast<int>(physical_.height), parent, nullptr, GetModuleHandleW(nullptr), this);
        // The object stays without a window; created() tells open_child, which then discards it.
        if (!window_) return;
        // The new target starts with one reference, which is this object's own and is released in
        // the destructor. The callback captures this, hence the detach() there.
        drop_target_ = new DropTarget(window_, [this](DropTarget::Phase phase, POINT client, DWORD key_state,
                                                     const std::optional<std::vector<std::string>>& files) {
            return on_drag(phase, client, key_state, files);
        });
        // Fails without OLE on this thread: the window then takes no drops.
        drops_registered_ = SUCCEEDED(RegisterDragDrop(window_, drop_target_));
    }

    ~Win32ChildWindow() override {
        handler_.reset();  // stops the render thread before its window goes
        if (drop_target_) {
            // OLE may hold the target beyond this point, so the callback into this object is cut
            // first.
            drop_target_->detach();
            if (drops_registered_) RevokeDragDrop(window_);
            drop_target_->Release();
        }
        if (window_) {
            // DestroyWindow sends messages synchronously. With the pointer cleared, proc passes
            // them to DefWindowProcW and not to an object being destroyed.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
    }

    bool created() const { return window_ != nullptr; }
    void set_handler(std::unique_ptr<WindowHandler> h) { handler_ = std::move(h); }

    std::uintptr_t native_handle() const override { return reinterpret_cast<std::uintptr_t>(window_); }
    // Takes logical sizes. physical_ is left alone here: when the size changes, SetWindowPos leads
    // to WM_SIZE, and report_size then updates it and sends WindowResized.
    void resize(std::uint32_t w, std::uint32_t h) override {
        SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(physical_side(w, scale_)),
                     static_cast<int>(physical_side(h, scale_)), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bool has_focus() const override { return GetFocus() == window_; }
    void focus() override { SetFocus(window_); }
    bool hidden() const override {
        // IsWindowVisible takes the ancestors' visibility into account but not minimising, so the
        // top-level window is asked separately.
        return !window_ || !IsWindowVisible(window_) || IsIconic(GetAncestor(window_, GA_ROOT));
    }
    void set_cursor(ui::CursorIcon icon) override {
        cursor_ = LoadCursorA(nullptr, cursor_shape(icon));
        // The shape changes at once only if the pointer is over the client area. Otherwise it
        // waits in cursor_ for the next WM_SETCURSOR, so another window's cursor is not replaced.
        POINT p{};
        RECT r{};
        if (GetCursorPos(&p) && ScreenToClient(window_, &p) && GetClientRect(window_, &r) && PtInRect(&r, p))
            SetCursor(cursor_);
    }

    void pump() override {
        if (handler_) handler_->on_frame(*this);
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        // lpCreateParams is the this pointer given to CreateWindowExW. Messages that come before
        // this one find a null pointer and take the default path.
        if (msg == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32ChildWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // message() runs only with a handler in place, which is what lets send() dereference
        // handler_ unchecked.
        if (self && self->handler_) {
            // An empty answer means the message was not dealt with and goes on to DefWindowProcW.
            if (const auto answer = self->message(msg, wp, lp)) return *answer;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

private:
    EventStatus send(const WindowEvent& e) { return handler_->on_event(*this, e); }

    ui::Vec2 logical(int x, int y) const {
        return {static_cast<float>(x / scale_), static_cast<float>(y / scale_)};
    }

    bool on_drag(DropTarget::Phase phase, POINT client, DWORD key_state,
                 const std::optional<std::vector<std::string>>& files) {
        // Drags come from OLE and not through proc, so they need their own check for a handler.
        if (!handler_) return false;
        const ui::Vec2 pos = logical(client.x, client.y);
        const WindowModifiers mods = drag_modifiers(key_state);
        EventStatus status = EventStatus::Ignored;
        switch (phase) {
            case DropTarget::Phase::Enter: status = send(DragEntered{pos, mods, DragData{files}}); break;
            case DropTarget::Phase::Over: status = send(DragMoved{pos, mods, DragData{files}}); break;
            case DropTarget::Phase::Leave: send(DragLeft{}); break;
            case DropTarget::Phase::Drop: status = send(DragDropped{pos, mods, DragData{files}}); break;
        }
        // Only AcceptDropCopy accepts the drag. Leave keeps the initial Ignored and so returns
        // false.
        return status == EventStatus::AcceptDropCopy;
    }

    void key(UINT msg, WPARAM wp, LPARAM lp) {
        const bool pressed = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        KeyboardInput k;
        // Bits 16 to 23 are the scan code; bit 24 marks an extended key, which tells right Control
        // from left and the arrow keys from the numeric pad.
        k.code = key_code_from_name(scan_code_name(static_cast<unsigned>((lp >> 16) & 0xff), ((lp >> 24) & 1) != 0));
        k.pressed = pressed;
        // Bit 30: the key was already down, so this press is the keyboard's auto-repeat.
        k.repeat = pressed && ((lp >> 30) & 1) != 0;
        k.modifiers = current_modifiers();
        // Named keys come first, then the text of a press. A release repeats the text remembered
        // for its key code: after Shift+A with Shift let go first, the release of A still reports
        // "A" and not "a".
        if (const std::string_view name = named_key(wp); !name.empty()) {
            k.key = {LogicalKey::Kind::Named, std::string(name)};
        } else if (std::string text = pressed ? typed_text(wp, lp) : std::string(); !text.empty()) {
            k.key = {LogicalKey::Kind::Character, std::move(text)};
            last_text_[k.code] = k.key.text;
        } else if (!pressed && last_text_.contains(k.code)) {
            k.key = {LogicalKey::Kind::Character, last_text_[k.code]};
        }
        // Keys the editor leaves alone belong to the window around it (its shortcuts, the
        // computer keyboard, the menu bar's Alt and F10).
        if (send(k) == EventStatus::Ignored && parent_) SendMessageW(parent_, msg, wp, lp);
    }

    void button(MouseButton which, bool pressed, LPARAM lp) {
        if (pressed) {
            // Windows does not focus a child window on a click by itself. WM_SETFOCUS arrives
            // inside this call, so WindowFocused goes out before the press.
            SetFocus(window_);
            // The capture is taken with the first button and given up with the last, so a drag
            // that leaves the window keeps reporting. Left down, right down, left up leaves a
            // count of 1 and the capture in place.
            if (buttons_down_++ == 0) SetCapture(window_);
        } else if (buttons_down_ > 0 && --buttons_down_ == 0) {
            ReleaseCapture();
        }
        // The position goes first, so the handler knows where the press happened. The coordinates
        // are signed: under capture they can be negative.
        send(CursorMoved{logical(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))});
        send(MouseButtonInput{which, pressed});
    }

    std::optional<LRESULT> message(UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
                // Returning 0 keeps system keys from DefWindowProcW here; key() passes the ignored
                // ones to the parent.
                key(msg, wp, lp);
                return 0;
            // Text comes with the key itself.
            case WM_CHAR: case WM_SYSCHAR: case WM_DEADCHAR: case WM_SYSDEADCHAR: return 0;
            case WM_MOUSEMOVE:
                // TrackMouseEvent gives one WM_MOUSELEAVE per request, so it is armed again on the
                // first move after each leave. That move is also what counts as entering.
                if (!tracking_) {
                    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
                    tracking_ = TrackMouseEvent(&track) != 0;
                    send(CursorEntered{});
                }
                send(CursorMoved{logical(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))});
                return 0;
            case WM_MOUSELEAVE:
                tracking_ = false;
                send(CursorLeft{});
                return 0;
            case WM_LBUTTONDOWN: button(MouseButton::Left, true, lp); return 0;
            case WM_LBUTTONUP: button(MouseButton::Left, false, lp); return 0;
            case WM_RBUTTONDOWN: button(MouseButton::Right, true, lp); return 0;
            case WM_RBUTTONUP: button(MouseButton::Right, false, lp); return 0;
            case WM_MBUTTONDOWN: button(MouseButton::Middle, true, lp); return 0;
            case WM_MBUTTONUP: button(MouseButton::Middle, false, lp); return 0;
            case WM_XBUTTONDOWN: case WM_XBUTTONUP:
                button(GET_XBUTTON_WPARAM(wp) == XBUTTON1 ? MouseButton::Back : MouseButton::Forward,
                       msg == WM_XBUTTONDOWN, lp);
                return TRUE;
            // Another window may have taken the capture, and the releases may then never arrive
            // here. Without the reset, the next press would not find a count of 0 and would not
            // capture.
            case WM_CAPTURECHANGED: buttons_down_ = 0; return 0;
            // A notch is 120; up and right are positive on Windows, right is negative here.
            case WM_MOUSEWHEEL:
                // A delta of 120 gives 1.0 and one of -60 gives -0.5, so finer wheels produce
                // fractions.
                send(WheelScrolled{true, {0, static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA}});
                return 0;
            case WM_MOUSEHWHEEL:
                send(WheelScrolled{true, {-static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA, 0}});
                return 0;
            case WM_SETFOCUS: send(WindowFocused{}); return 0;
            case WM_KILLFOCUS:
                last_text_.clear();
                send(WindowUnfocused{});
                return 0;
            case WM_SETCURSOR:
                // Borders and other non-client parts keep the default cursors.
                if (LOWORD(lp) != HTCLIENT) return std::nullopt;
                SetCursor(cursor_ ? cursor_ : LoadCursorA(nullptr, IDC_ARROW));
                return TRUE;
            case WM_ERASEBKGND: return 1;  // the GPU paints every pixel
            case WM_PAINT:
                // Marks the window as painted; otherwise Windows would go on sending WM_PAINT.
                ValidateRect(window_, nullptr);
                return 0;
            case WM_DPICHANGED_AFTERPARENT: {
                scale_ = window_scale(window_);
                RECT r{};
                GetClientRect(window_, &r);
                // A client rectangle starts at 0, 0, so right and bottom are the size. The flag
                // forces a report because the scale can change while the pixel size stays the
                // same.
                report_size(static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom), true);
                return 0;
            }
            case WM_SIZE:
                report_size(LOWORD(lp), HIWORD(lp), false);
                return 0;
            // Sent when the window is destroyed from outside, for instance along with its parent.
            // The destructor drops the handler first, so closing from this side sends nothing.
            case WM_DESTROY: send(WindowWillClose{}); return 0;
            default: return std::nullopt;
        }
    }

    void report_size(std::uint32_t width, std::uint32_t height, bool scale_changed) {
        const Size physical{width, height};
        if (physical == physical_ && !scale_changed) return;
        physical_ = physical;
        // The cast drops the fraction: 1001 pixels at scale 1.5 are 667.33 and go in as 667.
        const Size logical_size{physical_side(static_cast<std::uint32_t>(physical.width / scale_), 1.0),
                                physical_side(static_cast<std::uint32_t>(physical.height / scale_), 1.0)};
        send(WindowResized{logical_size, physical, scale_});
    }

    HWND parent_ = nullptr;
    HWND window_ = nullptr;
    double scale_ = 1.0;
    Size physical_;
    HCURSOR cursor_ = nullptr;
    bool tracking_ = false;
    int buttons_down_ = 0;
    // The text each held key typed, for its release.
    std::map<KeyCode, std::string> last_text_;
    DropTarget* drop_target_ = nullptr;
    bool drops_registered_ = false;
    std::unique_ptr<WindowHandler> handler_;
};

// Registration runs once per process, on the first call, and its result is kept, so a failure is
// not retried. The instance handle has to match the one given to CreateWindowExW, or the class is
// not found.
bool register_child_class() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        // Its own device context for the render thread's GL context.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = &Win32ChildWindow::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kChildClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

}  // namespace

EditorPlatform win32_editor_platform() {
    EditorPlatform p;
    p.dpi_scale = [](ParentWindow parent) {
        return parent.kind == ParentWindow::Kind::Win32 && parent.handle != 0
                   ? window_scale(reinterpret_cast<HWND>(parent.handle))
                   : 1.0;
    };
    // Direct3D 12 where its device can be had and draws; OpenGL through WGL otherwise.
    p.window_gpu = first_working_backend({d3d12::d3d12_window_factory(), wgl::wgl_window_factory()});
    p.offscreen_gpu = first_working_offscreen({d3d12::d3d12_offscreen_factory(), wgl::wgl_offscreen_factory()});
    p.open_child = [](ParentWindow parent, const ChildWindowOptions& options,
                      BuildHandler build) -> std::unique_ptr<OpenWindow> {
        // Registration comes last in the test, so an unsuitable parent registers nothing.
        if (parent.kind != ParentWindow::Kind::Win32 || parent.handle == 0 || !register_child_class()) return nullptr;
        auto window = std::make_unique<Win32ChildWindow>(reinterpret_cast<HWND>(parent.handle), options);
        if (!window->created()) return nullptr;
        // The handler is built only now because it is given the finished window. Events from the
        // window's creation have therefore already passed undelivered.
        window->set_handler(build(*window));
        return window;
    };
    return p;
}

}  // namespace nimbo::win32
