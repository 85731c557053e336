/*
 * Opens the real editor in a child window on a running X server and checks it from outside, by
 * reading pixels off the screen, sending input and playing the source of a file drag. The fixture
 * stands in for the host on a connection of its own, and Seen carries what the UI received back to
 * the test. The editor is ticked from pump_until, so whatever a test waits for has to be polled
 * there, the drag source's replies included. Tests that need the display are skipped without one;
 * the uri list and key name tests at the end run anywhere.
 */
#include "framework/x11/x11_window.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <thread>

#include "framework/core/testing_params.h"
#include "framework/editor-bridge/log.h"
#include "framework/gl/egl_gpu.h"
#include "framework/x11/testing_xdnd_source.h"

namespace nimbo::x11 {
namespace {

using namespace std::chrono_literals;

// Fills the editor with one colour and notes what input reached it.
struct Seen {
    // Set by the test and read again in every update. Tests that change nothing else ask for a
    // repaint to bring the new colour to the screen.
    std::atomic<ui::Color> fill{ui::rgb(0, 255, 0)};
    // Lets a test wait for an update that ran after its own change.
    int updates = 0;
    std::vector<ui::KeyEvent> keys;
    std::vector<ui::TextEvent> text;
    std::vector<ui::PointerButtonEvent> buttons;
    bool clicked = false;
    std::vector<std::string> dropped;
    std::optional<ui::Vec2> drop_pos;  // the pointer in the frame the drop reached
    std::atomic<ui::CursorIcon> cursor{ui::CursorIcon::Default};
};

// Shares Seen with the fixture, so what it recorded can still be read after the editor is gone.
class FillApp : public UiApp {
public:
    explicit FillApp(std::shared_ptr<Seen> s) : s_(std::move(s)) {}
    void update(ui::Ui& ui, const EditorContext&) override {
        ++s_->updates;
        for (const auto& d : ui.input().dropped_files) s_->dropped.push_back(d->path());
        // Taken only in a frame that has dropped files, so later pointer moves do not overwrite
        // it.
        if (!ui.input().dropped_files.empty()) s_->drop_pos = ui.pointer_pos();
        for (const ui::Event& e : ui.input().events) {
            if (auto* k = std::get_if<ui::KeyEvent>(&e)) s_->keys.push_back(*k);
            if (auto* t = std::get_if<ui::TextEvent>(&e)) s_->text.push_back(*t);
            if (auto* b = std::get_if<ui::PointerButtonEvent>(&e)) s_->buttons.push_back(*b);
        }
        // Claims the key that the xdotool test presses, anew in each update.
        claim_keys(ui, {ui::Key::A});
        // The area covers the whole window, so a click anywhere in it counts.
        if (ui.interact(ui::id_of("everything"), ui.screen_rect(), ui::Sense::clicks()).clicked) s_->clicked = true;
        ui.painter().rect_filled(ui.screen_rect(), 0, s_->fill.load());
        ui.set_cursor(s_->cursor.load());
    }
    void on_open(const EditorContext&) override {}
    void sync_state(const EditorContext&) override {}

private:
    std::shared_ptr<Seen> s_;
};

// A plain top-level window at the screen's corner standing in for the host's window.
class XParent : public ::testing::Test {
protected:
    // A skip or a failed connection leaves dpy_ null, which TearDown checks before it touches
    // anything.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // The server may turn a connection away for a moment right after another client left.
        for (int i = 0; i < 40 && !dpy_; ++i) {
            // Up to 40 tries, 50 ms apart, so about two seconds before giving up.
            dpy_ = XOpenDisplay(nullptr);
            if (!dpy_) std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(dpy_, nullptr) << "cannot connect to the X display";
        parent_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(dpy_, parent_);
        // The editor uses another connection, and the server keeps no order between two of them.
        // The sync makes sure the parent exists before the editor names it.
        XSync(dpy_, False);
    }
    void TearDown() override {
        if (!dpy_) return;
        // The editor's window lies inside the parent and has to go before it; destroying the
        // parent first would take the child along.
        editor_.reset();
        XDestroyWindow(dpy_, parent_);
        XCloseDisplay(dpy_);
    }

