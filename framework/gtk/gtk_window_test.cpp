/*
 * Drives a real GtkStandaloneWindow on an X display and compares the GTK widgets, the X properties
 * and the screen with what the menu model and a recording test editor say. The tests do not call
 * run(); they wait in pump_until for conditions that need the main loop to work, and a wait on a
 * condition that is always false just lets a set time pass. The fixture opens one plain window per
 * test, while SizedWindow lets a test shape the editor and the setup first. The records, sinks and
 * flags a test reads are held by the test itself, so they can still be read once the window has
 * let go of its handler. Without a display the tests skip.
 */
#include "framework/gtk/gtk_window.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "framework/gtk/testing_gtk.h"
#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_window.h"
#include "framework/x11/testing_wm_icon.h"
#include "framework/x11/testing_xdnd_source.h"

namespace nimbo {
namespace {

using namespace std::chrono_literals;

using testing::pump_until;
using testing::xdotool;

// Flattens a GTK menu into strings in the notation model_labels uses, so the two lists compare
// with ==. The order of the suffixes is part of that: a checked, insensitive item "A" gives "A [x]
// (grey)" in both.
std::vector<std::string> gtk_labels(GtkWidget* menu) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        GtkWidget* item = GTK_WIDGET(child->data);
        // Tested first because a separator is a GtkMenuItem too, but carries no text to compare.
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            labels.push_back("-");
            continue;
        }
        std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) label += " [x]";
        if (!gtk_widget_get_sensitive(item)) label += " (grey)";
        labels.push_back(label);
    }
    // The list nodes belong to the caller, the widgets in them still to the menu, so the nodes are
    // freed and no reference is dropped.
    g_list_free(children);
    return labels;
}

std::vector<std::string> model_labels(const Menu& menu) {
    std::vector<std::string> labels;
    for (const MenuItem& item : menu.items) {
        if (item.kind == MenuItem::Kind::Separator) {
            labels.push_back("-");
            continue;
        }
        // The GTK label shows the text before the tab, so the shortcut is cut here as well: "Mic
        // Input\tCtrl+I" becomes "Mic Input". Without a tab, find gives npos and substr keeps the
        // whole label.
        std::string label = item.label.substr(0, item.label.find('\t'));
        if (item.checked) label += " [x]";
        if (item.greyed) label += " (grey)";
        labels.push_back(label);
    }
    return labels;
}

// The variable is looked at first, so GTK is not initialised when DISPLAY is unset.
// gtk_display_ready keeps its first answer for the life of the process, so later calls cost
// nothing.
bool display_ready() { return std::getenv("DISPLAY") && gtk_display_ready(); }

// One 640 × 400 editor in a window of its own for each test. When SetUp skips, the test body does
// not run but TearDown does, with window_ still null.
class GtkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_ready()) GTEST_SKIP() << "no X display";
        auto editor = std::make_unique<testing::TestEditor>(Size{640, 400}, record_);
        // The test keeps its own share of the flag, because the handler is gone by the time
        // ClosingReleasesTheEditorAndStopsMidi reads it.
        setup_midi_stop_ = std::make_shared<std::atomic<bool>>(false);
        WindowedSetup setup = testing::windowed_setup(std::move(editor), sink_.log());
        setup.midi_stop = setup_midi_stop_;
        // Taken before the setup is moved into the window; afterwards the queue could no longer be
        // reached through it.
        events_ = setup.events;
        window_ = std::make_unique<GtkStandaloneWindow>(std::move(setup));
        // GTK reports a height of 1 for a widget that has not been allocated, so a larger value
        // shows that the layout has run. Being mapped alone would not make the sizes fit to check.
        ASSERT_TRUE(pump_until([&] {
            return gtk_widget_get_mapped(window_->window()) && gtk_widget_get_allocated_height(window_->editor_area()) > 1;
        }));
    }
    void TearDown() override {
        // The window goes before the sink and the record its setup refers to. The short pump then
        // lets the main loop deal with what the destruction left queued.
        window_.reset();
        if (gtk_display_ready()) pump_until([] { return false; }, 50ms);
    }

    std::shared_ptr<testing::EditorRecord> record_ = std::make_shared<testing::EditorRecord>();
    testing::LineSink sink_;
    MidiStopFlag setup_midi_stop_;
    std::shared_ptr<EventQueue> events_;
    // Declared last, so that even without the reset in TearDown it would be destroyed before the
    // members above it.
    std::unique_ptr<GtkStandaloneWindow> window_;
};

