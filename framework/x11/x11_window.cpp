/*
 * Puts an editor's child window into a host's X11 window and carries events between the two. The
 * open_child function connects to the server, reads the scale, builds the window and then installs
 * its handler, and from there everything runs through pump, which drains the event queue into
 * translate and then draws one frame. A file drag is a small state machine kept in drag_: the
 * source's messages and the later arrival of the uri list both move it on, and each answer goes
 * back through dnd_reply. The handler has to be in place before events are translated, and the
 * connection has to outlive whatever was made on it.
 */
#include "framework/x11/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/core/text.h"
#include "framework/gl/egl_gpu.h"
#include "framework/x11/monitor.h"

namespace nimbo::x11 {

namespace {

// Announced in XdndAware. From this version on the finished message carries an accepted flag and
// an action, which dropped() fills in.
constexpr long kDndVersion = 5;

// Key values of the keys that do not type a character.
std::string_view named_key(KeySym sym) {
    // Keypad navigation symbols share the names of the plain keys. With Num Lock on the keypad
    // sends other symbols (XK_KP_0 and so on), which are not listed here, so key() takes those
    // from their text as characters.
    switch (sym) {
        case XK_Left: case XK_KP_Left: return "ArrowLeft";
        case XK_Right: case XK_KP_Right: return "ArrowRight";
        case XK_Up: case XK_KP_Up: return "ArrowUp";
        case XK_Down: case XK_KP_Down: return "ArrowDown";
        case XK_Return: case XK_KP_Enter: return "Enter";
        case XK_Escape: return "Escape";
        // Shift+Tab arrives as XK_ISO_Left_Tab on common layouts; both must read as Tab, with
        // Shift told by the modifiers.
        case XK_Tab: case XK_ISO_Left_Tab: return "Tab";
        case XK_BackSpace: return "Backspace";
        case XK_Delete: case XK_KP_Delete: return "Delete";
        case XK_Insert: case XK_KP_Insert: return "Insert";
        case XK_Home: case XK_KP_Home: return "Home";
        case XK_End: case XK_KP_End: return "End";
        case XK_Page_Up: case XK_KP_Page_Up: return "PageUp";
        case XK_Page_Down: case XK_KP_Page_Down: return "PageDown";
        case XK_Shift_L: case XK_Shift_R: return "Shift";
        case XK_Control_L: case XK_Control_R: return "Control";
        case XK_Alt_L: case XK_Alt_R: return "Alt";
        case XK_Super_L: case XK_Super_R: return "Meta";
        case XK_Caps_Lock: return "CapsLock";
        default: break;
    }
    // The function key symbols are consecutive, so XK_F3 - XK_F1 + 1 gives 3.
    if (sym >= XK_F1 && sym <= XK_F20) return function_key_name(static_cast<unsigned>(sym - XK_F1) + 1);
    // An empty name tells key() to look for a character instead.
    return {};
}

// The character a key symbol stands for, for servers without an input method.
char32_t keysym_char(KeySym sym) {
    // In the printable Latin-1 ranges a symbol's number is its code point: 0x61 is "a", 0xe9 is
    // "é".
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) return static_cast<char32_t>(sym);
    // Other Unicode characters are 0x01000000 plus the code point, so 0x010020ac gives 0x20ac, the
    // euro sign. Symbols outside both schemes give 0, which callers read as no character.
    if ((sym & 0xff000000) == 0x01000000) return static_cast<char32_t>(sym & 0x00ffffff);
    return 0;
}

// X reports the state as it was just before the event, so the press of Shift itself comes without
// the Shift flag and its release comes with it.
WindowModifiers modifiers_of(unsigned state) {
    return {(state & Mod1Mask) != 0, (state & ControlMask) != 0, (state & ShiftMask) != 0, (state & Mod4Mask) != 0};
}

// The resource string was read when the connection opened and belongs to the Display, so it is not
// freed here. Each way of failing leaves the scale at 1.0.
double read_xft_scale(Display* dpy) {
    XrmInitialize();
    const char* rm = XResourceManagerString(dpy);
    if (!rm) return 1.0;
    XrmDatabase db = XrmGetStringDatabase(rm);
    if (!db) return 1.0;
    double scale = 1.0;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // The value points into the database, so it must be converted before the database is
        // destroyed. Text that is no number becomes 0 and fails the test below; 144 gives 1.5.
        const double dpi = std::atof(value.addr);
        if (std::isfinite(dpi) && dpi > 0) scale = dpi / 96.0;
    }
    XrmDestroyDatabase(db);
    return scale;
}