    void open(EditorPlatform platform = x11_editor_platform()) {
        auto params = std::make_shared<testing::TestParams>(std::vector<ParamInfo>{testing::linear_info(1)});
        // The child is asked for at 200 × 150, smaller than the 320 × 240 parent, so that part of
        // the parent stays visible for the tests that need a spot off the child.
        editor_ = std::make_unique<UiEditor>(std::make_unique<FillApp>(seen_), params, 200, 150, platform);
        editor_->open({ParentWindow::Kind::Xlib, parent_}, std::make_shared<EditorContext>(EditorContext::detached(params)));
        ASSERT_TRUE(editor_->is_open());
    }
    // Ticks the editor like a host's frame timer until the condition holds or time runs out.
    template <typename F>
    bool pump_until(F done, std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            // The tick comes before the check, so the condition is tested on a state the editor
            // has just worked on. Conditions may also have effects, as with the drag tests that
            // serve the source in them.
            editor_->tick(15ms);
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    unsigned long screen_pixel(int x, int y) {
        // Read from the root window, so this is what the screen really shows at that point,
        // anything lying on top included.
        XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, 1, 1, AllPlanes, ZPixmap);
        // Has more than 24 bits and so can never equal a masked colour.
        if (!img) return 0xdeadbeef;
        const unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
        XDestroyImage(img);
        return p;
    }
    ::Window child() {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        // The editor's window is the parent's only child in these tests, so the first entry is it;
        // 0 means that it is not there. The server's list must be freed by the caller.
        XQueryTree(dpy_, parent_, &root, &parent, &children, &n);
        const ::Window c = n ? children[0] : 0;
        if (children) XFree(children);
        return c;
    }
    bool xdotool(const std::string& args) {
        // True only when the shell reports success, so a missing tool also gives false.
        return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
    }