TEST_F(GtkWindowTest, OpensAtTheEditorsSizeBelowTheMenuBar) {
    const int menu_height = gtk_widget_get_allocated_height(window_->menu_bar());
    EXPECT_GT(menu_height, 10);
    // Window pixels equal logical pixels here, which takes a screen scale of 1.
    // LogicalSizesFollowTheScreensDpi covers a scale of 1.5.
    EXPECT_EQ(gtk_widget_get_allocated_width(window_->editor_area()), 640);
    EXPECT_EQ(gtk_widget_get_allocated_height(window_->editor_area()), 400);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_->window()), &width, &height);
    EXPECT_EQ(width, 640);
    // The top-level's size counts the menu bar, so the editor's 400 rows come on top of the bar's
    // height.
    EXPECT_EQ(height, 400 + menu_height);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window_->window()))), "korVel");

    // The editor lives in the area's own X window.
    ASSERT_EQ(record_->opened.size(), 1u);
    EXPECT_EQ(record_->opened[0].kind, ParentWindow::Kind::Xlib);
    // The handle must be the area's own X window and not the top-level's. The constructor makes
    // the area native for this; otherwise the editor's child would be parented to the whole window
    // and cover the menu bar.
    EXPECT_EQ(record_->opened[0].handle, gdk_x11_window_get_xid(gtk_widget_get_window(window_->editor_area())));
    EXPECT_TRUE(record_->hosted);
    EXPECT_TRUE(pump_until([&] { return record_->ticks >= 3; }));  // the frame tick runs
}

TEST_F(GtkWindowTest, ScreenShowsTheMenuBarAboveTheEditorArea) {
    pump_until([] { return false; }, 200ms);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_->window()), &x, &y);
    const int menu_height = gtk_widget_get_allocated_height(window_->menu_bar());
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // Reads from the root window, so the result is what the screen shows, with the layering of
    // windows applied. The rectangle has to lie within the screen, or the server answers with an
    // error instead of an image.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 640, 400 + menu_height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Counts the distinct colours in the first 200 columns of a band of rows. The mask keeps the
    // 24 colour bits, so padding or alpha bits cannot make equal colours look different.
    auto colours = [&](int top, int bottom) {
        std::set<unsigned long> seen;
        for (int row = top; row < bottom; ++row) {
            for (int col = 0; col < 200; ++col) seen.insert(XGetPixel(image, col, row) & 0xffffff);
        }
        return seen.size();
    };
    EXPECT_GT(colours(0, menu_height), 2u);                         // the menu titles' text
    // Leaves out 20 rows at the top and bottom of the 400, so a border there does not count.
    EXPECT_EQ(colours(menu_height + 20, menu_height + 380), 1u);    // an area the editor fills
    XDestroyImage(image);
}

TEST_F(GtkWindowTest, EachMenuShowsTheModelsItems) {
    GList* tops = gtk_container_get_children(GTK_CONTAINER(window_->menu_bar()));
    std::vector<std::string> titles;
    for (GList* top = tops; top; top = top->next) titles.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(top->data)));
    g_list_free(tops);
    EXPECT_EQ(titles, (std::vector<std::string>{"Settings", "Presets"}));

    MenuBar& model = window_->handler()->menu();
    // Changes the flag behind the menu's back, after the menus were filled in the constructor. The
    // "show" handler has to refresh the model and refill the GTK menu for the check mark to
    // appear. Comparing the two lists would not prove that, since both could be stale; the check
    // on settings[1] below does.
    window_->handler()->keyboard()->store(true);
    for (std::size_t i = 0; i < model.menus().size(); ++i) {
        // GTK menus and model menus share their indices, so this loop also reaches menus that open
        // as submenus and do not stand on the bar.
        GtkWidget* menu = window_->gtk_menu(i);
        gtk_menu_popup_at_widget(GTK_MENU(menu), window_->menu_bar(), GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                 nullptr);
        pump_until([&] { return gtk_widget_get_visible(menu); }, 500ms);
        EXPECT_EQ(gtk_labels(menu), model_labels(model.menus()[i])) << model.menus()[i].title;
        // An open menu holds the input grab, so it is closed before the next one pops up.
        gtk_menu_popdown(GTK_MENU(menu));
        pump_until([] { return false; }, 20ms);
    }
    const auto settings = gtk_labels(window_->gtk_menu(model.bar()[0]));
    // Must be an ASSERT, since the next lines index the list.
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(settings[0], "Audio Output [x]");
    EXPECT_EQ(settings[1], "Computer Keyboard [x]");
}

