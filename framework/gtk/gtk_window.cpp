#include "framework/gtk/gtk_window.h"

// Before the X headers, whose macros (ResizeRequest, ...) clash with names of the bridge.
#include "framework/x11/x11_window.h"
#include "framework/gtk/file_dialogs.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/standalone/window_frame.h"

// GTK, fontconfig and D-Bus keep caches for the life of the process; a leak check at exit (in
// sanitizer builds, which read this hook) would count them against the program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgobject\nleak:libgtk\nleak:libgdk\n"
           "leak:libpango\nleak:libcairo\nleak:libharfbuzz\n";
}

namespace nimbo {

namespace {

constexpr unsigned kFrameIntervalMs = 15;
constexpr long kDndVersion = 5;  // the XDND version the editor's child window speaks

// X11 window sides are 16-bit.
constexpr int kLargestSide = 32767;

int saturating_add(int a, int b) { return static_cast<int>(std::min<long long>(static_cast<long long>(a) + b, kLargestSide)); }

// X keycodes of the keys the window acts on, by position (the evdev numbering every X server
// on Linux uses), so a note key stays where it is whatever the layout prints on it.
struct KeyPosition {
    unsigned keycode;
    std::string_view code;
};
constexpr std::array<KeyPosition, 22> kKeyPositions{{
    {38, "KeyA"}, {25, "KeyW"}, {39, "KeyS"}, {26, "KeyE"}, {40, "KeyD"}, {41, "KeyF"}, {28, "KeyT"}, {42, "KeyG"},
    {29, "KeyY"}, {43, "KeyH"}, {30, "KeyU"}, {44, "KeyJ"}, {45, "KeyK"}, {32, "KeyO"}, {46, "KeyL"}, {33, "KeyP"},
    {47, "Semicolon"}, {52, "KeyZ"}, {53, "KeyX"}, {31, "KeyI"}, {65, "Space"}, {24, "KeyQ"},
}};

std::string_view key_code(unsigned keycode) {
    for (const KeyPosition& key : kKeyPositions) {
        if (key.keycode == keycode) return key.code;
    }
    return "Unidentified";
}

// "Mic Input\tCtrl+I": the shortcut after the tab is shown, not installed.
void set_item_label(GtkWidget* item, const std::string& text) {
    const auto tab = text.find('\t');
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    gtk_label_set_text(GTK_LABEL(child), text.substr(0, tab).c_str());
    if (tab == std::string::npos || !GTK_IS_ACCEL_LABEL(child)) return;
    const std::string shortcut = text.substr(tab + 1);
    guint key = 0;
    GdkModifierType mods{};
    const std::string accel = "<Primary>" + std::string(1, static_cast<char>(std::tolower(shortcut.back())));
    gtk_accelerator_parse(accel.c_str(), &key, &mods);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
}

// Drag sources look for a drop target on the top-level window, which names the editor's child
// window (it takes file drags itself) its proxy. GTK's own drop handling stays off, so GTK never
// answers for the top-level. False while the child is not known here yet: it is made on the
// editor's own connection and may reach this one a frame or two later.
bool forward_drops(GtkWidget* window, GtkWidget* area) {
    GdkDisplay* display = gtk_widget_get_display(window);
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, gdk_x11_window_get_xid(gtk_widget_get_window(area)), &root, &parent, &children, &count)) {
        return false;
    }
    const long child = count > 0 ? static_cast<long>(children[count - 1]) : 0;  // the topmost
    if (children) XFree(children);
    if (child == 0) return false;
    const ::Window top = gdk_x11_window_get_xid(gtk_widget_get_window(window));
    const long version = kDndVersion;
    XChangeProperty(dpy, top, gdk_x11_get_xatom_by_name_for_display(display, "XdndAware"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(dpy, top, gdk_x11_get_xatom_by_name_for_display(display, "XdndProxy"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&child), 1);
    XFlush(dpy);
    return true;
}

// The window manager picks the size it shows from the list. An image that does not decode is left
// out; with none left, the window keeps the desktop's default icon.
void set_window_icon(GtkWindow* window, const std::vector<std::string>& images) {
    GList* icons = nullptr;
    for (const std::string& image : images) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        // A loader whose write fails has closed itself.
        const bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.data()),
                                                     image.size(), nullptr) &&
                             gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* icon = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (icon) icons = g_list_append(icons, g_object_ref(icon));
        g_object_unref(loader);
    }
    if (icons) gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

struct GtkStandaloneWindow::Impl {
    std::vector<GtkWidget*> menus;  // one GtkMenu per menu of the model, each held by a reference
    std::set<unsigned> held_keycodes;
    bool in_fill = false;
    double scale = 1.0;      // the editor's scale factor on this screen
    std::uint32_t dpi = 96;  // logical pixels to window pixels
    std::optional<AspectLock> aspect;  // for an editor with an aspect ratio
    std::optional<PixelSize> ask;      // the area size the lock asks for, once GTK is idle
    unsigned ask_source = 0;
    // Frame ticks left to look for the editor's child window; none once it is found. The child
    // is made with the editor, so a few ticks are plenty; an editor without one stops the search.
    int drop_search_ticks = 200;
};

