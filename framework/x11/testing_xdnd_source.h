// For tests of file drops on X11: the dragging application's side of an XDND drag, played on a
// connection of the test's own, and the window properties a source reads to find its target.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::testing {

// The first 32-bit item of a window's property when it has the type; none otherwise.
inline std::optional<unsigned long> x_property(Display* dpy, ::Window w, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1, False, type, &actual, &format, &count, &rest,
                           &data) == Success && data) {
        if (actual == type && format == 32 && count == 1) value = *reinterpret_cast<const unsigned long*>(data);
        XFree(data);
    }
    return value;
}

// The window a source sends its messages to when it found `target` under the pointer: the proxy
// the target names, when that proxy names itself too; else the target.
inline ::Window xdnd_destination(Display* dpy, ::Window target) {
    const std::optional<unsigned long> proxy = x_property(dpy, target, "XdndProxy", XA_WINDOW);
    if (proxy && x_property(dpy, *proxy, "XdndProxy", XA_WINDOW) == proxy) return *proxy;
    return target;
}

// A file URI of an absolute path, every byte outside the unreserved ones and "/" percent-encoded.
inline std::string file_uri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
}

// A drag of a uri list. The messages name `target`, the window found under the pointer, and go to
// its destination (itself or its proxy), as real sources send them.
class XdndSource {
public:
    XdndSource(Display* dpy, ::Window target, std::string uri_list)
        : dpy_(dpy), target_(target), destination_(xdnd_destination(dpy, target)), uris_(std::move(uri_list)) {
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        for (const char* n : {"XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
                              "XdndActionCopy", "text/uri-list"})
            atoms_.push_back(XInternAtom(dpy_, n, False));
        XSetSelectionOwner(dpy_, atom(kSelection), window_, CurrentTime);
    }
    ~XdndSource() { XDestroyWindow(dpy_, window_); }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    ::Window destination() const { return destination_; }

    void enter() { message(kEnter, 5L << 24, static_cast<long>(atom(kUriList)), 0, 0); }
    // A position in root coordinates.
    void position(int x, int y) {
        message(kPosition, 0, (long{x} << 16) | y, CurrentTime, static_cast<long>(atom(kActionCopy)));
    }
    void drop() { message(kDrop, 0, CurrentTime, 0, 0); }

    // Answers the target's requests for the uri list and collects its replies.
    void serve() {
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == SelectionRequest && e.xselectionrequest.selection == atom(kSelection)) {
                hand_over(e.xselectionrequest);
            } else if (e.type == ClientMessage && e.xclient.message_type == atom(kStatus)) {
                statuses.push_back((e.xclient.data.l[1] & 1) != 0);
                reply_windows.push_back(static_cast<::Window>(e.xclient.data.l[0]));
            } else if (e.type == ClientMessage && e.xclient.message_type == atom(kFinished)) {
                finished = (e.xclient.data.l[1] & 1) != 0;
                reply_windows.push_back(static_cast<::Window>(e.xclient.data.l[0]));
            }
        }
    }

    std::vector<bool> statuses;         // each XdndStatus: accepted?
    std::optional<bool> finished;       // XdndFinished: accepted?
    std::vector<::Window> reply_windows;  // the window each reply names, in order

private:
    enum AtomIndex { kEnter, kPosition, kStatus, kDrop, kFinished, kSelection, kActionCopy, kUriList };
    Atom atom(AtomIndex i) const { return atoms_[static_cast<std::size_t>(i)]; }

    void message(AtomIndex type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target_;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(window_);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(dpy_, destination_, False, NoEventMask, &e);
        XFlush(dpy_);
    }

    void hand_over(const XSelectionRequestEvent& r) {
        const bool uri_list = r.target == atom(kUriList);
        if (uri_list)
            XChangeProperty(dpy_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris_.data()), static_cast<int>(uris_.size()));
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.property = uri_list ? r.property : None;
        n.xselection.time = r.time;
        XSendEvent(dpy_, r.requestor, False, NoEventMask, &n);
        XFlush(dpy_);
    }

    Display* dpy_;
    ::Window target_;
    ::Window destination_;
    ::Window window_ = 0;
    std::string uris_;
    std::vector<Atom> atoms_;
};

}  // namespace nimbo::testing