TEST_F(GtkWindowTest, MenuCommandsReachTheHandler) {
    MenuBar& model = window_->handler()->menu();
    // bar() holds indices into menus(), not menus, so its first entry has to go through gtk_menu
    // to reach the widget.
    GtkWidget* settings = window_->gtk_menu(model.bar()[0]);
    GList* children = gtk_container_get_children(GTK_CONTAINER(settings));
    // Item 1 is the second entry, in the order EachMenuShowsTheModelsItems checks. Activating it
    // emits "activate" as a click would, and the callback passes the id stored on the item to the
    // model's command.
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(children, 1)));  // Computer Keyboard
    g_list_free(children);
    EXPECT_TRUE(window_->handler()->keyboard()->load());
    // The words "via menu" tell this route from the shortcut, which logs the plain "(request)"
    // that the key test expects.
    EXPECT_TRUE(sink_.has("computer keyboard: ON (request, via menu)\n"));
}

TEST_F(GtkWindowTest, RealKeysPlayNotesAndToggleTheKeyboard) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_->window()), &x, &y);
    // While no window manager has set the focus, X sends keys to the window under the pointer, so
    // the pointer is moved over the editor area first.
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 200)));
    pump_until([] { return false; }, 100ms);

    // Has to come before the note key, which plays while the computer keyboard is on. Waiting for
    // the flag keeps the two from racing.
    ASSERT_TRUE(xdotool("key ctrl+k"));
    ASSERT_TRUE(pump_until([&] { return window_->handler()->keyboard()->load(); }));
    EXPECT_TRUE(sink_.has("computer keyboard: ON (request)\n"));

    ASSERT_TRUE(xdotool("key a"));
    // Collected outside the condition because press and release may arrive in different rounds of
    // the pump, and a popped event is gone from the queue.
    std::vector<Event> seen;
    ASSERT_TRUE(pump_until([&] {
        while (auto event = events_->pop()) seen.push_back(*event);
        return seen.size() >= 2;
    }));
    ASSERT_NE(seen[0].as<NoteOn>(), nullptr);
    // xdotool looks up the keycode that types "a" in the current layout, while the window goes by
    // position. Note 48 therefore needs a layout with "a" on keycode 38, which is KeyA; on a
    // French layout that letter sits on KeyQ.
    EXPECT_EQ(seen[0].as<NoteOn>()->note, 48);
    EXPECT_EQ(seen[0].as<NoteOn>()->velocity, kKeyboardVelocity);
    ASSERT_NE(seen[1].as<NoteOff>(), nullptr);
    EXPECT_EQ(seen[1].as<NoteOff>()->note, 48);
}

TEST_F(GtkWindowTest, ClosingReleasesTheEditorAndStopsMidi) {
    // close() dispatches a delete event at once, and its callback resets the handler. It returns
    // FALSE, so GTK goes on to destroy the window, whose "destroy" callback finds the handler
    // already released. The main loop was not started through run(), so nothing tries to quit it.
    window_->close();
    pump_until([&] { return window_->closed(); });
    EXPECT_TRUE(window_->closed());
    EXPECT_TRUE(record_->closed);
    EXPECT_TRUE(setup_midi_stop_->load());
}

// A window of its own around a test editor the caller has set up.
struct SizedWindow {
    explicit SizedWindow(std::unique_ptr<testing::TestEditor> editor,
                         const std::function<void(WindowedSetup&)>& adjust = {}) {
        WindowedSetup setup = testing::windowed_setup(std::move(editor), sink.log());
        // Runs before the move, the last moment at which a test can change the setup.
        if (adjust) adjust(setup);
        window = std::make_unique<GtkStandaloneWindow>(std::move(setup));
        pump_until([&] { return gtk_widget_get_mapped(window->window()) && area().width > 1; });
    }
    ~SizedWindow() {
        window.reset();
        pump_until([] { return false; }, 50ms);
    }
    Size area() const {
        return {static_cast<std::uint32_t>(gtk_widget_get_allocated_width(window->editor_area())),
                static_cast<std::uint32_t>(gtk_widget_get_allocated_height(window->editor_area()))};
    }
    int menu_height() const { return gtk_widget_get_allocated_height(window->menu_bar()); }
    ::Window xid() const { return gdk_x11_window_get_xid(gtk_widget_get_window(window->window())); }