void init_threads_once() {
    // The render threads use Xlib too (each through its own connection).
    static std::once_flag once;
    // XInitThreads has to run before the connections here are opened, so both xft_scale and
    // open_child come through this first. The flag keeps further windows from repeating it.
    std::call_once(once, [] { XInitThreads(); });
}

// One editor window and the connection it lives on. It takes over the Display it is given and
// closes it at the end, so that Display must not be shared with another window.
class X11ChildWindow : public ChildWindow, public OpenWindow {
public:
    X11ChildWindow(Display* dpy, ::Window parent, const ChildWindowOptions& options, double scale)
        : dpy_(dpy), parent_(parent), scale_(scale) {
        // Remembered from the start so that a ConfigureNotify with this same size is not passed on
        // as a resize.
        physical_ = {physical_side(static_cast<std::uint32_t>(options.logical_width), scale),
                     physical_side(static_cast<std::uint32_t>(options.logical_height), scale)};
        const int screen = DefaultScreen(dpy_);
        window_ = XCreateSimpleWindow(dpy_, parent, 0, 0, physical_.width, physical_.height, 0,
                                      BlackPixel(dpy_, screen), BlackPixel(dpy_, screen));
        XStoreName(dpy_, window_, options.title.c_str());
        // The mask is set before the window is mapped, so the first exposure and structure events
        // are not missed.
        XSelectInput(dpy_, window_,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask | ExposureMask);
        // Held keys repeat as presses only, so a repeat is a press of a key already down.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &supported);
        // The input context is tied to window_, so the window must exist by now.
        open_input_method();
        advertise_drops();
        XMapWindow(dpy_, window_);
        XFlush(dpy_);
    }

    ~X11ChildWindow() override {
        handler_.reset();  // stops the render thread before its window goes
        for (Cursor c : cursors_)
            if (c != None) XFreeCursor(dpy_, c);
        // An input context belongs to its input method and goes first; the connection that carries
        // these requests is closed last.
        if (ic_) XDestroyIC(ic_);
        if (im_) XCloseIM(im_);
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }

    // Kept apart from the constructor because the handler is built with a reference to the
    // finished window.
    void set_handler(std::unique_ptr<WindowHandler> h) { handler_ = std::move(h); }
    bool has_handler() const { return handler_ != nullptr; }

    std::uintptr_t native_handle() const override { return window_; }
    void resize(std::uint32_t w, std::uint32_t h) override {
        // This only asks the server. physical_ and the handler learn the new size later, from the
        // ConfigureNotify that translate() reads.
        XResizeWindow(dpy_, window_, physical_side(w, scale_), physical_side(h, scale_));
        XFlush(dpy_);
    }
    bool has_focus() const override {
        ::Window focused = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focused, &revert);
        // Only this very window counts: focus on the host's window gives false.
        return focused == window_;
    }
    void focus() override {
        // RevertToParent gives the focus back to the host's window if this one stops being
        // viewable.
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
        XFlush(dpy_);
    }
    bool hidden() const override {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy_, window_, &a)) return true;
        // A window is viewable only while its ancestors are mapped too, so a host that unmaps its
        // own window hides this one as well. Attributes that cannot be read count as hidden.
        return a.map_state != IsViewable;
    }

    void set_cursor(ui::CursorIcon icon) override {
        const auto i = static_cast<std::size_t>(icon);
        // The icon's number indexes both the shapes and the cache, so the order of kShapes must
        // follow CursorIcon. A number past the end leaves the current cursor as it is.
        if (i >= cursors_.size()) return;
        // The standard cursor font's shapes, made on first use and kept for the window's life.
        static constexpr std::array<unsigned, 8> kShapes = {XC_left_ptr,         XC_hand2, XC_hand1,
                                                            XC_fleur,            XC_sb_h_double_arrow,
                                                            XC_sb_v_double_arrow, XC_xterm, XC_X_cursor};
        if (cursors_[i] == None) cursors_[i] = XCreateFontCursor(dpy_, kShapes[i]);
        XDefineCursor(dpy_, window_, cursors_[i]);
        XFlush(dpy_);
    }

    void pump() override {
        if (!handler_) return;
        // XPending does not block, so a call with nothing queued goes straight on to the frame.
        // The frame comes after the events and so sees their effects.
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            // The input method takes the events it needs here, such as the keys of a compose
            // sequence. Without this they would reach key() as ordinary presses.
            if (XFilterEvent(&e, None)) continue;
            translate(e);
        }
        handler_->on_frame(*this);
        XFlush(dpy_);
    }