bool gtk_display_ready() {
    static const bool ready = [] {
        // The editor's render thread talks to X on its own connection.
        XInitThreads();
        gdk_set_allowed_backends("x11");
        return gtk_init_check(nullptr, nullptr) != 0;
    }();
    return ready;
}

GtkStandaloneWindow::GtkStandaloneWindow(WindowedSetup setup) : impl_(std::make_unique<Impl>()) {
    const std::string title = setup.title;
    const std::vector<std::string> icon = std::move(setup.icon);
    handler_ = std::make_unique<StandaloneWindow>(std::move(setup));
    const FramePlan plan = plan_frame(handler_->editor());
    const Size size = handler_->editor().size();

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    set_window_icon(GTK_WINDOW(window_), icon);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menu_bar_ = gtk_menu_bar_new();
    area_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), area_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    build_menus();

    gtk_widget_show_all(box);
    gtk_widget_realize(window_);
    // The editor draws at the X server's scale (its Xft.dpi), so logical sizes become window
    // pixels at that scale; GTK's own integer scale is already inside its pixels.
    impl_->scale = x11::xft_scale();
    impl_->dpi = dpi_of_scale(impl_->scale / std::max(1, gtk_widget_get_scale_factor(window_)));
    int menu_height = 0;
    gtk_widget_get_preferred_height(menu_bar_, nullptr, &menu_height);
    gtk_window_set_default_size(GTK_WINDOW(window_), window_pixels(size.width),
                                saturating_add(window_pixels(size.height), menu_height));
    apply_size_hints(plan.limits, menu_height);
    if (plan.limits.aspect && !plan.fixed_size)
        impl_->aspect.emplace(plan.limits, impl_->dpi, PixelSize{window_pixels(size.width), window_pixels(size.height)});
    apply_frame_functions(plan);
    if (plan.fixed_size) gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    if (plan.fixed_size) gtk_widget_set_size_request(area_, window_pixels(size.width), window_pixels(size.height));
    gtk_widget_add_events(window_, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<GtkStandaloneWindow*>(self)->release_handler();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* me = static_cast<GtkStandaloneWindow*>(self);
                         me->release_handler();
                         if (me->loop_running_) gtk_main_quit();
                     }),
                     this);
    auto on_key = +[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
        auto* me = static_cast<GtkStandaloneWindow*>(self);
        const bool control = (event->state & GDK_CONTROL_MASK) != 0;
        const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
        const bool alt = (event->state & GDK_MOD1_MASK) != 0;
        return me->key(event->hardware_keycode, event->type == GDK_KEY_PRESS, {control, shift, alt}) ? TRUE : FALSE;
    };
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* rect, gpointer self) {
                         static_cast<GtkStandaloneWindow*>(self)->area_allocated({rect->width, rect->height});
                     }),
                     this);

    gtk_widget_realize(area_);
    GdkWindow* native = gtk_widget_get_window(area_);
    gdk_window_ensure_native(native);
    gtk_widget_show(window_);
    // The editor's own connection must find the parent on the server, mapped, before it draws.
    gdk_display_sync(gtk_widget_get_display(window_));
    // The editor's child window hands on the keys it leaves alone as X events sent to this area.
    gdk_window_add_filter(native, +[](GdkXEvent* xevent, GdkEvent*, gpointer self) -> GdkFilterReturn {
        const auto* x = static_cast<XEvent*>(xevent);
        if ((x->type != KeyPress && x->type != KeyRelease) || !x->xkey.send_event) return GDK_FILTER_CONTINUE;
        const unsigned state = x->xkey.state;
        static_cast<GtkStandaloneWindow*>(self)->key(x->xkey.keycode, x->type == KeyPress,
                                                     {(state & ControlMask) != 0, (state & ShiftMask) != 0,
                                                      (state & Mod1Mask) != 0});
        return GDK_FILTER_REMOVE;
    }, this);
    set_dialog_parent(window_);
    handler_->open_editor({ParentWindow::Kind::Xlib, static_cast<std::uintptr_t>(gdk_x11_window_get_xid(native))});

    frame_source_ = g_timeout_add(kFrameIntervalMs, +[](gpointer self) -> gboolean {
        auto* me = static_cast<GtkStandaloneWindow*>(self);
        if (!me->handler_) return G_SOURCE_CONTINUE;
        me->handler_->on_frame([me](Size s) { me->resize_client(s); });
        if (me->impl_->aspect) {
            if (const auto late = me->impl_->aspect->on_frame()) me->pass_area_size(*late);
        }
        if (me->impl_->drop_search_ticks > 0) {
            me->impl_->drop_search_ticks = forward_drops(me->window_, me->area_) ? 0 : me->impl_->drop_search_ticks - 1;
        }
        return G_SOURCE_CONTINUE;
    }, this);
}

