/*
 * Drives the window handler without a real window: a recording editor stands in for the plug-in's,
 * and a lambda collects the sizes the window is asked to take. Each test builds a Rig, calls the
 * handler as a window backend would, and then compares the records with what should have reached
 * either side.
 */
#include "framework/standalone/standalone_window.h"

#include <gtest/gtest.h>

#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_window.h"

namespace nimbo {
namespace {

// The members with initialisers are ready before the constructor body uses them, although they
// stand below it. The resize lambda captures `this`, so a Rig must stay where it was built. The
// window is declared last and so is destroyed first, while the sink it logs to still exists.
struct Rig {
    explicit Rig(std::function<Size(Size)> adjust = {}) {
        auto editor = std::make_unique<testing::TestEditor>(Size{800, 500}, record);
        editor->adjust = std::move(adjust);
        WindowedSetup setup = testing::windowed_setup(std::move(editor), sink.log());
        midi_stop = setup.midi_stop;
        window.emplace(std::move(setup));
        window->open_editor({ParentWindow::Kind::Xlib, 42});
    }

    std::vector<Size> resizes;
    StandaloneWindow::ResizeClient resize = [this](Size size) { resizes.push_back(size); };
    MidiStopFlag midi_stop;
    std::shared_ptr<testing::EditorRecord> record = std::make_shared<testing::EditorRecord>();
    testing::LineSink sink;
    std::optional<StandaloneWindow> window;
};

TEST(StandaloneWindow, OpensTheEditorHostedWithItsContext) {
    Rig rig;
    EXPECT_TRUE(rig.record->hosted);
    ASSERT_EQ(rig.record->opened.size(), 1u);
    EXPECT_EQ(rig.record->opened[0].handle, 42u);
    ASSERT_TRUE(rig.record->context);
    EXPECT_EQ(rig.window->last_size(), (Size{800, 500}));
    // Destroying the window destroys the editor, whose destructor sets `closed`, and raises the
    // stop flag that the Rig kept a copy of.
    rig.window.reset();
    EXPECT_TRUE(rig.record->closed);
    EXPECT_TRUE(rig.midi_stop->load());  // closing the window stops MIDI input
}

// Requests made between two frames share one cell, so 900x600 is overwritten by 1000x700 before
// on_frame looks.
TEST(StandaloneWindow, EditorResizeRequestsApplyOnTheNextFrame) {
    Rig rig;
    rig.window->on_frame(rig.resize);
    EXPECT_EQ(rig.record->ticks, 1);
    EXPECT_TRUE(rig.resizes.empty());

    rig.record->context->request_resize(900, 600);
    rig.record->context->request_resize(1000, 700);  // only the newer one counts
    rig.window->on_frame(rig.resize);
    EXPECT_EQ(rig.resizes, (std::vector<Size>{{1000, 700}}));
    EXPECT_EQ(rig.record->set_sizes, (std::vector<Size>{{1000, 700}}));

    rig.record->context->request_resize(1000, 700);  // the size it has already
    rig.window->on_frame(rig.resize);
    EXPECT_EQ(rig.resizes.size(), 1u);
}

// 1200x780 at 1.5 gives 800x520. The editor makes that 800 * 5 / 8 = 500 high, so the window is
// asked for 800x500.
TEST(StandaloneWindow, WindowResizesReachTheEditorInLogicalPixels) {
    Rig rig([](Size size) { return Size{size.width, size.width * 5 / 8}; });  // keeps 8:5
    rig.window->on_resize(1200, 780, 1.5, rig.resize);
    EXPECT_EQ(rig.record->set_sizes, (std::vector<Size>{{800, 520}}));
    EXPECT_EQ(rig.resizes, (std::vector<Size>{{800, 500}}));  // the window follows the editor
    EXPECT_EQ(rig.window->last_size(), (Size{800, 500}));

    // 750 / 1.5 = 500 gives the stored 800x500, and a zero width is turned away; neither reaches
    // set_size.
    rig.window->on_resize(1200, 750, 1.5, rig.resize);  // what it has: nothing to do
    rig.window->on_resize(0, 750, 1.5, rig.resize);
    EXPECT_EQ(rig.record->set_sizes.size(), 1u);
}

TEST(StandaloneWindow, MenuAndKeysShareTheKeyboardFlag) {
    Rig rig;
    // The flag starts off, so a note key is left alone.
    EXPECT_EQ(rig.window->on_key({"KeyA", true, false, {}}), KeyAnswer::Ignored);
    EXPECT_TRUE(rig.window->menu().command(menu_id::kComputerKeyboard));
    // The flag that the menu switched on is switched off by the shortcut, and the log tells the
    // two sources apart.
    EXPECT_EQ(rig.window->on_key({"KeyK", true, false, {true, false, false}}), KeyAnswer::Captured);
    EXPECT_FALSE(rig.window->keyboard()->load());
    EXPECT_EQ(rig.sink.text(),
              "computer keyboard: ON (request, via menu)\n"
              "computer keyboard: OFF (request)\n");
    EXPECT_TRUE(rig.window->menu().command(0xC609));
    EXPECT_EQ(rig.window->channel_filter(), 9);
}

}  // namespace
}  // namespace nimbo