private:
    // Each failure leaves ic_ null, and key() then falls back to XLookupString.
    void open_input_method() {
        // An input method needs a locale; without one, keys are decoded from their symbols.
        if (!std::setlocale(LC_CTYPE, nullptr) || !XSupportsLocale()) return;
        XSetLocaleModifiers("");
        im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
        if (!im_) return;
        // With these styles the input method has no pre-edit or status area in this window to draw
        // in; key() just receives the finished text.
        ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                        XNFocusWindow, window_, nullptr);
    }

    // Needs handler_ to be set. Events come here through pump(), which returns early without one.
    EventStatus send(const WindowEvent& e) { return handler_->on_event(*this, e); }

    void advertise_drops() {
        const char* names[] = {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
                               "XdndFinished", "XdndSelection", "XdndActionCopy", "XdndTypeList", "text/uri-list",
                               "NIMBO_DROP", "XdndProxy"};
        Atom atoms[13];
        // One request for the whole list. The order of the names must match the fields of
        // DndAtoms, because the result is copied over by position, and 13 must follow when a name
        // is added.
        XInternAtoms(dpy_, const_cast<char**>(names), 13, False, atoms);
        dnd_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5],  atoms[6],
                atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12]};
        // Xlib takes the items of a 32-bit property as C longs, even where a long has 64 bits, so
        // a 32-bit integer here would be read past its end.
        const long version = kDndVersion;
        XChangeProperty(dpy_, window_, dnd_.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        // A host window that hands its drags to this one names it its proxy; sources trust such a
        // proxy only when it names itself too.
        const long self = static_cast<long>(window_);
        XChangeProperty(dpy_, window_, dnd_.proxy, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&self), 1);
    }

    // Replies name the window the source addressed (this one, or the host window this one is the
    // proxy of): sources match them against it.
    void dnd_reply(Atom type, long l1, long l2, long l3, long l4) {
        // Needs a current drag, so callers reply before they reset drag_. The source receives the
        // message, while its first item names the window on this side.
        const ::Window to = drag_->source;
        XEvent r{};
        r.xclient.type = ClientMessage;
        r.xclient.display = dpy_;
        r.xclient.window = to;
        r.xclient.message_type = type;
        r.xclient.format = 32;
        r.xclient.data.l[0] = static_cast<long>(drag_->target);
        r.xclient.data.l[1] = l1;
        r.xclient.data.l[2] = l2;
        r.xclient.data.l[3] = l3;
        r.xclient.data.l[4] = l4;
        XSendEvent(dpy_, to, False, NoEventMask, &r);
        XFlush(dpy_);
    }

    // Bit 0 of the flags accepts and bit 1 asks for further positions: 3 is both, 2 refuses but
    // keeps the positions coming. The empty rectangle names no area in which the source could stay
    // silent.
    void send_status(bool accept) {
        // Ask for every position so the answer can follow the refused path as the pointer moves.
        dnd_reply(dnd_.status, accept ? 3 : 2, 0, 0, accept ? static_cast<long>(dnd_.action_copy) : 0);
    }

    bool offers_uri_list(const XClientMessageEvent& e) {
        const ::Window source = static_cast<::Window>(e.data.l[0]);
        // Bit 0 says the source has more than three types. They are then listed in a property on
        // its window; otherwise items 2 to 4 of the message hold them.
        if (e.data.l[1] & 1) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, rest = 0;
            unsigned char* data = nullptr;
            bool found = false;
            // Reads up to 1024 atoms and leaves the property in place, since it belongs to the
            // source.
            if (XGetWindowProperty(dpy_, source, dnd_.type_list, 0, 1024, False, XA_ATOM, &type, &format, &count,
                                   &rest, &data) == Success && data) {
                // 32-bit items arrive as an array of longs, which is the size of Atom.
                const Atom* types = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i) found = found || types[i] == dnd_.uri_list;
                XFree(data);
            }
            return found;
        }
        for (int i = 2; i < 5; ++i)
            if (static_cast<Atom>(e.data.l[i]) == dnd_.uri_list) return true;
        return false;
    }

    // Takes the drag from enter to leave or drop. The position and drop branches cannot always
    // answer at once, because the uri list arrives as a separate event; drag_data_arrived() then
    // gives the answer they left open.
    void drag_message(const XClientMessageEvent& e) {
        if (e.message_type == dnd_.enter) {
            // A new enter replaces whatever an earlier drag left behind, so a source that vanished
            // without a leave does not block the next one.
            drag_ = Drag{};
            drag_->source = static_cast<::Window>(e.data.l[0]);
            drag_->target = e.window;
            drag_->offers_files = offers_uri_list(e);
        } else if (!drag_ || static_cast<::Window>(e.data.l[0]) != drag_->source) {
            // Messages without a drag, or from another source than the one that entered, change
            // nothing.
            return;
        } else if (e.message_type == dnd_.position) {
            int x = 0, y = 0;
            ::Window child = 0;
            // The third item packs root coordinates, x in the upper 16 bits and y in the lower: 50
            // and 40 come as 50 * 65536 + 40 = 3276840. They are turned into this window's pixels.
            XTranslateCoordinates(dpy_, DefaultRootWindow(dpy_), window_, static_cast<int>((e.data.l[2] >> 16) & 0xffff),
                                  static_cast<int>(e.data.l[2] & 0xffff), &x, &y, &child);
            drag_->target = e.window;
            drag_->pos = logical(x, y);
            // Through a proxy the pointer may be over the host window's own parts (its menu bar).
            drag_->inside = x >= 0 && y >= 0 && static_cast<std::uint32_t>(x) < physical_.width &&
                            static_cast<std::uint32_t>(y) < physical_.height;
            if (!drag_->offers_files) {
                send_status(false);
            } else if (drag_->files) {
                moved();
            } else if (!drag_->asked) {
                // The list is requested once per drag. This position gets no status yet; moved()
                // answers it when the data is in. Positions that come meanwhile just refresh pos
                // and inside.
                drag_->asked = true;
                XConvertSelection(dpy_, dnd_.selection, dnd_.uri_list, dnd_.property, window_,
                                  static_cast<Time>(e.data.l[3]));
            }
        } else if (e.message_type == dnd_.leave) {
            // The handler hears of a leave only when it was told of an enter.
            if (drag_->entered) send(DragLeft{});
            drag_.reset();
        } else if (e.message_type == dnd_.drop) {
            drag_->drop_time = static_cast<Time>(e.data.l[2]);
            // With files still on their way the drop is held until they arrive. A source without a
            // uri list is finished at once, as there is nothing to wait for.
            if (drag_->files || !drag_->offers_files) dropped();
            else drag_->drop_waiting = true;
        }
    }

    // A position with the files known: the first inside the window enters, later ones move, and
    // one outside it leaves, refused.
    void moved() {
        if (!drag_->inside) {
            // Sent once on the way out. Clearing entered makes a return to the window a fresh
            // DragEntered.
            if (drag_->entered) send(DragLeft{});
            drag_->entered = false;
            send_status(false);
            return;
        }
        const DragData data{drag_->files};
        EventStatus s = EventStatus::Ignored;
        if (!drag_->entered) {
            drag_->entered = true;
            s = send(DragEntered{drag_->pos, {}, data});
        } else {
            s = send(DragMoved{drag_->pos, {}, data});
        }
        // Any answer other than AcceptDropCopy, Ignored included, refuses.
        send_status(s == EventStatus::AcceptDropCopy);
    }

    void dropped() {
        const DragData data{drag_->files};
        // The order of the test matters: a drop outside the window is refused without reaching the
        // handler.
        const bool accepted = drag_->inside && send(DragDropped{drag_->pos, {}, data}) == EventStatus::AcceptDropCopy;
        // The reply reads source and target from drag_, so the reset has to come after it.
        dnd_reply(dnd_.finished, accepted ? 1 : 0, accepted ? static_cast<long>(dnd_.action_copy) : 0, 0, 0);
        drag_.reset();
    }

    void drag_data_arrived(const XSelectionEvent& e) {
        // Data that arrives after the drag has ended is ignored.
        if (!drag_ || e.selection != dnd_.selection) return;
        std::vector<std::string> files;
        // No property means the source could not convert its data. The list then stays empty, but
        // the drag still gets its answer.
        if (e.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, rest = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so this reads up to 4 MiB, and a property read to
            // its end is deleted.
            if (XGetWindowProperty(dpy_, window_, e.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                                   &rest, &data) == Success && data) {
                files = paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(data), count));
                XFree(data);
            }
        }
        // Even an empty list counts as known from here on, so later positions go to moved()
        // instead of waiting.
        drag_->files = std::move(files);
        // A waiting drop goes straight to dropped(), so DragDropped is then the first the handler
        // hears of this drag.
        if (drag_->drop_waiting) dropped();
        else moved();
    }

    ui::Vec2 logical(int x, int y) const {
        // Pixels to logical units: at scale 1.5, x = 60 becomes 40.
        return {static_cast<float>(x / scale_), static_cast<float>(y / scale_)};
    }

    void key(XKeyEvent& e, bool pressed) {
        KeyboardInput k;
        // X key codes are the evdev codes plus 8: 38 is evdev 30, "KeyA". This gives the physical
        // key, while k.key below depends on the layout.
        const unsigned evdev = e.keycode >= 8 ? e.keycode - 8 : 0;
        k.code = key_code_from_name(evdev_code_name(evdev));
        k.pressed = pressed;
        k.modifiers = modifiers_of(e.state);
        if (pressed) {
            // A press of a key that is already down is a repeat; this relies on the detectable
            // auto-repeat set in the constructor. The table grows to the highest key code seen.
            k.repeat = down_.size() > e.keycode && down_[e.keycode];
            if (down_.size() <= e.keycode) down_.resize(e.keycode + 1, false);
            down_[e.keycode] = true;
        } else if (down_.size() > e.keycode) {
            down_[e.keycode] = false;
        }
        char buf[64] = {};
        KeySym sym = NoSymbol;
        std::string text;
        if (ic_ && pressed) {
            Status status = 0;
            // Defined for presses only, so releases take the other branch. The text counts only
            // when the status says that there is some; one byte of the buffer stays free for the
            // terminator.
            const int n = Xutf8LookupString(ic_, &e, buf, sizeof buf - 1, &sym, &status);
            if ((status == XLookupChars || status == XLookupBoth) && n > 0) text.assign(buf, static_cast<std::size_t>(n));
        } else {
            XLookupString(&e, buf, sizeof buf - 1, &sym, nullptr);
            if (const char32_t c = keysym_char(sym)) utf8::append(text, c);
        }
        // When the lookup gave no symbol, take the key's unshifted one in the first layout group.
        if (sym == NoSymbol) sym = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(e.keycode), 0, 0);
        // Names go first: Enter and Tab also produce control characters, which must not become the
        // key.
        if (const std::string_view name = named_key(sym); !name.empty()) {
            k.key = {LogicalKey::Kind::Named, std::string(name)};
        } else if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
            // Control characters are skipped. Ctrl+A gives the byte 1 as text, so the key "a"
            // comes from the symbol in the next branch.
            k.key = {LogicalKey::Kind::Character, text};
        } else if (const char32_t c = keysym_char(sym)) {
            std::string t;
            utf8::append(t, c);
            k.key = {LogicalKey::Kind::Character, t};
        }
        // Keys the editor leaves alone belong to the window around it (its shortcuts, the
        // computer keyboard), which would never see them while the pointer is over the editor.
        if (send(k) == EventStatus::Ignored && parent_ != 0) {
            XEvent forwarded{};
            forwarded.xkey = e;
            // The copy keeps everything but its window. Press and release are each forwarded
            // according to their own answer.
            forwarded.xkey.window = parent_;
            // No event mask: the event goes to whoever created the parent, whatever it selects.
            XSendEvent(dpy_, parent_, False, 0, &forwarded);
            XFlush(dpy_);
        }
    }

    void translate(XEvent& e) {
        switch (e.type) {
            case KeyPress: key(e.xkey, true); break;
            case KeyRelease: key(e.xkey, false); break;
            case MotionNotify: send(CursorMoved{logical(e.xmotion.x, e.xmotion.y)}); break;
            case ButtonPress:
            case ButtonRelease: {
                const bool pressed = e.type == ButtonPress;
                // The position goes ahead of the button so that the handler places the click where
                // it happened, even with no motion event before it.
                send(CursorMoved{logical(e.xbutton.x, e.xbutton.y)});
                switch (e.xbutton.button) {
                    case Button1: send(MouseButtonInput{MouseButton::Left, pressed}); break;
                    case Button2: send(MouseButtonInput{MouseButton::Middle, pressed}); break;
                    case Button3: send(MouseButtonInput{MouseButton::Right, pressed}); break;
                    // Wheel notches come as presses of buttons 4 to 7.
                    case 4: if (pressed) send(WheelScrolled{true, {0, 1}}); break;
                    // The releases of the wheel buttons are dropped, so one notch scrolls once.
                    case 5: if (pressed) send(WheelScrolled{true, {0, -1}}); break;
                    case 6: if (pressed) send(WheelScrolled{true, {1, 0}}); break;
                    case 7: if (pressed) send(WheelScrolled{true, {-1, 0}}); break;
                    case 8: send(MouseButtonInput{MouseButton::Back, pressed}); break;
                    case 9: send(MouseButtonInput{MouseButton::Forward, pressed}); break;
                    default: send(MouseButtonInput{MouseButton::Other, pressed}); break;
                }
                break;
            }
            case EnterNotify: send(CursorEntered{}); break;
            case LeaveNotify: send(CursorLeft{}); break;
            case FocusIn:
                if (ic_) XSetICFocus(ic_);
                send(WindowFocused{});
                break;
            case FocusOut:
                if (ic_) XUnsetICFocus(ic_);
                // Keys let go while another window has the focus send no release here. Without the
                // clear their next press would look like a repeat.
                down_.clear();
                send(WindowUnfocused{});
                break;
            case ConfigureNotify: {
                const Size physical{static_cast<std::uint32_t>(e.xconfigure.width),
                                    static_cast<std::uint32_t>(e.xconfigure.height)};
                // Moves of the window raise this event too; only a change of size goes on.
                if (physical == physical_) break;
                physical_ = physical;
                // The division drops the fraction: at scale 1.5, 301 pixels give 200 logical
                // units.
                const Size logical_size{physical_side(static_cast<std::uint32_t>(physical.width / scale_), 1.0),
                                        physical_side(static_cast<std::uint32_t>(physical.height / scale_), 1.0)};
                send(WindowResized{logical_size, physical, scale_});
                break;
            }
            // Comes when the window is destroyed, also together with the host's window around it.
            case DestroyNotify: send(WindowWillClose{}); break;
            case ClientMessage: drag_message(e.xclient); break;
            case SelectionNotify: drag_data_arrived(e.xselection); break;
            default: break;
        }
    }

    Display* dpy_;
    ::Window parent_ = 0;
    ::Window window_ = 0;
    // Read once when the window opens and kept for its life.
    double scale_;
    Size physical_;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    // Zero is None, which marks a cursor not yet made.
    std::array<Cursor, 8> cursors_{};
    // Which keys are held, indexed by X key code.
    std::vector<bool> down_;

    // File drags (XDND): the files become known once the source hands over its uri list.
    struct DndAtoms {
        Atom aware, enter, position, status, leave, drop, finished, selection, action_copy, type_list, uri_list, property,
            proxy;
    } dnd_{};
    // Lives from an enter until the leave or the reply to the drop.
    struct Drag {
        ::Window source = 0;
        ::Window target = 0;  // the window the source's messages name
        bool offers_files = false;
        bool asked = false;   // the uri list was requested
        // Unset until the source has answered; an empty list means it answered without a usable
        // file.
        std::optional<std::vector<std::string>> files;
        bool entered = false;  // DragEntered was sent
        ui::Vec2 pos;
        bool inside = true;  // the last position lay on this window
        bool drop_waiting = false;
        Time drop_time = CurrentTime;
    };
    std::optional<Drag> drag_;
    std::unique_ptr<WindowHandler> handler_;
};

}  // namespace