    // Declared before the window so that it outlives it; the setup's log writes here until the
    // handler is gone.
    testing::LineSink sink;
    std::unique_ptr<GtkStandaloneWindow> window;
};

// Sets the screen's Xft.dpi for as long as it lives, as a desktop's settings would.
class ScreenDpi {
public:
    // Must be created before the window under test, which reads the scale once in its constructor.
    // The whole resource string is replaced by this single line.
    explicit ScreenDpi(int dpi) : display_(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())) {
        const Atom rm = XInternAtom(display_, "RESOURCE_MANAGER", False);
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(display_, DefaultRootWindow(display_), rm, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        // Waits until the server has handled the change, so a reader on another connection sees it
        // too.
        XSync(display_, False);
    }
    ~ScreenDpi() {
        XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "RESOURCE_MANAGER", False));
        XSync(display_, False);
    }

private:
    Display* display_;
};

TEST(GtkWindowSizes, LogicalSizesFollowTheScreensDpi) {
    if (!display_ready()) GTEST_SKIP() << "no X display";
    const ScreenDpi dpi(144);
    auto record = std::make_shared<testing::EditorRecord>();
    SizedWindow w(std::make_unique<testing::TestEditor>(Size{640, 400}, record));
    // 144 dpi is 1.5 times the base of 96, so 640 × 400 becomes 960 × 600.
    EXPECT_EQ(w.area(), (Size{960, 600}));
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window->window()), &width, &height);
    EXPECT_EQ(height - w.menu_height(), 600);  // the bar keeps its own height

    // The area at 1.5 is the editor's own size: the editor is not asked to change.
    EXPECT_TRUE(record->set_sizes.empty());
    ASSERT_TRUE(record->context);
    // The request is in logical pixels. resize_client turns it into 800 × 1.5 = 1200 by 500 × 1.5
    // = 750 and adds the menu bar, so the area ends up at exactly that size.
    ASSERT_TRUE(record->context->request_resize(800, 500));
    EXPECT_TRUE(pump_until([&] { return w.area() == Size{1200, 750}; })) << w.area().width << "x" << w.area().height;
    pump_until([] { return false; }, 100ms);
    // The extra wait above gives late allocations time to arrive. The editor must have heard of
    // its size once and in logical pixels; a second entry would mean that the resize echoes back
    // and forth.
    EXPECT_EQ(record->set_sizes, (std::vector<Size>{{800, 500}}));

    XSizeHints hints{};
    long supplied = 0;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    ASSERT_TRUE(XGetWMNormalHints(display, w.xid(), &hints, &supplied));
    EXPECT_EQ(hints.min_width, 150);  // the test editor's 100 × 100 minimum at 1.5
    // The hint limits the whole window, so the bar's unscaled height is added to the editor's
    // scaled minimum.
    EXPECT_EQ(hints.min_height, 150 + w.menu_height());
}

// The window functions a window manager is told to offer (Motif hints), or none when unset.
std::optional<unsigned long> wm_functions(::Window window) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> functions;
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Asks for up to five 32-bit units, the length of the Motif hints. At least two must come
    // back, because the flags word and the functions word are both read below.
    if (XGetWindowProperty(display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &rest,
                           &data) == Success && data && count >= 2) {
        // Xlib hands out format 32 data as an array of C longs, eight bytes each on 64-bit Linux,
        // so a cast to a 32-bit type would read the wrong words.
        const auto* words = reinterpret_cast<const unsigned long*>(data);
        if (words[0] & 1) functions = words[1];  // the functions field is in use
    }
    if (data) XFree(data);
    return functions;
}

