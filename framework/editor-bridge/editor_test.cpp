/*
 * Tests the editor and its frame driver with a fake window, a recording fake GPU and a clock that
 * moves when a frame is stepped. The app under test takes its behaviour from a shared log and
 * writes what it saw into the same log. A typical test sets a knob there, requests a repaint if
 * nothing else would cause a frame, steps one frame, then reads the log or the fakes' records.
 * Set-up and drawing run on a render thread, so opening waits for the renderer and later GPU calls
 * are waited for too.
 */
#include "framework/editor-bridge/editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/core/testing_params.h"
#include "framework/editor-bridge/font.h"
#include "framework/editor-bridge/testing_fakes.h"

namespace nimbo {
namespace {

using testing::FakeWindow;
using testing::GpuRecord;
using testing::LogCapture;

// What the app saw, kept outside the editor so the test can read it after the app is gone.
struct AppLog {
    // Raised before anything in update() can throw, so frames that fail are counted as well.
    int updates = 0;
    int opens = 0;
    int syncs = 0;
    // Grows from frame to frame; a test that wants the events of one batch has to clear it first,
    // as KeyRig does.
    std::vector<ui::Event> events;
    std::vector<std::string> dropped;
    // The message update() throws at its end; unset lets the frame succeed.
    std::optional<std::string> fail_with;
    // In seconds, and requested again by each update() while it is set.
    std::optional<double> repaint_after;
    std::vector<ui::Key> claim;
    std::vector<Shortcut> shortcuts;
    bool open_popup = false;
    bool focus_text_field = false;
    // What the UI context held under the app's key when the last update() began: nothing in a
    // context's first run, 42 in later ones.
    std::optional<int> memory_seen;
    bool window_focused = true;
    ui::CursorIcon cursor = ui::CursorIcon::Default;
};

// Acts out the log's settings in each frame and records the input. It holds the log by shared
// pointer, so the results outlive the app.
class TestApp : public UiApp {
public:
    explicit TestApp(std::shared_ptr<AppLog> log) : log_(std::move(log)) {}
    void update(ui::Ui& ui, const EditorContext&) override {
        ++log_->updates;
        log_->events.insert(log_->events.end(), ui.input().events.begin(), ui.input().events.end());
        for (const auto& d : ui.input().dropped_files) log_->dropped.push_back(d->path());
        // Read before the insert below. Swapping the two would show 42 even in a fresh context and
        // hide the loss of the old one.
        log_->memory_seen = ui.data<int>(ui::id_of("app-memory"));
        ui.insert_data<int>(ui::id_of("app-memory"), 42);
        log_->window_focused = ui.window_focused();
        claim_keys(ui, log_->claim);
        claim_shortcuts(ui, log_->shortcuts);
        // Popup and text focus are set or cleared in each frame, so resetting the knob in the log
        // takes effect with the next update().
        if (log_->open_popup) ui.open_popup(ui::id_of("popup"));
        else ui.close_popup();
        if (log_->focus_text_field) ui.request_focus(ui::id_of("field"));
        else ui.surrender_focus(ui::id_of("field"));
        ui.painter().rect_filled({{0, 0}, {10, 10}}, 0, ui::rgb(255, 0, 0));
        ui.set_cursor(log_->cursor);
        if (log_->repaint_after) ui.request_repaint_after(*log_->repaint_after);
        // Thrown last, when the input has been recorded and the square painted, so a failing frame
        // still leaves something to draw.
        if (log_->fail_with) throw std::runtime_error(*log_->fail_with);
    }
    void on_open(const EditorContext&) override { ++log_->opens; }
    void sync_state(const EditorContext&) override { ++log_->syncs; }

private:
    std::shared_ptr<AppLog> log_;
};

// Builds the host side of the editor. The normalized values are read from the shared map at each
// call, so a test moves a parameter by changing the map; the other operations accept everything or
// give neutral answers.
std::shared_ptr<EditorContext> host_context(std::shared_ptr<Params> params,
                                            std::shared_ptr<std::map<std::uint32_t, double>> values) {
    auto ops = std::make_shared<EditorHostOps>();
    ops->begin_edit = [](std::uint32_t) {};
    ops->set_param = [](std::uint32_t, double) {};
    ops->end_edit = [](std::uint32_t) {};
    ops->request_resize = [](std::uint32_t, std::uint32_t) { return true; };
    // An id missing from the map reads as 0.0 instead of throwing, which at() alone would do.
    ops->get_param_normalized = [values](std::uint32_t id) { return values->count(id) ? values->at(id) : 0.0; };
    ops->get_param = [](std::uint32_t) { return 0.0; };
    ops->format_param = [](std::uint32_t) { return std::string(); };
    ops->meter = [](std::uint32_t) { return 0.0; };
    ops->get_state = [] { return std::string(); };
    ops->set_state = [](std::string) {};
    ops->transport = [] { return TransportInfo{}; };
    return std::make_shared<EditorContext>(std::move(ops), std::move(params));
}

// An editor opened into a fake window with a fake GPU and a clock the test steps.
struct Rig {
    std::shared_ptr<AppLog> app = std::make_shared<AppLog>();
    // Two parameters, so that a change of the second one (id 9) shows whether the driver compares
    // more than the first value.
    std::shared_ptr<testing::TestParams> params =
        std::make_shared<testing::TestParams>(std::vector<ParamInfo>{testing::linear_info(7), testing::linear_info(9)});
    std::shared_ptr<std::map<std::uint32_t, double>> values =
        std::make_shared<std::map<std::uint32_t, double>>(std::map<std::uint32_t, double>{{7, 0.25}, {9, 0.5}});
    std::shared_ptr<GpuRecord> gpu = std::make_shared<GpuRecord>();
    // Shared with the platform's now function: advancing the value through this pointer moves the
    // time the driver sees.
    std::shared_ptr<Clock::time_point> clock = std::make_shared<Clock::time_point>(Clock::now());
    // Borrowed from the window the editor owns. It is set while opening and dangles once the
    // editor closes or reopens.
    FakeWindow* window = nullptr;
    std::atomic<int> gpu_made = 0;  // counted on the render thread
    // Differs from 1 so that logical and physical sizes cannot be mixed up unnoticed: 400 × 300 is
    // 600 × 450 in pixels.
    double dpi = 1.5;
    // Declared last and so destroyed first, while the counters and records that the platform
    // callbacks reach through the rig still exist.
    std::unique_ptr<UiEditor> editor;