GtkStandaloneWindow::~GtkStandaloneWindow() {
    if (frame_source_ != 0) g_source_remove(frame_source_);
    if (impl_->ask_source != 0) g_source_remove(impl_->ask_source);
    release_handler();
    if (window_) {
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }
    for (GtkWidget* menu : impl_->menus) {
        if (menu) g_object_unref(menu);
    }
}

bool GtkStandaloneWindow::key(unsigned keycode, bool down, KeyModifiers modifiers) {
    if (!handler_) return false;
    KeyEvent key;
    key.code = std::string(key_code(keycode));
    key.down = down;
    // A press of a key already down is the keyboard's auto-repeat.
    if (down) {
        key.repeat = !impl_->held_keycodes.insert(keycode).second;
    } else {
        impl_->held_keycodes.erase(keycode);
    }
    key.modifiers = modifiers;
    return handler_->on_key(key) == KeyAnswer::Captured;
}

void GtkStandaloneWindow::release_handler() {
    // A dialog still open, or asked for, answers none: its window is going.
    if (handler_) set_dialog_parent(nullptr);
    // The editor closes its child window while the parent still exists.
    handler_.reset();
}

void GtkStandaloneWindow::run() {
    if (!handler_) return;
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
}

void GtkStandaloneWindow::close() {
    if (!window_) return;
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

GtkWidget* GtkStandaloneWindow::gtk_menu(std::size_t menu) const {
    return menu < impl_->menus.size() ? impl_->menus[menu] : nullptr;
}

int GtkStandaloneWindow::window_pixels(std::uint32_t logical) const {
    return std::clamp(scale_to_dpi(impl_->dpi, logical), 1, kLargestSide);
}

void GtkStandaloneWindow::resize_client(Size size) {
    if (!window_) return;
    // The window's size counts the menu bar; the editor keeps the requested size below it.
    const int menu_height = gtk_widget_get_allocated_height(menu_bar_);
    gtk_window_resize(GTK_WINDOW(window_), window_pixels(size.width),
                      saturating_add(window_pixels(size.height), menu_height));
}

void GtkStandaloneWindow::apply_frame_functions(const FramePlan& plan) {
    // What the window manager offers on the frame: a fixed-size editor can be neither resized,
    // minimised nor maximised; an editor that cannot follow a maximised window loses maximise.
    // With "all" set, the functions named are the ones taken away.
    GdkWindow* native = gtk_widget_get_window(window_);
    if (plan.fixed_size) {
        gdk_window_set_functions(native, static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_RESIZE | GDK_FUNC_MINIMIZE |
                                                                    GDK_FUNC_MAXIMIZE));
        gdk_window_set_decorations(native, static_cast<GdkWMDecoration>(GDK_DECOR_ALL | GDK_DECOR_RESIZEH |
                                                                        GDK_DECOR_MINIMIZE | GDK_DECOR_MAXIMIZE));
    } else if (!plan.maximize_allowed) {
        gdk_window_set_functions(native, static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
        gdk_window_set_decorations(native, static_cast<GdkWMDecoration>(GDK_DECOR_ALL | GDK_DECOR_MAXIMIZE));
    }
}

void GtkStandaloneWindow::area_allocated(PixelSize size) {
    if (!handler_) return;
    size = {std::max(size.width, 0), std::max(size.height, 0)};
    // Maximised, full screen or tiled, the window manager has the last word on the size.
    constexpr int kManaged = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
    const bool managed = (gdk_window_get_state(gtk_widget_get_window(window_)) & kManaged) != 0;
    if (impl_->aspect && !managed) {
        const AspectLock::Answer answer = impl_->aspect->on_size(size);
        if (answer.ask) {
            // GTK drops a resize asked for while it is still allocating: ask once it is done.
            impl_->ask = answer.ask;
            if (impl_->ask_source == 0) {
                impl_->ask_source = g_idle_add(+[](gpointer self) -> gboolean {
                    auto* me = static_cast<GtkStandaloneWindow*>(self);
                    me->impl_->ask_source = 0;
                    if (const auto ask = std::exchange(me->impl_->ask, std::nullopt); ask && me->window_) {
                        gtk_window_resize(GTK_WINDOW(me->window_), ask->width,
                                          saturating_add(ask->height, gtk_widget_get_allocated_height(me->menu_bar_)));
                    }
                    return G_SOURCE_REMOVE;
                }, this);
            }
        }
        if (!answer.take) return;
    }
    pass_area_size(size);
}

void GtkStandaloneWindow::pass_area_size(PixelSize size) {
    if (!handler_) return;
    const auto scale = static_cast<std::uint32_t>(std::max(1, gtk_widget_get_scale_factor(area_)));
    handler_->on_resize(static_cast<std::uint32_t>(size.width) * scale, static_cast<std::uint32_t>(size.height) * scale,
                        impl_->scale, [this](Size s) { resize_client(s); });
}

void GtkStandaloneWindow::apply_size_hints(const SizeLimits& limits, int menu_height) {
    // The window manager does the dragging here and keeps the limits. The aspect is kept by the
    // window itself (see the area's size-allocate): an aspect hint would count the menu bar in,
    // for GTK and for most window managers alike.
    const WindowHints hints = window_hints(limits, impl_->dpi, menu_height, kLargestSide);
    GdkGeometry geometry{};
    geometry.min_width = hints.min.width;
    geometry.min_height = hints.min.height;
    int flags = GDK_HINT_MIN_SIZE;
    if (hints.max) {
        geometry.max_width = hints.max->width;
        geometry.max_height = hints.max->height;
        flags |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, static_cast<GdkWindowHints>(flags));
}

void GtkStandaloneWindow::build_menus() {
    const MenuBar& model = handler_->menu();
    impl_->menus.assign(model.menus().size(), nullptr);
    for (std::size_t i = 0; i < model.menus().size(); ++i) {
        GtkWidget* menu = gtk_menu_new();
        g_object_ref_sink(menu);
        impl_->menus[i] = menu;
        g_object_set_data(G_OBJECT(menu), "nimbo-menu", reinterpret_cast<gpointer>(i));
        // Menus whose content changes are refreshed each time they open.
        g_signal_connect(menu, "show", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                             auto* me = static_cast<GtkStandaloneWindow*>(self);
                             if (!me->handler_ || me->impl_->in_fill) return;
                             const auto index = reinterpret_cast<std::size_t>(g_object_get_data(G_OBJECT(widget), "nimbo-menu"));
                             me->handler_->menu().refresh(index);
                             me->fill(index);
                             // Opening Presets refreshes its Load list too.
                             if (const auto load = me->handler_->menu().find(MenuRole::Load)) me->fill(*load);
                         }),
                         this);
    }
    for (std::size_t i = 0; i < model.menus().size(); ++i) fill(i);
    for (std::size_t top : model.bar()) {
        GtkWidget* item = gtk_menu_item_new_with_label(model.menus()[top].title.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), impl_->menus[top]);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar_), item);
    }
}