TEST(GtkWindowSizes, TheFrameOffersOnlyWhatTheEditorCanFollow) {
    if (!display_ready()) GTEST_SKIP() << "no X display";
    // Bits of the Motif functions word. The first one turns the others into exclusions: a
    // fixed-size editor gives 1 + 2 + 8 + 16 = 27, everything except resize, minimise and
    // maximise.
    constexpr unsigned long kAll = 1, kResize = 2, kMinimize = 8, kMaximize = 16;
    struct Case {
        const char* name;
        bool resizable, maximizable;
        std::optional<unsigned long> functions;
    };
    const Case cases[] = {
        {"resizable and maximizable: untouched", true, true, std::nullopt},
        {"not maximizable: all but maximise", true, false, kAll | kMaximize},
        {"fixed size: neither resize, minimise nor maximise", false, true, kAll | kResize | kMinimize | kMaximize},
    };
    for (const Case& c : cases) {
        auto editor = std::make_unique<testing::TestEditor>(Size{320, 200});
        editor->resizable_ = c.resizable;
        editor->maximizable_ = c.maximizable;
        SizedWindow w(std::move(editor));
        // The property is read on the same connection GDK wrote it with, so the requests stay in
        // order and no sync is needed.
        EXPECT_EQ(wm_functions(w.xid()), c.functions) << c.name;
        EXPECT_EQ(gtk_window_get_resizable(GTK_WINDOW(w.window->window())), c.resizable ? TRUE : FALSE) << c.name;
    }
}

TEST(GtkWindowSizes, AspectLockKeepsTheEditorsShapeBelowTheMenuBar) {
    if (!display_ready()) GTEST_SKIP() << "no X display";
    auto record = std::make_shared<testing::EditorRecord>();
    auto editor = std::make_unique<testing::TestEditor>(Size{640, 360}, record);
    editor->aspect_ = Size{16, 9};
    // The minimum has the 16:9 shape as well, so the limit and the lock do not pull against each
    // other.
    editor->min_ = {160, 90};
    SizedWindow w(std::move(editor));
    EXPECT_EQ(w.area(), (Size{640, 360}));
    GtkWindow* window = GTK_WINDOW(w.window->window());

    // Without a window manager the test plays one: it stretches the window, then drags only the
    // bottom edge; each time the area comes back to the editor's shape, the side that moved ruling.
    struct Drag {
        const char* name;
        int width, height;  // the area's size the window manager gives
        Size locked;
    };
    // The order matters, since each drag starts from the shape the last one left. From 640 × 360
    // the width moves to 1280, so the height becomes 1280 × 9 / 16 = 720. From 1280 × 720 only the
    // height moves to 900, so the width becomes 900 × 16 / 9 = 1600.
    const Drag drags[] = {
        {"wider: the height follows", 1280, 360, {1280, 720}},
        {"only taller: the width follows", 1280, 900, {1600, 900}},
    };
    for (const Drag& drag : drags) {
        gtk_window_resize(window, drag.width, drag.height + w.menu_height());
        // Takes several turns of the main loop: the allocation reaches the lock, the lock's answer
        // is kept for an idle callback, and that callback resizes the window, which allocates the
        // area again.
        EXPECT_TRUE(pump_until([&] { return w.area() == drag.locked; }, 1500ms))
            << drag.name << ": " << w.area().width << "x" << w.area().height;
        // About four frame ticks of 15 ms, in which the lock's on_frame may still hand over a late
        // size.
        pump_until([] { return false; }, 60ms);
        ASSERT_FALSE(record->set_sizes.empty()) << drag.name;
        // The editor only ever hears of the locked size.
        EXPECT_EQ(record->set_sizes.back(), drag.locked) << drag.name;
        // Cross-multiplied to stay in whole numbers: 1280 × 9 and 720 × 16 are both 11520. The
        // list has grown since the window opened, so a stretched size passed on at any point would
        // show up here.
        for (const Size& s : record->set_sizes) EXPECT_EQ(s.width * 9, s.height * 16) << s.width << "x" << s.height;
    }
}

// A PNG of one colour, square, as an image program would save it.
std::string png_of(int size, std::uint32_t rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    // The fill colour is laid out as RGBA, with alpha in the lowest byte.
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize length = 0;
    std::string png;
    // Copied by length, since PNG data contains zero bytes. If saving fails, the result stays
    // empty and freeing the null buffer does nothing.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr)) png.assign(buffer, length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return png;
}

