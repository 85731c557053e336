#include "framework/gtk/gtk_window.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_window.h"
#include "framework/x11/testing_xdnd_source.h"

namespace nimbo {
namespace {

using namespace std::chrono_literals;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        if (done()) return true;
        g_usleep(5000);
    }
    return done();
}

bool xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<std::string> gtk_labels(GtkWidget* menu) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        GtkWidget* item = GTK_WIDGET(child->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            labels.push_back("-");
            continue;
        }
        std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) label += " [x]";
        if (!gtk_widget_get_sensitive(item)) label += " (grey)";
        labels.push_back(label);
    }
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
        std::string label = item.label.substr(0, item.label.find('\t'));
        if (item.checked) label += " [x]";
        if (item.greyed) label += " (grey)";
        labels.push_back(label);
    }
    return labels;
}

class GtkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !gtk_display_ready()) GTEST_SKIP() << "no X display";
        auto editor = std::make_unique<testing::TestEditor>(Size{640, 400}, record_);
        prepare(*editor);
        setup_midi_stop_ = std::make_shared<std::atomic<bool>>(false);
        WindowedSetup setup = testing::windowed_setup(std::move(editor), sink_.log());
        setup.midi_stop = setup_midi_stop_;
        events_ = setup.events;
        window_ = std::make_unique<GtkStandaloneWindow>(std::move(setup));
        ASSERT_TRUE(pump_until([&] {
            return gtk_widget_get_mapped(window_->window()) && gtk_widget_get_allocated_height(window_->editor_area()) > 1;
        }));
    }
    void TearDown() override {
        window_.reset();
        if (gtk_display_ready()) pump_until([] { return false; }, 50ms);
    }
    virtual void prepare(testing::TestEditor&) {}

    Display* gtk_xdisplay() const { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
    ::Window top_level_xid() const { return gdk_x11_window_get_xid(gtk_widget_get_window(window_->window())); }

    std::shared_ptr<testing::EditorRecord> record_ = std::make_shared<testing::EditorRecord>();
    testing::LineSink sink_;
    MidiStopFlag setup_midi_stop_;
    std::shared_ptr<EventQueue> events_;
    std::unique_ptr<GtkStandaloneWindow> window_;
};

TEST_F(GtkWindowTest, OpensAtTheEditorsSizeBelowTheMenuBar) {
    const int menu_height = gtk_widget_get_allocated_height(window_->menu_bar());
    EXPECT_GT(menu_height, 10);
    EXPECT_EQ(gtk_widget_get_allocated_width(window_->editor_area()), 640);
    EXPECT_EQ(gtk_widget_get_allocated_height(window_->editor_area()), 400);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_->window()), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400 + menu_height);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window_->window()))), "korVel");

    // The editor lives in the area's own X window.
    ASSERT_EQ(record_->opened.size(), 1u);
    EXPECT_EQ(record_->opened[0].kind, ParentWindow::Kind::Xlib);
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
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 640, 400 + menu_height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto colours = [&](int top, int bottom) {
        std::set<unsigned long> seen;
        for (int row = top; row < bottom; ++row) {
            for (int col = 0; col < 200; ++col) seen.insert(XGetPixel(image, col, row) & 0xffffff);
        }
        return seen.size();
    };
    EXPECT_GT(colours(0, menu_height), 2u);                         // the menu titles' text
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
    window_->handler()->keyboard()->store(true);
    for (std::size_t i = 0; i < model.menus().size(); ++i) {
        GtkWidget* menu = window_->gtk_menu(i);
        gtk_menu_popup_at_widget(GTK_MENU(menu), window_->menu_bar(), GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                 nullptr);
        pump_until([&] { return gtk_widget_get_visible(menu); }, 500ms);
        EXPECT_EQ(gtk_labels(menu), model_labels(model.menus()[i])) << model.menus()[i].title;
        gtk_menu_popdown(GTK_MENU(menu));
        pump_until([] { return false; }, 20ms);
    }
    const auto settings = gtk_labels(window_->gtk_menu(model.bar()[0]));
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(settings[0], "Audio Output [x]");
    EXPECT_EQ(settings[1], "Computer Keyboard [x]");
}