void GtkStandaloneWindow::fill(std::size_t index) {
    if (!handler_ || index >= impl_->menus.size()) return;
    impl_->in_fill = true;
    GtkWidget* menu = impl_->menus[index];
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        if (GTK_IS_MENU_ITEM(child->data)) gtk_menu_item_set_submenu(GTK_MENU_ITEM(child->data), nullptr);
        gtk_container_remove(GTK_CONTAINER(menu), GTK_WIDGET(child->data));
    }
    g_list_free(children);

    for (const MenuItem& item : handler_->menu().menus()[index].items) {
        GtkWidget* widget = nullptr;
        switch (item.kind) {
            case MenuItem::Kind::Separator: widget = gtk_separator_menu_item_new(); break;
            case MenuItem::Kind::Submenu:
                widget = gtk_menu_item_new_with_label(item.label.c_str());
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), impl_->menus[item.submenu]);
                break;
            case MenuItem::Kind::Command:
                // Check items are made already in their state, so no toggle fires while filling.
                widget = item.checked ? gtk_check_menu_item_new_with_label("") : gtk_menu_item_new_with_label("");
                if (item.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
                set_item_label(widget, item.label);
                gtk_widget_set_sensitive(widget, item.greyed ? FALSE : TRUE);
                g_object_set_data(G_OBJECT(widget), "nimbo-id", GUINT_TO_POINTER(item.id));
                g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                                     auto* me = static_cast<GtkStandaloneWindow*>(self);
                                     if (!me->handler_ || me->impl_->in_fill) return;
                                     const auto id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(w), "nimbo-id"));
                                     me->handler_->menu().command(static_cast<std::uint16_t>(id));
                                 }),
                                 this);
                break;
        }
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    impl_->in_fill = false;
}

bool run_gtk_window(WindowedSetup setup) {
    if (!gtk_display_ready()) return false;
    if (!setup.save_dialog) setup.save_dialog = gtk_save_dialog;
    GtkStandaloneWindow window(std::move(setup));
    window.run();
    return true;
}

std::optional<std::filesystem::path> gtk_save_dialog(const SaveDialogRequest& request) {
    if (!gtk_display_ready()) return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    gtk_file_filter_add_pattern(filter, ("*." + request.extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    std::optional<std::filesystem::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return chosen;
}

}  // namespace nimbo