TEST(GtkWindowIcon, TheWindowPublishesEveryImageThatDecodes) {
    if (!display_ready()) GTEST_SKIP() << "no X display";
    // The bytes change places on the way to the window property: RGBA ff800080 is expected back as
    // ARGB 80ff8000.
    const std::string small = png_of(16, 0xff800080);  // half transparent orange
    const std::string middle = png_of(32, 0x2040ffff);
    const std::string large = png_of(48, 0x00ff00ff);
    // The PNG signature takes 8 bytes and the header chunk 25, so a cut at 30 falls inside the
    // header's 33.
    const std::string cut_in_header = middle.substr(0, 30);  // the loader needs the whole header
    struct Case {
        const char* name;
        std::vector<std::string> images;
        std::vector<unsigned long> sizes;
        std::vector<std::uint32_t> first_pixels;  // ARGB
    };
    const Case cases[] = {
        {"three sizes", {small, middle, large}, {16, 32, 48}, {0x80ff8000, 0xff2040ff, 0xff00ff00}},
        {"broken images skipped", {small, "not an image", cut_in_header, "", large}, {16, 48}, {0x80ff8000, 0xff00ff00}},
        {"no images", {}, {}, {}},
        {"nothing decodes", {"\x89PNG\r\n\x1a\n", cut_in_header}, {}, {}},
    };
    for (const Case& c : cases) {
        // The callback runs within the SizedWindow constructor, so capturing the case by reference
        // is fine.
        SizedWindow w(std::make_unique<testing::TestEditor>(Size{320, 200}),
                      [&](WindowedSetup& setup) { setup.icon = c.images; });
        const auto icons = testing::wm_icons(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), w.xid());
        std::vector<unsigned long> sizes;
        std::vector<std::uint32_t> first_pixels;
        for (const testing::WmIcon& icon : icons) {
            EXPECT_EQ(icon.width, icon.height) << c.name;
            sizes.push_back(icon.width);
            first_pixels.push_back(icon.argb.empty() ? 0 : icon.argb.front());
        }
        // Checks the order too: the images that decode keep their place in the list, with no gap
        // for a skipped one.
        EXPECT_EQ(sizes, c.sizes) << c.name;
        EXPECT_EQ(first_pixels, c.first_pixels) << c.name;
    }
}

TEST(GtkWindowDrops, TheTopLevelNamesTheEditorsChildWindowItsDropProxy) {
    if (!display_ready()) GTEST_SKIP() << "no X display";
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // The editor's window is made on a connection of its own, as the real editor's is.
    Display* editor_display = XOpenDisplay(nullptr);
    ASSERT_NE(editor_display, nullptr);
    for (const bool makes_child : {false, true}) {
        SCOPED_TRACE(makes_child ? "an editor with a child window" : "an editor without one");
        auto record = std::make_shared<testing::EditorRecord>();
        auto editor = std::make_unique<testing::TestEditor>(Size{320, 200}, record);
        ::Window child = 0;
        if (makes_child) {
            // Called while the SizedWindow constructor runs, so the local variable it writes to is
            // still in scope and is set before the checks below.
            editor->on_open = [&](ParentWindow parent) {
                child = XCreateSimpleWindow(editor_display, static_cast<::Window>(parent.handle), 0, 0, 320, 200, 0, 0, 0);
                XMapWindow(editor_display, child);
                // Sends the requests without waiting for the server, so the child may not be there
                // yet at the first frame tick.
                XFlush(editor_display);
            };
        }
        SizedWindow w(std::move(editor));
        if (makes_child) {
            ASSERT_NE(child, 0u);
            // forward_drops looks for the child on each frame tick, up to 200 of them, and sets
            // the proxy to the topmost child of the area once it finds one.
            EXPECT_TRUE(pump_until([&] { return testing::x_property(display, w.xid(), "XdndProxy", XA_WINDOW) == child; }));
            EXPECT_EQ(testing::x_property(display, w.xid(), "XdndAware", XA_ATOM), 5u);
        } else {
            // (GDK marks every top-level XdndAware itself; without a proxy GTK answers, refusing.)
            ASSERT_TRUE(pump_until([&] { return record->ticks >= 10; }));
            // Ten ticks have given the search several tries by now. With no child to name, it must
            // leave the property unset and not publish a proxy of 0.
            EXPECT_EQ(testing::x_property(display, w.xid(), "XdndProxy", XA_WINDOW), std::nullopt);
        }
    }
    // Closed after the loop, when both windows are gone; the server destroyed the child along with
    // its parent.
    XCloseDisplay(editor_display);
}

}  // namespace
}  // namespace nimbo