    Display* dpy_ = nullptr;
    ::Window parent_ = 0;
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    std::unique_ptr<UiEditor> editor_;
};

TEST_F(XParent, AChildWindowShowsTheSubmittedFrame) {
    open();
    ASSERT_NE(child(), 0u);
    EXPECT_TRUE(pump_until([&] { return screen_pixel(50, 50) == 0x00ff00; })) << std::hex << screen_pixel(50, 50);
    // Outside the 200 × 150 child the parent's black shows.
    EXPECT_EQ(screen_pixel(300, 200), 0u);
}

TEST_F(XParent, EveryCursorShapeCanBeShown) {
    open();
    ASSERT_TRUE(pump_until([&] { return screen_pixel(50, 50) == 0x00ff00; }));
    // Casts each number up to NotAllowed, so an icon added after that one needs a new end here.
    for (int i = 0; i <= static_cast<int>(ui::CursorIcon::NotAllowed); ++i) {
        seen_->cursor = static_cast<ui::CursorIcon>(i);
        // Noted before the repaint is asked for, so a higher count proves an update that used the
        // new shape.
        const int before = seen_->updates;
        editor_->window_handler()->ui()->request_repaint();
        ASSERT_TRUE(pump_until([&] { return seen_->updates > before; })) << i;
    }
    // The window lives on and still draws after every shape.
    seen_->fill = ui::rgb(0, 0, 255);
    editor_->window_handler()->ui()->request_repaint();
    EXPECT_TRUE(pump_until([&] { return screen_pixel(50, 50) == 0x0000ff; }));
}

TEST_F(XParent, RealKeyAndPointerEventsArriveTranslated) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    open();
    // Waits for a frame on the screen as well as an update, so the input below meets a window that
    // is really there.
    ASSERT_TRUE(pump_until([&] { return seen_->updates > 0 && screen_pixel(50, 50) == 0x00ff00; }));
    // The parent sits at the screen's corner and the child at the parent's, so screen and window
    // coordinates agree.
    ASSERT_TRUE(xdotool("mousemove --sync 40 30"));
    ASSERT_TRUE(pump_until([&] { return editor_->window_handler()->renderer_ready(); }));
    // The click needs the area from the frame before it, so let one frame pass first.
    pump_until([] { return false; }, 100ms);
    ASSERT_TRUE(xdotool("click 1"));
    ASSERT_TRUE(xdotool("key a"));
    // One key stroke makes two events, the press and the release. They are looked at in that order
    // below.
    ASSERT_TRUE(pump_until([&] { return seen_->keys.size() >= 2 && seen_->clicked; }));
    EXPECT_EQ(seen_->keys[0].key, ui::Key::A);
    EXPECT_TRUE(seen_->keys[0].pressed);
    EXPECT_FALSE(seen_->keys[1].pressed);
    ASSERT_FALSE(seen_->text.empty());
    EXPECT_EQ(seen_->text[0].text, "a");
    ASSERT_GE(seen_->buttons.size(), 2u);
    EXPECT_EQ(seen_->buttons[0].button, ui::PointerButton::Primary);
    // The pointer was put at 40 physical pixels, and the UI counts in logical units: at scale 2 it
    // would be at 20.
    EXPECT_NEAR(seen_->buttons[0].pos.x, 40.0f / editor_->scale()->get(), 1.0f);
}

TEST_F(XParent, AnInjectedDeviceLossRebuildsAndDrawsAgain) {
    log::set_sink({});
    open();
    ASSERT_TRUE(pump_until([&] { return screen_pixel(50, 50) == 0x00ff00; }));
    seen_->fill = ui::rgb(0, 0, 255);
    // Holding on to the old UI keeps its memory in use, so the new one cannot get the same address
    // and pass for it.
    const std::shared_ptr<ui::Ui> before = editor_->window_handler()->ui();
    // Raises the flag as a driver would on a lost device; the blue fill can then only come from a
    // frame drawn after it.
    editor_->window_handler()->device_lost()->store(true);
    EXPECT_TRUE(pump_until([&] { return screen_pixel(50, 50) == 0x0000ff; }));
    EXPECT_NE(editor_->window_handler()->ui(), before);
}

// The real window backend, with a driver that can be made to hang in its draw.
struct Stall {
    // Guards stuck. The render thread waits under it on cv, and the test changes stuck from its
    // own thread.
    std::mutex m;
    std::condition_variable cv;
    bool stuck = false;
    // Atomic because the test polls it without taking the lock.
    std::atomic<bool> in_draw{false};
};

// Passes everything on to the real backend; only draw() can be held up on the way.
class StallingGpu : public GpuBackend {
public:
    StallingGpu(std::unique_ptr<GpuBackend> inner, std::shared_ptr<Stall> s) : inner_(std::move(inner)), s_(std::move(s)) {}
    bool setup(std::uintptr_t w, std::uint32_t x, std::uint32_t y, DeviceLostFlag f) override { return inner_->setup(w, x, y, std::move(f)); }
    std::uint32_t max_texture_size() const override { return inner_->max_texture_size(); }
    void configure(std::uint32_t w, std::uint32_t h) override { inner_->configure(w, h); }
    void reconfigure() override { inner_->reconfigure(); }
    void update_texture(ui::TextureId id, const ui::ImageDelta& d) override { inner_->update_texture(id, d); }
    void free_texture(ui::TextureId id) override { inner_->free_texture(id); }
    Acquire acquire() override { return inner_->acquire(); }
    void skip() override { inner_->skip(); }
    void draw(const std::vector<ui::ClippedPrimitive>& p, float ppp) override {
        {
            std::unique_lock l(s_->m);
            // Set only when the draw is about to block, so the test knows the render thread is
            // caught before it closes.
            if (s_->stuck) s_->in_draw = true;
            // Goes straight through while stuck is false, so the frames before the stall are drawn
            // normally.
            s_->cv.wait(l, [&] { return !s_->stuck; });
        }
        // Outside the lock's scope, so the test can take the lock while the driver draws.
        inner_->draw(p, ppp);
    }

private:
    std::unique_ptr<GpuBackend> inner_;
    std::shared_ptr<Stall> s_;
};

TEST_F(XParent, ClosingOverAStalledRenderThreadReturnsWithinASecond) {
    log::set_sink({});
    auto stall = std::make_shared<Stall>();
    EditorPlatform p = x11_editor_platform();
    // The state is shared, not borrowed: the render thread may still use it after the editor has
    // closed.
    p.window_gpu = [stall, inner = gl::egl_x11_window_factory()] {
        return std::make_unique<StallingGpu>(inner(), stall);
    };
    open(p);
    ASSERT_TRUE(pump_until([&] { return screen_pixel(50, 50) == 0x00ff00; }));
    {
        std::lock_guard l(stall->m);
        // Set only after a first good frame, so opening the window is not what hangs.
        stall->stuck = true;
    }
    seen_->fill = ui::rgb(255, 0, 0);
    editor_->window_handler()->ui()->request_repaint();
    ASSERT_TRUE(pump_until([&] { return stall->in_draw.load(); }));
    const auto t0 = std::chrono::steady_clock::now();
    editor_->close();
    const auto took = std::chrono::steady_clock::now() - t0;
    // The two bounds belong together: close() must give up on a stuck thread after about a second,
    // but not before it has given the thread that time.
    EXPECT_LT(took, 1500ms);
    EXPECT_GE(took, 900ms);
    // The driver lets go after the window is gone: the detached thread draws into nothing, and
    // the X error that may give is not fatal.
    {
        std::lock_guard l(stall->m);
        // Changed under the lock, so the waiting thread cannot miss it between its test and its
        // sleep.
        stall->stuck = false;
    }
    stall->cv.notify_all();
    // Leaves the detached thread time for its late draw while the test's parent window still
    // exists.
    std::this_thread::sleep_for(300ms);
    XSync(dpy_, False);
}

TEST_F(XParent, FileDragsAreAcceptedOrRefusedAndDropsReachTheUi) {
    open();
    ASSERT_TRUE(pump_until([&] { return editor_->window_handler()->renderer_ready() && seen_->updates > 0; }));
    struct Case {
        const char* name;
        bool refuse;
        bool accepted;
    };
    for (const Case& c : {Case{"an ordinary file", false, true}, Case{"the file the UI refuses", true, false}}) {
        SCOPED_TRACE(c.name);
        // Both cases run in the same editor, so the second value must replace the first, an empty
        // one included.
        set_refused_drop(*editor_->window_handler()->ui(),
                         c.refuse ? std::optional<std::string>("/tmp/a b.wav") : std::nullopt);
        seen_->dropped.clear();
        // The child names itself as proxy, so the source finds the child as its own destination.
        // The comment line in the list must be skipped and "%20" must become the space in the
        // refused path.
        testing::XdndSource src(dpy_, child(), "# a comment\r\nfile:///tmp/a%20b.wav\r\n");
        // A source waits for each position's answer before it sends the next.
        src.enter();
        for (int i = 0; i < 2; ++i) {
            src.position(50 + i, 40);
            // The source and the editor take turns in one thread: the tick lets the editor answer,
            // and serve() then hands over the list and gathers the reply. The first status needs
            // several rounds, because the editor requests the list first.
            ASSERT_TRUE(pump_until([&] {
                src.serve();
                return src.statuses.size() == static_cast<std::size_t>(i + 1);
            }));
        }
        src.drop();
        ASSERT_TRUE(pump_until([&] {
            src.serve();
            return src.finished.has_value();
        }));
        // Entering is always welcome; the refusal comes with the first move.
        EXPECT_EQ(src.statuses, (std::vector<bool>{true, c.accepted}));
        EXPECT_EQ(*src.finished, c.accepted);
        // Two positions and one drop make three replies.
        EXPECT_EQ(src.reply_windows, std::vector<::Window>(3, child()));
        // Waits for the drop to show up in a frame. In the refused case the short wait gives a
        // wrong drop the chance to appear.
        pump_until([&] { return !seen_->dropped.empty(); }, c.accepted ? 2000ms : 100ms);
        EXPECT_EQ(seen_->dropped, c.accepted ? std::vector<std::string>{"/tmp/a b.wav"} : std::vector<std::string>{});
    }
}

// The host's top-level names the child its proxy: sources find the top-level under the pointer,
// address it and send to the child, which then also hears about the pointer over the rest of
// the top-level.
TEST_F(XParent, DragsThroughAProxyingTopLevelAreAnsweredForItAndRefusedOffTheChild) {
    open();
    ASSERT_TRUE(pump_until([&] { return editor_->window_handler()->renderer_ready() && seen_->updates > 0; }));
    const ::Window editor = child();
    // The source accepts a proxy only when that window names itself, so the test below rests on
    // this property.
    EXPECT_EQ(testing::x_property(dpy_, editor, "XdndProxy", XA_WINDOW), editor);
    // A long, because Xlib reads 32-bit property items as longs.
    const long proxy = static_cast<long>(editor);
    XChangeProperty(dpy_, parent_, XInternAtom(dpy_, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy), 1);
    XSync(dpy_, False);

    struct Point {
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Point> positions;  // the child covers 200 × 150 at the top-level's corner
        std::vector<bool> statuses;
        bool accepted;
    };
    // A position counts as on the child while x is under 200 and y under 150. So {300, 200} and
    // {250, 100} are refused, and coming back to {120, 90} is accepted again.
    const Case cases[] = {
        {"dropped on the child after a visit off it", {{50, 40}, {300, 200}, {120, 90}}, {true, false, true}, true},
        {"dropped off the child", {{50, 40}, {60, 45}, {250, 100}}, {true, true, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_->dropped.clear();
        seen_->drop_pos.reset();
        testing::XdndSource src(dpy_, parent_, "file:///tmp/k.wav\r\n");
        // The messages name the parent but travel to the editor's window.
        ASSERT_EQ(src.destination(), editor);
        src.enter();
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            src.position(c.positions[i].x, c.positions[i].y);
            ASSERT_TRUE(pump_until([&] {
                src.serve();
                return src.statuses.size() == i + 1;
            }));
        }
        src.drop();
        ASSERT_TRUE(pump_until([&] {
            src.serve();
            return src.finished.has_value();
        }));
        EXPECT_EQ(src.statuses, c.statuses);
        EXPECT_EQ(*src.finished, c.accepted);
        // The replies must name the parent, which the source addressed, and not the child that
        // sent them: three positions and the drop give four.
        EXPECT_EQ(src.reply_windows, std::vector<::Window>(c.positions.size() + 1, parent_));
        pump_until([&] { return !seen_->dropped.empty(); }, c.accepted ? 2000ms : 100ms);
        EXPECT_EQ(seen_->dropped, c.accepted ? std::vector<std::string>{"/tmp/k.wav"} : std::vector<std::string>{});
        if (c.accepted) {
            // A drop message has no coordinates, so the drop lands at the last position, {120,
            // 90}, in logical units.
            ASSERT_TRUE(seen_->drop_pos.has_value());
            const float scale = static_cast<float>(editor_->scale()->get());
            EXPECT_NEAR(seen_->drop_pos->x, 120.0f / scale, 0.5f);
            EXPECT_NEAR(seen_->drop_pos->y, 90.0f / scale, 0.5f);
        }
    }
}

TEST(X11Drops, UriListsGiveLocalPaths) {
    // Four lines give two paths: the note and the http line are skipped, "localhost" is cut off,
    // and "%C3%A9" becomes the two bytes of "é".
    EXPECT_EQ(paths_from_uri_list("file:///tmp/a%20b.wav\r\n# note\r\nhttp://x/y\r\nfile://localhost/k%C3%A9.wav\r\n"),
              (std::vector<std::string>{"/tmp/a b.wav", "/k\xc3\xa9.wav"}));
    // The percent sign has one digit after it, so it stays as text. The missing line break at the
    // end does no harm.
    EXPECT_EQ(paths_from_uri_list("file:///odd%2"), std::vector<std::string>{"/odd%2"});
    EXPECT_TRUE(paths_from_uri_list("").empty());
}

TEST(X11Keys, EvdevCodesHaveTheirPhysicalNames) {
    EXPECT_EQ(evdev_code_name(30), "KeyA");
    EXPECT_EQ(evdev_code_name(2), "Digit1");
    EXPECT_EQ(evdev_code_name(41), "Backquote");
    EXPECT_EQ(evdev_code_name(108), "ArrowDown");
    EXPECT_EQ(evdev_code_name(86), "IntlBackslash");
    // An unknown code gives an empty name, both at zero and beyond the known codes.
    EXPECT_EQ(evdev_code_name(0), "");
    EXPECT_EQ(evdev_code_name(500), "");
    // Every name the backend gives is one the window events know.
    for (unsigned c = 1; c < 128; ++c)
        if (!evdev_code_name(c).empty()) EXPECT_NE(key_code_from_name(evdev_code_name(c)), kUnidentifiedKey) << c;
}

}  // namespace
}  // namespace nimbo::x11

namespace {
// Mesa unloads its driver when the last EGL display goes, and the sanitizer then cannot tell
// what the driver still held; one display kept for the whole run keeps it loaded.
[[maybe_unused]] const bool keep_driver_loaded = [] {
    // The first call gives the factory and the second makes the backend. Being static it lives
    // until the process exits, and as it is made while the program's globals are set up, it is
    // there before the first test.
    static std::unique_ptr<nimbo::OffscreenGpu> keep = nimbo::gl::egl_offscreen_factory()();
    return true;
}();
}  // namespace

// libxcb keeps a small per-connection allocation that it frees only at process exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libxcb.so\n"; }