    // The callbacks capture `this`, so a rig has to stay where it was built. With hold_setup the
    // fake GPU does not finish its set-up until the test releases it.
    explicit Rig(bool resizable = true, bool hold_setup = false) {
        gpu->hold_setup = hold_setup;
        EditorPlatform p;
        p.dpi_scale = [this](ParentWindow) { return dpi; };
        p.now = [c = clock] { return *c; };
        p.window_gpu = [this] {
            ++gpu_made;
            return std::make_unique<testing::FakeGpu>(gpu);
        };
        p.open_child = [this](ParentWindow, const ChildWindowOptions&, BuildHandler build) {
            auto w = std::make_unique<FakeWindow>();
            window = w.get();
            // The driver is built inside open_child, as the editor expects: its build callback is
            // also what records the pointer window_handler() returns.
            w->handler = build(*w);
            return w;
        };
        editor = std::make_unique<UiEditor>(std::make_unique<TestApp>(app), params, 400, 300, p);
        if (resizable) editor->set_resizable(200, 100, 1000, 800);
    }
    void open() {
        // The parent handle is just a number here; both platform functions that receive it ignore
        // it.
        editor->open({ParentWindow::Kind::Xlib, 99}, host_context(params, values));
        // Set-up runs on the render thread: wait for it like the first frames would.
        if (!gpu->hold_setup) wait_ready();
    }
    void wait_ready() {
        // Measured on the real clock, since the render thread does not follow the rig's. Running
        // out of time raises no failure here; the checks after it have to notice.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!handler().renderer_ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Valid while a window is open; before that the pointer behind it is null.
    EditorWindow& handler() { return *editor->window_handler(); }
    // One window frame after the clock moved on.
    void frame(std::chrono::milliseconds step = std::chrono::milliseconds(15)) {
        *clock += step;
        // The editor ignores the duration it is given. Time passes for the driver through the
        // shared clock, which has to move first.
        editor->tick(step);
    }
    EventStatus send(const WindowEvent& e) { return window->send(e); }
};

// Makes a condition for wait_for() that holds once the exact text is among the recorded calls,
// wherever it stands. Earlier matches count too, so the text should be one that no previous step
// produced.
auto has_call(std::string call) {
    return [call](GpuRecord& r) { return std::find(r.calls.begin(), r.calls.end(), call) != r.calls.end(); };
}

// Picks the events of one type out of the mixed list and keeps their order, so back() is the
// latest of that type.
template <typename T>
std::vector<T> events_of(const std::vector<ui::Event>& events) {
    std::vector<T> out;
    for (const ui::Event& e : events)
        if (auto* x = std::get_if<T>(&e)) out.push_back(*x);
    return out;
}

TEST(UiEditor, AFreshEditorAnswersTheHostsSizeQuestions) {
    Rig rig;
    UiEditor& e = *rig.editor;
    EXPECT_EQ(e.size(), (Size{400, 300}));
    EXPECT_TRUE(e.resizable());
    EXPECT_FALSE(e.maximizable());
    EXPECT_EQ(e.min_size(), (Size{200, 100}));
    EXPECT_EQ(e.max_size(), (Size{1000, 800}));
    EXPECT_FALSE(e.aspect_ratio().has_value());
    EXPECT_EQ(e.spare_zero(), 0u);
    EXPECT_FALSE(e.spare_none().has_value());
    EXPECT_FALSE(e.spare_flag());

    // One zero side refuses the whole request: neither the size nor the pending request changes,
    // although 500 alone would be usable.
    EXPECT_FALSE(e.set_size(0, 500));
    EXPECT_EQ(e.size(), (Size{400, 300}));
    EXPECT_EQ(e.resize_request()->load(), 0u);
    EXPECT_TRUE(e.set_size(1000, 700));
    EXPECT_EQ(e.size(), (Size{1000, 700}));
    // The request packs both sides into one 64-bit value, width in the upper 32 bits and height in
    // the lower, so 0 can stand for no request.
    EXPECT_EQ(e.resize_request()->load(), std::uint64_t{1000} << 32 | 700);
}

TEST(UiEditor, ClosedEditorIgnoresCloseAndSync) {
    Rig rig;
    // Nothing has been opened yet, so this takes the early return in close().
    rig.editor->close();
    rig.editor->sync_state();
    EXPECT_EQ(rig.app->syncs, 0);
    rig.open();
    rig.editor->sync_state();
    EXPECT_EQ(rig.app->syncs, 1);
    rig.editor->close();
    EXPECT_FALSE(rig.editor->is_open());
    // The editor still holds its context after closing; the missing window is what keeps this call
    // from the app.
    rig.editor->sync_state();
    EXPECT_EQ(rig.app->syncs, 1);
}

TEST(UiEditor, OpeningTakesTheParentsScaleAndHandsTheLimitsOn) {
    {
        Rig rig(/*resizable=*/false);
        // Set before opening on purpose: a value from the host must give way to the parent's 1.5.
        rig.editor->set_scale_factor(3.0);
        rig.editor->set_size(640, 480);
        rig.open();
        EXPECT_EQ(rig.app->opens, 1);
        EXPECT_EQ(rig.editor->scale()->get(), 1.5);  // the parent's DPI wins over the earlier value
        // The 640 × 480 set above went into the opening state, so nothing may be left for a frame
        // to apply.
        EXPECT_EQ(rig.editor->resize_request()->load(), 0u);
        const SizeConstraints& l = rig.editor->window_limits();
        EXPECT_EQ((Size{l.min_width, l.min_height}), (Size{640, 480}));
        // 640 × 1.5 = 960 and 480 × 1.5 = 720, the size expected in the set-up call below.
        EXPECT_EQ((Size{l.max_width, l.max_height}), (Size{640, 480}));
        // The surface starts at the physical size.
        EXPECT_EQ(rig.gpu->snapshot().front(), "setup 960x720");
    }
    Rig rig;
    rig.open();
    const SizeConstraints& l = rig.editor->window_limits();
    EXPECT_EQ((Size{l.min_width, l.max_width}), (Size{200, 1000}));
}

TEST(SharedScale, KeepsItsValueForNonsense) {
    LogCapture log;
    SharedScale s(0.0);
    // A useless starting value has no earlier one to fall back on, so 1.0 takes its place.
    EXPECT_EQ(s.get(), 1.0);
    s.set(2.0);
    for (double bad : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) s.set(bad);
    EXPECT_EQ(s.get(), 2.0);
    // One warning for each of the four bad calls. The constructor's 0.0 adds none, or the count
    // would be 5.
    EXPECT_EQ(log.count(log::Level::Warning, "editor scale"), 4);
}

TEST(EditorFrames, RunOnlyWhenSomethingChanged) {
    Rig rig;
    rig.open();
    rig.frame();
    const int after_first = rig.app->updates;
    // The first frame needs no request; from here on each further run needs a reason.
    EXPECT_EQ(after_first, 1);
    rig.frame();
    EXPECT_EQ(rig.app->updates, 1) << "an idle frame is skipped";

    struct Case {
        const char* name;
        double delta;
        bool runs;
    };
    // The two cases close in on the tolerance for parameter changes from either side. Both move
    // the value from where the previous case left it, far below what a control could show.
    for (const Case& c : {Case{"a move of 1e-9 counts", 1e-9, true}, Case{"a move of 1e-11 does not", 1e-11, false}}) {
        SCOPED_TRACE(c.name);
        const int before = rig.app->updates;
        (*rig.values)[9] += c.delta;
        rig.frame();
        EXPECT_EQ(rig.app->updates - before, c.runs ? 1 : 0);
    }
    // An immediate repaint request between frames runs one; a delayed one waits for its time.
    int before = rig.app->updates;
    rig.handler().ui()->request_repaint();
    rig.frame();
    EXPECT_EQ(rig.app->updates, before + 1);
    rig.frame();
    // The request was used up by the frame before, so one request gives one run.
    EXPECT_EQ(rig.app->updates, before + 1);
}

TEST(EditorFrames, TheWindowTakesEachNewCursorOnce) {
    Rig rig;
    rig.open();
    rig.frame();
    EXPECT_TRUE(rig.window->cursors.empty()) << "the window starts with the arrow";
    // The hand is asked for twice in a row, so four frames lead to three window calls. Returning
    // to the default at the end does count, because the window then shows another cursor.
    const ui::CursorIcon asks[] = {ui::CursorIcon::PointingHand, ui::CursorIcon::PointingHand,
                                   ui::CursorIcon::Text, ui::CursorIcon::Default};
    for (ui::CursorIcon c : asks) {
        rig.app->cursor = c;
        // Changing the log alone gives the driver no reason to run, so each step asks for a frame.
        rig.handler().ui()->request_repaint();
        rig.frame();
    }
    EXPECT_EQ(rig.window->cursors, (std::vector<ui::CursorIcon>{ui::CursorIcon::PointingHand, ui::CursorIcon::Text,
                                                                ui::CursorIcon::Default}));
}

TEST(EditorFrames, TheRepaintDelaySetsTheDeadlineUpToAnHour) {
    Rig rig;
    rig.open();
    rig.app->repaint_after = 3600.0;
    rig.frame();
    ASSERT_TRUE(rig.handler().deadline().has_value());
    // Exactly one hour is still accepted, and the deadline counts from the time of the frame that
    // asked for it.
    EXPECT_EQ(*rig.handler().deadline() - *rig.clock, std::chrono::seconds(3600));

    // One nanosecond more than the hour: the delay is dropped and not shortened to the limit.
    rig.app->repaint_after = 3600.000000001;
    // The deadline set above is an hour away, so without this request the new delay would not be
    // read.
    rig.handler().ui()->request_repaint();
    rig.frame();
    EXPECT_FALSE(rig.handler().deadline().has_value());

    rig.app->repaint_after = 0.5;
    rig.handler().ui()->request_repaint();
    rig.frame();
    const int before = rig.app->updates;
    // 400 ms of the 500 have passed, so this frame must stay idle; the next 100 ms reach the
    // deadline exactly, and that is enough.
    rig.frame(std::chrono::milliseconds(400));
    EXPECT_EQ(rig.app->updates, before);
    rig.frame(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.app->updates, before + 1);
}

TEST(EditorFrames, SizeRequestsResizeTheWindowAndSurface) {
    Rig rig;
    rig.open();
    rig.frame();
    // Ignored: a zero side, and the size the editor already has.
    rig.editor->resize_request()->store(0, 700);
    rig.frame();
    rig.editor->resize_request()->store(400, 300);
    rig.frame();
    EXPECT_TRUE(rig.window->resizes.empty());

    // At a scale of 1.5 the logical 500 × 400 becomes a surface of 750 × 600, while the window is
    // asked in logical pixels.
    rig.editor->set_size(500, 400);
    rig.frame();
    ASSERT_EQ(rig.window->resizes.size(), 1u);
    EXPECT_EQ(rig.window->resizes[0], (Size{500, 400}));
    EXPECT_TRUE(rig.gpu->wait_for(has_call("configure 750x600")));

    // The window's own resize: 1000 × 701 physical at 1.5 is 667 × 467 logical, and the surface
    // keeps the reported pixels instead of 1001 × 701 from rounding 667 × 1.5 again.
    EXPECT_EQ(rig.send(WindowResized{{667, 467}, {1000, 701}, 1.5}), EventStatus::Ignored);
    // The driver writes the new size into the same request the host's calls use, and the next
    // frame applies it.
    EXPECT_EQ(rig.editor->resize_request()->load(), std::uint64_t{667} << 32 | 467);
    rig.frame();
    EXPECT_EQ(rig.window->resizes.back(), (Size{667, 467}));
    EXPECT_TRUE(rig.gpu->wait_for(has_call("configure 1000x701")));
}

TEST(EditorFrames, AWindowResizeIsHeldToTheLimits) {
    Rig rig;
    rig.open();
    // The logical size is left empty, so the result has to come from the pixels and the scale:
    // 3000 × 150 at 1.0 has its width cut to 1000, while 150 lies within 100 to 800.
    rig.send(WindowResized{{}, {3000, 150}, 1.0});
    EXPECT_EQ(rig.editor->resize_request()->load(), std::uint64_t{1000} << 32 | 150);
    // At 2.0 the 300 × 300 pixels are 150 × 150 logical. The width is raised to the minimum of 200
    // and the height stays.
    rig.send(WindowResized{{}, {300, 300}, 2.0});
    EXPECT_EQ(rig.editor->resize_request()->load(), std::uint64_t{200} << 32 | 150);
    EXPECT_EQ(rig.editor->scale()->get(), 2.0);
}

TEST(EditorFrames, TheSameFailureIsReportedOncePerRun) {
    // Created before the rig and so destroyed after it, which keeps it in place for messages
    // logged while the rig closes.
    LogCapture log;
    Rig rig;
    rig.open();
    // Each frame is drawn before the next is made, so none merges with another.
    int drawn = 0;
    // Runs one frame that throws the given message, or succeeds for nullopt, and returns once the
    // draw count has caught up with the number of calls.
    auto failing_frame = [&](std::optional<std::string> failure) {
        rig.app->fail_with = failure;
        rig.handler().ui()->request_repaint();
        rig.frame();
        ++drawn;
        EXPECT_TRUE(rig.gpu->wait_for([&](GpuRecord& r) { return r.draws == drawn; }));
    };
    failing_frame("boom");
    failing_frame("boom");
    EXPECT_EQ(log.count(log::Level::Error, "boom"), 1);
    // A good frame ends the run of equal failures, so the same message is news again afterwards.
    failing_frame(std::nullopt);
    failing_frame("boom");
    EXPECT_EQ(log.count(log::Level::Error, "boom"), 2);
    failing_frame("bang");
    // Three reports in all: the first boom, the boom after the good frame, and bang, which differs
    // from the message before it.
    EXPECT_EQ(log.count(log::Level::Error, "editor UI panicked; the frame was kept"), 3);
    // The failing frames were still drawn (each wait above saw its draw).
    EXPECT_EQ(drawn, 5);
}

TEST(EditorFrames, NothingRunsUntilTheRendererIsReady) {
    Rig rig(true, /*hold_setup=*/true);
    rig.open();
    rig.frame();
    EXPECT_EQ(rig.app->updates, 0);
    // With no renderer the driver looks again 100 ms after the frame that found it missing.
    EXPECT_EQ(rig.handler().deadline(), *rig.clock + std::chrono::milliseconds(100));
    rig.frame(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.app->updates, 0);
    rig.gpu->release();
    rig.wait_ready();
    // The rig clock now stands at 66 ms after opening, before the 115 ms deadline of the first
    // frame. It is therefore the finished set-up and not the timer that lets the UI run.
    rig.frame(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.app->updates, 1) << "the ready report runs the UI at once";
}

TEST(EditorFrames, ADroppedDrawIsRetriedWithin100Milliseconds) {
    Rig rig;
    rig.open();
    {
        // The render thread reads this field, so it is changed under the record's mutex, and
        // before the frame that is to be skipped.
        std::lock_guard l(rig.gpu->mutex);
        rig.gpu->next_acquire = Acquire::Skip;
    }
    rig.frame();
    ASSERT_TRUE(rig.gpu->wait_for(has_call("skip")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the flag follows the skip
    rig.frame();  // idle, but it sees the dropped draw
    // The retry counts from the frame that noticed the dropped draw, not from the one whose draw
    // was lost.
    EXPECT_EQ(rig.handler().deadline(), *rig.clock + std::chrono::milliseconds(100));
    const int before = rig.app->updates;
    // Steps right onto the deadline. Nothing else has changed since, so the extra update can come
    // from the retry alone.
    rig.frame(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.app->updates, before + 1);
}

TEST(EditorFrames, NoNativeWindowMeansNoRendererAndNoUi) {
    Rig rig;
    // A second platform without dpi_scale or now: the editor falls back to a scale of 1.0. Its
    // callbacks use the rig for the records, and the editor built from it below is destroyed
    // before the rig.
    EditorPlatform p;
    p.open_child = [&](ParentWindow, const ChildWindowOptions&, BuildHandler build) {
        auto w = std::make_unique<FakeWindow>();
        // Cleared before build() runs, because the driver looks at the window it is given when it
        // is built.
        w->handle = 0;
        rig.window = w.get();
        w->handler = build(*w);
        return w;
    };
    p.window_gpu = [&] {
        ++rig.gpu_made;
        return std::make_unique<testing::FakeGpu>(rig.gpu);
    };
    UiEditor editor(std::make_unique<TestApp>(rig.app), rig.params, 100, 100, p);
    // The rig's own open() would open the rig's editor and wait for a renderer, which cannot
    // appear here.
    editor.open({}, host_context(rig.params, rig.values));
    editor.tick({});
    EXPECT_FALSE(editor.window_handler()->has_render_thread());
    EXPECT_EQ(rig.app->updates, 0);
    // The factory is not even called, so no GPU object exists that would have to be cleaned up.
    EXPECT_EQ(rig.gpu_made, 0);
}

TEST(EditorFrames, AHiddenWindowRunsNothing) {
    Rig rig;
    rig.open();
    rig.window->is_hidden = true;
    rig.frame();
    EXPECT_EQ(rig.app->updates, 0);
    rig.window->is_hidden = false;
    // The first run was held back and not lost: once visible again the window runs it without a
    // new request.
    rig.frame();
    EXPECT_EQ(rig.app->updates, 1);
}

TEST(EditorFrames, ADeviceLossRebuildsTheGpuSideAndTheUiContext) {
    LogCapture log;
    Rig rig;
    rig.open();
    rig.frame();
    // First run in this context, so the app finds nothing stored; the second run below finds the
    // 42 left by this one.
    EXPECT_FALSE(rig.app->memory_seen.has_value());
    rig.handler().ui()->request_repaint();
    rig.frame();
    EXPECT_EQ(rig.app->memory_seen, 42);

    // Held to the end, so that the new context cannot come to lie at the same address and its
    // fonts can be compared with the old ones.
    const std::shared_ptr<ui::Ui> old_ui = rig.handler().ui();
    // Sets the shared flag the driver watches, as a lost device would; the next frame swaps the
    // context and clears the flag again.
    rig.handler().device_lost()->store(true);
    rig.frame();
    EXPECT_NE(rig.handler().ui(), old_ui);
    EXPECT_FALSE(rig.handler().device_lost()->load());
    EXPECT_EQ(log.count(log::Level::Warning, "device-loss recovery"), 1);
    // The rebuild sets up a new GPU object on a render thread, so readiness has to be waited for a
    // second time.
    rig.wait_ready();
    EXPECT_EQ(rig.gpu_made, 2);
    rig.frame();
    rig.frame();
    // Holds when exactly one of these frames ran the app. No run would leave the 42 from before
    // the loss, and a second run would find the 42 stored by the first.
    EXPECT_FALSE(rig.app->memory_seen.has_value()) << "what the app kept in the old context is gone";
    EXPECT_EQ(rig.handler().ui()->fonts().definitions(), old_ui->fonts().definitions());
}

TEST(EditorFrames, AScaleChangeResizesTheSurfaceAndReachesTheUi) {
    Rig rig;
    rig.open();
    rig.frame();
    rig.editor->set_scale_factor(2.0);
    rig.frame();
    EXPECT_EQ(rig.app->updates, 2);
    // 400 × 300 at the new scale of 2.0; the window's logical size does not change.
    EXPECT_TRUE(rig.gpu->wait_for(has_call("configure 800x600")));
}

KeyboardInput key_event(std::string text, std::string_view code, bool pressed = true, bool repeat = false,
                        WindowModifiers mods = {}) {
    KeyboardInput k;
    // More than one byte with a leading capital, such as ArrowDown, counts as a named key. A
    // single letter stays a character, and so does an accented one: its two UTF-8 bytes do not
    // start with a capital.
    k.key.kind = text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' ? LogicalKey::Kind::Named : LogicalKey::Kind::Character;
    // Moved after the kind has been worked out, since that test still reads the text.
    k.key.text = std::move(text);
    k.code = key_code_from_name(code);
    k.pressed = pressed;
    k.repeat = repeat;
    k.modifiers = mods;
    return k;
}

// A rig that is already open and has run its first frame. The app states its claims in update(),
// so a changed claim applies to keys sent after the next frame; keys_after({}) runs that frame
// without sending anything.
struct KeyRig : Rig {
    KeyRig() {
        open();
        frame();  // lets the app claim its keys
    }
    // Sends events, runs one frame and gives the UI key events it saw.
    std::vector<ui::KeyEvent> keys_after(std::vector<WindowEvent> sent, std::vector<EventStatus>* statuses = nullptr) {
        // Events of earlier frames are dropped first, so the result covers this batch alone.
        app->events.clear();
        for (const WindowEvent& e : sent) {
            const EventStatus s = send(e);
            // Appended and not replaced: a test that reuses its list clears it between batches.
            if (statuses) statuses->push_back(s);
        }
        // Keys that went to the host may give no reason for a frame, and then the log would not
        // show that the UI stayed empty.
        handler().ui()->request_repaint();
        frame();
        return events_of<ui::KeyEvent>(app->events);
    }
};

TEST(EditorKeys, ScanCodesNameKeysByTheirPosition) {
    struct Case {
        unsigned scan;
        bool extended;
        std::string_view name;
    };
    // The last row and the two codes above it stand for unassigned positions, which give an empty
    // name. 0x1ff lies outside the range of a single byte and must not be cut down to 0xff.
    const Case cases[] = {
        {0x1e, false, "KeyA"},         {0x02, false, "Digit1"},        {0x27, false, "Semicolon"},
        {0x39, false, "Space"},        {0x56, false, "IntlBackslash"}, {0x57, false, "F11"},
        // The extended prefix tells the two keys of one scan code apart.
        {0x1c, false, "Enter"},        {0x1c, true, "NumpadEnter"},    {0x50, false, "Numpad2"},
        {0x50, true, "ArrowDown"},     {0x1d, false, "ControlLeft"},   {0x1d, true, "ControlRight"},
        {0x5b, true, "MetaLeft"},      {0x00, false, ""},              {0x10, true, ""},
        {0x60, false, ""},             {0x1ff, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_code_name(c.scan, c.extended), c.name) << c.scan << " " << c.extended;
    // Walks all 256 codes with and without the prefix, so that a name spelled differently in the
    // two tables shows up here instead of as a dead key.
    for (unsigned scan = 0; scan < 0x100; ++scan) {
        for (const bool extended : {false, true}) {
            const std::string_view name = scan_code_name(scan, extended);
            if (!name.empty()) {
                EXPECT_NE(key_code_from_name(name), kUnidentifiedKey) << name;
            }
        }
    }
}

TEST(EditorKeys, OnlyWantedKeysAreCaptured) {
    WindowModifiers shift, ctrl;
    shift.shift = true;
    ctrl.control = true;
    ui::Modifiers ui_ctrl;
    // Shortcuts compare modifiers exactly, and a pressed Ctrl sets both of these flags in the UI's
    // modifiers. With one of them missing the shortcut case would not match.
    ui_ctrl.ctrl = ui_ctrl.command = true;
    struct Case {
        const char* name;
        std::vector<ui::Key> claim;
        std::vector<Shortcut> shortcuts;
        bool popup;
        KeyboardInput press;
        EventStatus want;
    };
    const std::vector<Case> cases = {
        {"an unclaimed letter goes to the host", {}, {}, false, key_event("a", "KeyA"), EventStatus::Ignored},
        {"a claimed key is captured", {ui::Key::A}, {}, false, key_event("a", "KeyA"), EventStatus::Captured},
        {"a claimed key with Shift is captured", {ui::Key::A}, {}, false, key_event("A", "KeyA", true, false, shift),
         EventStatus::Captured},
        {"a claimed key with Ctrl is not", {ui::Key::A}, {}, false, key_event("a", "KeyA", true, false, ctrl),
         EventStatus::Ignored},
        {"Ctrl+A through a matching shortcut", {}, {{ui_ctrl, ui::Key::A}}, false,
         key_event("a", "KeyA", true, false, ctrl), EventStatus::Captured},
        {"a shortcut wants its exact modifiers", {}, {{ui_ctrl, ui::Key::A}}, false, key_event("a", "KeyA"),
         EventStatus::Ignored},
        {"an open popup takes plain keys", {}, {}, true, key_event("ArrowDown", "ArrowDown"), EventStatus::Captured},
        {"but not Ctrl ones", {}, {}, true, key_event("z", "KeyZ", true, false, ctrl), EventStatus::Ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, because held keys and claims would otherwise carry over.
        KeyRig rig;
        rig.app->claim = c.claim;
        rig.app->shortcuts = c.shortcuts;
        rig.app->open_popup = c.popup;
        // Runs the frame in which the app states this case's claims; keys sent before it would
        // meet the old ones.
        rig.keys_after({});
        std::vector<EventStatus> statuses;
        KeyboardInput release = c.press;
        release.pressed = false;
        const std::vector<ui::KeyEvent> seen = rig.keys_after({c.press, release}, &statuses);
        EXPECT_EQ(statuses[0], c.want);
        // The release shares the fate of its press: both reach the UI or neither does.
        EXPECT_EQ(seen.size(), c.want == EventStatus::Captured ? 2u : 0u) << "press and release, or nothing";
    }
}

TEST(EditorKeys, ReleasesFollowTheirPressesAndRepeatsTheirKeys) {
    KeyRig rig;
    rig.app->claim = {ui::Key::Space};
    rig.keys_after({});
    std::vector<EventStatus> st;
    // Captured at press; the UI stops wanting it; its release still reaches the UI.
    std::vector<ui::KeyEvent> seen = rig.keys_after({key_event(" ", "Space"), key_event(" ", "Space", true, true)}, &st);
    ASSERT_EQ(seen.size(), 2u);
    // A repeat of a captured key is passed on and marked as one, so the UI can tell it from a
    // second press.
    EXPECT_TRUE(seen[1].repeat);
    EXPECT_EQ(seen[1].key, ui::Key::Space);
    rig.app->claim = {};
    // After this frame the UI no longer claims Space, while the driver still remembers the
    // captured press.
    rig.keys_after({});
    seen = rig.keys_after({key_event(" ", "Space", false)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].pressed);
    // A repeat of a press that went to the host stays with the host.
    st.clear();
    seen = rig.keys_after({key_event("b", "KeyB"), key_event("b", "KeyB", true, true), key_event("b", "KeyB", false)}, &st);
    EXPECT_TRUE(seen.empty());
    // Press, repeat and release are all left to the host; a release captured on its own would
    // leave the key stuck there.
    EXPECT_EQ(st, (std::vector<EventStatus>(3, EventStatus::Ignored)));
}

TEST(EditorKeys, AFocusedTextFieldGetsTextAndKeys) {
    KeyRig rig;
    rig.app->focus_text_field = true;
    rig.keys_after({});
    std::vector<EventStatus> st;
    // An accented letter on a key the UI has no name for: text only.
    KeyboardInput e = key_event("\xc3\xa9", "IntlBackslash");
    // Two presses with different results: the accented letter gives text and no key event, the q
    // gives both. That is why two texts but one key are expected below.
    const std::vector<ui::KeyEvent> seen = rig.keys_after({e, key_event("q", "KeyQ")}, &st);
    EXPECT_EQ(st[0], EventStatus::Captured);
    const std::vector<ui::TextEvent> text = events_of<ui::TextEvent>(rig.app->events);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0].text, "\xc3\xa9");
    EXPECT_EQ(text[1].text, "q");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, ui::Key::Q);
    // Control characters and Ctrl combinations type nothing.
    WindowModifiers ctrl;
    ctrl.control = true;
    // Delete carries the character 0x7f and Ctrl+C carries a plain c, so both have a text that
    // must be held back.
    rig.keys_after({key_event("\x7f", "Delete"), key_event("c", "KeyC", true, false, ctrl)});
    EXPECT_TRUE(events_of<ui::TextEvent>(rig.app->events).empty());
}

TEST(EditorKeys, LosingFocusForgetsHeldKeysAndModifiersAndRegainingItIsReported) {
    KeyRig rig;
    rig.app->claim = {ui::Key::A};
    rig.keys_after({});
    WindowModifiers shift;
    shift.shift = true;
    // The focus goes while A and Shift are down, so the driver sees no release for either of them.
    rig.keys_after({key_event("A", "KeyA", true, false, shift), WindowUnfocused{}});
    EXPECT_FALSE(rig.app->window_focused);
    std::vector<ui::ModifiersEvent> mods = events_of<ui::ModifiersEvent>(rig.app->events);
    ASSERT_FALSE(mods.empty());
    // The last modifiers event has to report Shift as up, or the UI would treat later clicks and
    // keys as shifted.
    EXPECT_FALSE(mods.back().modifiers.shift);
    rig.app->claim = {};
    std::vector<EventStatus> st;
    // The release is sent before update() runs again, so the claim of the last frame is still in
    // place. It goes to the host all the same, because its press was forgotten with the focus.
    EXPECT_TRUE(rig.keys_after({key_event("a", "KeyA", false)}, &st).empty());
    EXPECT_EQ(st[0], EventStatus::Ignored);
    rig.keys_after({WindowFocused{}});
    EXPECT_TRUE(rig.app->window_focused);
}

TEST(EditorPointer, ButtonsWheelAndLeavingBecomeUiInput) {
    KeyRig rig;
    std::vector<EventStatus> st;
    rig.keys_after({CursorMoved{{10, 20}}, MouseButtonInput{MouseButton::Left, true},
                    MouseButtonInput{MouseButton::Other, true}, WheelScrolled{true, {0, 1}},
                    WheelScrolled{false, {3, 0}}, CursorEntered{}, CursorLeft{}},
                   &st);
    // Entering is the one event of the seven that is not captured; the button the UI has no name
    // for is.
    EXPECT_EQ(st, (std::vector<EventStatus>{EventStatus::Captured, EventStatus::Captured, EventStatus::Captured,
                                            EventStatus::Captured, EventStatus::Captured, EventStatus::Ignored,
                                            EventStatus::Captured}));
    // Two buttons went down, but the keyboard focus was asked for once.
    EXPECT_EQ(rig.window->focus_requests, 1);
    const auto buttons = events_of<ui::PointerButtonEvent>(rig.app->events);
    ASSERT_EQ(buttons.size(), 1u);
    // The button event itself carries no position; it takes the one from the latest cursor move.
    EXPECT_EQ(buttons[0].pos, (ui::Vec2{10, 20}));
    const auto wheels = events_of<ui::WheelEvent>(rig.app->events);
    ASSERT_EQ(wheels.size(), 2u);
    // With its flag set a wheel event counts lines, and one line becomes 20 points. Without the
    // flag the distance is passed on unchanged, as the 3 below shows.
    EXPECT_EQ(wheels[0].delta, (ui::Vec2{0, 20}));
    EXPECT_EQ(wheels[1].delta, (ui::Vec2{3, 0}));
    EXPECT_EQ(events_of<ui::PointerGoneEvent>(rig.app->events).size(), 1u);
}

TEST(EditorDrops, RefusedPathsAreRefusedAndOthersAcceptedAsCopies) {
    KeyRig rig;
    set_refused_drop(*rig.handler().ui(), "/tmp/kits/loop.wav");
    struct Case {
        const char* name;
        std::string path;
        EventStatus want;
    };
    // The doubled separator and the dot are other spellings of the refused path, so a comparison
    // of the raw text would let them through.
    const Case cases[] = {
        {"the refused file", "/tmp/kits/loop.wav", EventStatus::Ignored},
        {"the refused file with a doubled separator", "/tmp//kits/loop.wav", EventStatus::Ignored},
        {"the refused file through a dot", "/tmp/./kits/loop.wav", EventStatus::Ignored},
        {"another file", "/tmp/kits/kick.wav", EventStatus::AcceptDropCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DragData data{std::vector<std::string>{c.path}};
        // Entering is accepted for each of these paths, even the refused one; the refusal shows on
        // moving and dropping.
        EXPECT_EQ(rig.send(DragEntered{{1, 1}, {}, data}), EventStatus::AcceptDropCopy);
        EXPECT_EQ(rig.send(DragMoved{{2, 2}, {}, data}), c.want);
        EXPECT_EQ(rig.send(DragDropped{{3, 3}, {}, data}), c.want);
    }
    // Without any file there is nothing to take, so moving and dropping are ignored although no
    // refusal applies.
    EXPECT_EQ(rig.send(DragDropped{{3, 3}, {}, DragData{}}), EventStatus::Ignored);
    EXPECT_EQ(rig.send(DragMoved{{3, 3}, {}, DragData{}}), EventStatus::Ignored);
    // Clearing the refusal makes the very same path acceptable again.
    set_refused_drop(*rig.handler().ui(), std::nullopt);
    EXPECT_FALSE(refuse_drop_matches(*rig.handler().ui(), "/tmp/kits/loop.wav"));
}

TEST(EditorDrops, ADroppedFileReachesTheUiWithThePointerOverIt) {
    KeyRig rig;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "nimbo-drop-test.wav";
    {
        // The unnamed stream closes the file at the end of the statement, so the content is on
        // disk before the drop.
        std::ofstream(file) << "RIFF";
    }
    const DragData data{std::vector<std::string>{file.string()}};
    rig.send(DragEntered{{5, 5}, {}, data});
    // Dropped away from where it entered, so the test can tell which position the UI was given.
    rig.send(DragDropped{{30, 40}, {}, data});
    rig.frame();
    ASSERT_EQ(rig.app->dropped, std::vector<std::string>{file.string()});
    const auto moves = events_of<ui::PointerMovedEvent>(rig.app->events);
    ASSERT_FALSE(moves.empty());
    // The pointer has to be at the drop point, (30, 40), and not at the entry point (5, 5), for
    // the widget under the file to be found.
    EXPECT_EQ(moves.back().pos, (ui::Vec2{30, 40}));
    const PathDrop drop(file.string());
    EXPECT_EQ(drop.read(), "RIFF");
    EXPECT_EQ(drop.debug(), "PathDrop { path: \"" + file.string() + "\" }");
    std::filesystem::remove(file);
    // The path is opened at each read and no content is kept, so a file removed in the meantime
    // gives none.
    EXPECT_FALSE(drop.read().has_value());
}

TEST(EditorFonts, BothFamiliesStartWithTheTextFontAndEndWithSymbols) {
    // Not a real font. The test looks at the definitions and asks for no glyph, so the bytes
    // merely have to arrive unchanged in number.
    const std::array<unsigned char, 4> app_font{1, 2, 3, 4};
    for (bool with_app_font : {false, true}) {
        SCOPED_TRACE(with_app_font ? "application font" : "built-in font");
        ui::Ui ui;
        install_fonts_or_default(ui, with_app_font ? std::optional<std::span<const unsigned char>>(app_font) : std::nullopt);
        const ui::FontDefinitions& d = ui.fonts().definitions();
        for (std::string_view family : {ui::kProportional, ui::kMonospace}) {
            const std::vector<std::string>& list = d.families.at(std::string(family));
            // A build may come without a text font of its own. Then the first place in the list is
            // left unchecked unless the application supplies a font.
            if (with_app_font || !builtin_text_font().empty()) {
                EXPECT_EQ(list.front(), kTextFontName);
            }
            EXPECT_EQ(list.back(), kSymbolFontName);
            // The UI core's own font stays somewhere in between as a fallback, so installing
            // others must not push it out.
            EXPECT_NE(std::find(list.begin(), list.end(), std::string(ui::kBuiltinFontName)), list.end());
        }
        EXPECT_EQ(d.font_data.at(std::string(kSymbolFontName)).tweak, kSymbolTweak);
        if (with_app_font) {
            EXPECT_EQ(d.font_data.at(std::string(kTextFontName)).bytes.size(), 4u);
        }
    }
}

TEST(EditorFonts, MusicalSymbolsComeFromTheSymbolFont) {
    ui::Ui with_symbols;
    install_fonts_or_default(with_symbols, std::nullopt);
    ui::Ui plain;
    const char32_t sharp = 0x266f;  // ♯
    EXPECT_TRUE(with_symbols.fonts().has_glyph(ui::kProportional, 14.0f, sharp));
    // The plain context shows that the glyph is missing without the installation, so the check
    // above proves something about the symbol font.
    EXPECT_FALSE(plain.fonts().has_glyph(ui::kProportional, 14.0f, sharp));
    // Installing again gives the same definitions.
    ui::Ui again;
    install_fonts_or_default(again, std::nullopt);
    // Compared between two separate contexts, so the outcome must not depend on anything kept from
    // the first installation.
    EXPECT_EQ(again.fonts().definitions(), with_symbols.fonts().definitions());
}

TEST(EditorScreenshot, PixelSizesAreTruncated) {
    EXPECT_EQ(screenshot_size(300, 200, 1.5f), (Size{450, 300}));
    // 333 × 1.25 = 416.25 and 10 × 1.25 = 12.5. The second value decides between the methods:
    // rounding half up would give 13, cutting gives 12.
    EXPECT_EQ(screenshot_size(333, 10, 1.25f), (Size{416, 12}));
    EXPECT_EQ(screenshot_size(65, 1, 1.0f), (Size{65, 1}));
}

TEST(EditorScreenshot, NoGpuGivesNoImage) {
    Rig rig;
    // The rig's platform has no offscreen factory, and the editor has not been opened. The call
    // still has to return an ordinary empty image that the caller can test by its size.
    const RgbaImage image = rig.editor->screenshot();
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.pixels.empty());
}

}  // namespace
}  // namespace nimbo