// The qualified name matters: without it the function would call itself.
std::string_view evdev_code_name(unsigned evdev) { return nimbo::evdev_code_name(evdev); }

std::vector<std::string> paths_from_uri_list(std::string_view list) {
    std::vector<std::string> paths;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    while (!list.empty()) {
        // A last line without a line break is taken too, as substr() accepts npos as the length.
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || !line.starts_with("file://")) continue;
        line.remove_prefix(7);
        // A host part ("file://localhost/...") is skipped; the path starts at its slash.
        const std::size_t slash = line.find('/');
        // A URI with a host but no path names no file.
        if (slash == std::string_view::npos) continue;
        line.remove_prefix(slash);
        std::string path;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A percent sign without two hex digits after it stays as it is, so "/odd%2" is kept
            // whole.
            if (line[i] == '%' && i + 2 < line.size() && hex(line[i + 1]) >= 0 && hex(line[i + 2]) >= 0) {
                // "%20" gives 2 * 16 + 0 = 32, a space. A UTF-8 character is put together byte by
                // byte, "%C3%A9" giving two bytes.
                path += static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2]));
                i += 2;
            } else {
                path += line[i];
            }
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

double xft_scale() {
    init_threads_once();
    // A short-lived connection of its own, so this works before a window is open.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1.0;
    const double s = read_xft_scale(dpy);
    XCloseDisplay(dpy);
    return s;
}

EditorPlatform x11_editor_platform() {
    EditorPlatform p;
    // The parent plays no part, as the resource holds one scale for the whole server.
    p.dpi_scale = [](ParentWindow) { return xft_scale(); };
    p.monitor_under_pointer = &monitor_under_pointer;
    p.window_gpu = gl::egl_x11_window_factory();
    p.offscreen_gpu = gl::egl_offscreen_factory();
    p.open_child = [](ParentWindow parent, const ChildWindowOptions& options,
                      BuildHandler build) -> std::unique_ptr<OpenWindow> {
        // The caller gets null for a parent that is no Xlib window and for a server that cannot be
        // reached.
        if (parent.kind != ParentWindow::Kind::Xlib || parent.handle == 0) return nullptr;
        init_threads_once();
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) return nullptr;
        const double scale = read_xft_scale(dpy);
        // From here the window owns the connection and closes it, also when build throws.
        auto window = std::make_unique<X11ChildWindow>(dpy, static_cast<::Window>(parent.handle), options, scale);
        window->set_handler(build(*window));
        return window;
    };
    return p;
}

}  // namespace nimbo::x11