TEST_F(GtkWindowTest, MenuCommandsReachTheHandler) {
    MenuBar& model = window_->handler()->menu();
    GtkWidget* settings = window_->gtk_menu(model.bar()[0]);
    GList* children = gtk_container_get_children(GTK_CONTAINER(settings));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(children, 1)));  // Computer Keyboard
    g_list_free(children);
    EXPECT_TRUE(window_->handler()->keyboard()->load());
    EXPECT_TRUE(sink_.has("computer keyboard: ON (request, via menu)\n"));
}

TEST_F(GtkWindowTest, RealKeysPlayNotesAndToggleTheKeyboard) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_->window()), &x, &y);
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 200)));
    pump_until([] { return false; }, 100ms);

    ASSERT_TRUE(xdotool("key ctrl+k"));
    ASSERT_TRUE(pump_until([&] { return window_->handler()->keyboard()->load(); }));
    EXPECT_TRUE(sink_.has("computer keyboard: ON (request)\n"));

    ASSERT_TRUE(xdotool("key a"));
    std::vector<Event> seen;
    ASSERT_TRUE(pump_until([&] {
        while (auto event = events_->pop()) seen.push_back(*event);
        return seen.size() >= 2;
    }));
    ASSERT_NE(seen[0].as<NoteOn>(), nullptr);
    EXPECT_EQ(seen[0].as<NoteOn>()->note, 48);
    EXPECT_EQ(seen[0].as<NoteOn>()->velocity, kKeyboardVelocity);
    ASSERT_NE(seen[1].as<NoteOff>(), nullptr);
    EXPECT_EQ(seen[1].as<NoteOff>()->note, 48);
}

TEST_F(GtkWindowTest, ClosingReleasesTheEditorAndStopsMidi) {
    window_->close();
    pump_until([&] { return window_->closed(); });
    EXPECT_TRUE(window_->closed());
    EXPECT_TRUE(record_->closed);
    EXPECT_TRUE(setup_midi_stop_->load());
}

// (GDK itself marks every top-level XdndAware; with no proxy its own refusals answer drags.)
TEST_F(GtkWindowTest, WithoutAnEditorChildWindowTheTopLevelNamesNoDropProxy) {
    ASSERT_TRUE(pump_until([&] { return record_->ticks >= 10; }));
    EXPECT_EQ(testing::x_property(gtk_xdisplay(), top_level_xid(), "XdndProxy", XA_WINDOW), std::nullopt);
}

// An editor that makes a plain X child window in the area it is given, on a connection of its
// own as the real editor does.
class GtkWindowWithChildTest : public GtkWindowTest {
protected:
    void prepare(testing::TestEditor& editor) override {
        editor.on_open = [this](ParentWindow parent) {
            child_display_ = XOpenDisplay(nullptr);
            if (!child_display_) return;
            child_ = XCreateSimpleWindow(child_display_, static_cast<::Window>(parent.handle), 0, 0, 640, 400, 0, 0, 0);
            XMapWindow(child_display_, child_);
            XFlush(child_display_);
        };
    }
    void TearDown() override {
        GtkWindowTest::TearDown();
        if (child_display_) XCloseDisplay(child_display_);
    }

    Display* child_display_ = nullptr;
    ::Window child_ = 0;
};

TEST_F(GtkWindowWithChildTest, TheTopLevelNamesTheEditorsChildWindowItsDropProxy) {
    ASSERT_NE(child_, 0u);
    ASSERT_TRUE(pump_until([&] {
        return testing::x_property(gtk_xdisplay(), top_level_xid(), "XdndProxy", XA_WINDOW) == child_;
    }));
    EXPECT_EQ(testing::x_property(gtk_xdisplay(), top_level_xid(), "XdndAware", XA_ATOM), 5u);
}

}  // namespace
}  // namespace nimbo
