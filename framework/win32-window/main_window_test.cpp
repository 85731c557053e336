/*
 * Drives real native windows around a test editor and compares what Windows reports with the menu
 * model, the editor's record and its limits. TestWindow builds the window and keeps the log sink,
 * MIDI stop flag and event queue for the checks. Most input is sent with SendMessageW, which
 * returns after the window has handled it, so results can be read at once; only what arrives
 * through the queue, such as timer ticks, needs pump_until. Tests skip themselves where no window
 * can be created.
 */
#include "framework/win32-window/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_window.h"
#include "framework/win32/wide_text.h"

namespace nimbo::win32 {
namespace {

using namespace std::chrono_literals;

// Delivers the thread's messages until the condition holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        MSG msg;
        // PeekMessageW returns when the queue is empty, where GetMessageW would block past the
        // limit. The condition is tested after each drain, so it is checked at least once even
        // with a limit of zero.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(5);
    }
}

// A native menu's items as "label [x] (grey)", "-" for separators and "label >" for submenus.
std::vector<std::string> native_items(HMENU menu) {
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        // One less than the zeroed buffer, so a terminator always remains. TRUE in the call below
        // selects the item by position, not by id.
        info.cch = 255;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        if (info.fType & MFT_SEPARATOR) {
            items.push_back("-");
            continue;
        }
        std::string item = from_wide_lossy(text);
        if (info.hSubMenu) item += " >";
        if (info.fState & MFS_CHECKED) item += " [x]";
        if (info.fState & MFS_GRAYED) item += " (grey)";
        items.push_back(item);
    }
    return items;
}

// The model's items as the native menu should show them: "&" doubled, the shortcut after its tab.
std::vector<std::string> model_items(const Menu& menu) {
    std::vector<std::string> items;
    for (const MenuItem& item : menu.items) {
        if (item.kind == MenuItem::Kind::Separator) {
            items.push_back("-");
            continue;
        }
        std::string text = menu_text(item.label);
        // The suffixes follow the same order as in native_items, since the two lists are compared
        // as plain strings.
        if (item.kind == MenuItem::Kind::Submenu) text += " >";
        if (item.checked) text += " [x]";
        if (item.greyed) text += " (grey)";
        items.push_back(text);
    }
    return items;
}

Size client_size(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)};
}

// A window of its own around a test editor the caller has set up.
struct TestWindow {
    explicit TestWindow(std::unique_ptr<testing::TestEditor> editor) {
        WindowedSetup setup = testing::windowed_setup(std::move(editor), sink.log());
        // Taken before setup is moved into the window, so the tests still hold both after the
        // window has let go of its handler.
        midi_stop = setup.midi_stop;
        events = setup.events;
        window = std::make_unique<Win32StandaloneWindow>(std::move(setup));
        if (window->created()) pump_until([&] { return IsWindowVisible(window->window()) != 0; });
    }
    ~TestWindow() {
        window.reset();
        // The condition never holds, so this simply delivers messages for 20 ms. It also takes up
        // the WM_QUIT posted when the window was destroyed, which would otherwise stay in the
        // thread's queue for the next test.
        pump_until([] { return false; }, 20ms);
    }
    HWND hwnd() const { return window->window(); }

    testing::LineSink sink;
    MidiStopFlag midi_stop;
    std::shared_ptr<EventQueue> events;
    std::unique_ptr<Win32StandaloneWindow> window;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function the
// test itself would carry on.
#define SKIP_WITHOUT_WINDOW(w) \
    if (!(w).window->created()) GTEST_SKIP() << "no window can be made here (no display)"

TEST(Win32Window, OpensAtTheEditorsSizeBelowItsMenuBarAndTicks) {
    auto record = std::make_shared<testing::EditorRecord>();
    TestWindow w(std::make_unique<testing::TestEditor>(Size{640, 400}, record));
    SKIP_WITHOUT_WINDOW(w);
    // The client area excludes the menu bar, so this fails if the bar's height is taken from the
    // editor instead of being added to the window.
    EXPECT_EQ(client_size(w.hwnd()), (Size{640, 400}));
    wchar_t title[64] = {};
    GetWindowTextW(w.hwnd(), title, 64);
    EXPECT_EQ(from_wide_lossy(title), "korVel");
    HMENU bar = GetMenu(w.hwnd());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(native_items(bar), (std::vector<std::string>{"Settings >", "Presets >"}));
    ASSERT_EQ(record->opened.size(), 1u);
    EXPECT_EQ(record->opened[0].kind, ParentWindow::Kind::Win32);
    EXPECT_EQ(record->opened[0].handle, reinterpret_cast<std::uintptr_t>(w.hwnd()));
    EXPECT_TRUE(record->hosted);
    EXPECT_TRUE(pump_until([&] { return record->ticks >= 3; }));  // the frame timer runs
}

TEST(Win32Window, EachMenuShowsTheModelsItemsAsItOpens) {
    TestWindow w(std::make_unique<testing::TestEditor>(Size{320, 200}));
    SKIP_WITHOUT_WINDOW(w);
    MenuBar& model = w.window->handler()->menu();
    const std::size_t settings = model.bar()[0];
    // A flag changed behind the menu's back shows the next time it opens.
    w.window->handler()->keyboard()->store(true);
    for (std::size_t i = 0; i < model.menus().size(); ++i) {
        // Sent by hand in place of a user opening the menu; the handler refreshes the model and
        // refills the native menu before this returns.
        SendMessageW(w.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(w.window->native_menu(i)), 0);
        EXPECT_EQ(native_items(w.window->native_menu(i)), model_items(model.menus()[i])) << model.menus()[i].title;
    }
    const auto shown = native_items(w.window->native_menu(settings));
    ASSERT_GE(shown.size(), 2u);
    // The tab divides the label from its shortcut, which Windows draws in a column of its own.
    EXPECT_EQ(shown[0], "Audio Output\tCtrl+O [x]");
    EXPECT_EQ(shown[1], "Computer Keyboard\tCtrl+K [x]");
    // An "&" of a label is no mnemonic.
    const auto channels = native_items(w.window->native_menu(*model.find(MenuRole::OutputChannels)));
    // A doubled ampersand is drawn as a single one, while a lone one would underline the next
    // character.
    EXPECT_NE(std::find(channels.begin(), channels.end(), "Channels 1 && 2"), channels.end());
    const auto presets = native_items(w.window->native_menu(*model.find(MenuRole::Presets)));
    EXPECT_NE(std::find(presets.begin(), presets.end(), "Save Preset (grey)"), presets.end());
}

TEST(Win32Window, MenuCommandsAndKeysReachTheHandler) {
    TestWindow w(std::make_unique<testing::TestEditor>(Size{320, 200}));
    SKIP_WITHOUT_WINDOW(w);
    // A high word of zero and a null LPARAM mark this as a menu command.
    SendMessageW(w.hwnd(), WM_COMMAND, menu_id::kComputerKeyboard, 0);
    EXPECT_TRUE(w.window->handler()->keyboard()->load());
    EXPECT_TRUE(w.sink.has("computer keyboard: ON (request, via menu)\n"));

    // A, by its scan code: down, a repeat (bit 30), up.
    constexpr LPARAM kKeyA = 0x1e << 16;
    SendMessageW(w.hwnd(), WM_KEYDOWN, 'A', kKeyA | 1);
    SendMessageW(w.hwnd(), WM_KEYDOWN, 'A', kKeyA | (LPARAM{1} << 30) | 1);
    // Bits 30 and 31 are both set, as in a real release: the key was down and is now going up.
    SendMessageW(w.hwnd(), WM_KEYUP, 'A', kKeyA | (LPARAM{3} << 30) | 1);
    std::vector<Event> seen;
    while (auto event = w.events->pop()) seen.push_back(*event);
    // Three messages give two events, because the repeat does not start the note again.
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(seen[0].as<NoteOn>());
    EXPECT_EQ(seen[0].as<NoteOn>()->note, 48);
    ASSERT_TRUE(seen[1].as<NoteOff>());

    // Ctrl+K, with Control held in the thread's key state.
    BYTE keys[256] = {};
    // The high bit marks a key as held. SetKeyboardState changes this thread's table, the one
    // GetKeyState reads when the modifiers are gathered.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(w.hwnd(), WM_KEYDOWN, 'K', (0x25 << 16) | 1);
    // Control is released again so that later tests on this thread do not see it held.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_FALSE(w.window->handler()->keyboard()->load());
    EXPECT_TRUE(w.sink.has("computer keyboard: OFF (request)\n"));
}

TEST(Win32Window, TheFrameKeepsTheEditorsLimitsAndShape) {
    auto editor = std::make_unique<testing::TestEditor>(Size{640, 360});
    editor->aspect_ = Size{16, 9};
    editor->min_ = {320, 180};
    editor->max_ = {1280, 720};
    TestWindow w(std::move(editor));
    SKIP_WITHOUT_WINDOW(w);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(w.hwnd(), GWL_STYLE)), TRUE,
                       static_cast<DWORD>(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE)));
    // What the frame adds to the client area. The sums below add it to the editor's limits
    // unscaled, so they count one pixel per logical unit, as at 96 dpi.
    const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;

    MINMAXINFO info{};
    // Starting values far above the limit, so a maximum the window failed to write would show.
    info.ptMaxTrackSize = {99999, 99999};
    SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 320 + fw);
    EXPECT_EQ(info.ptMinTrackSize.y, 180 + fh);
    EXPECT_EQ(info.ptMaxTrackSize.x, 1280 + fw);
    EXPECT_EQ(info.ptMaxTrackSize.y, 720 + fh);

    // Sizes set from outside are held to the limits.
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(client_size(w.hwnd()), (Size{320, 180}));
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 5000, 5000, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(client_size(w.hwnd()), (Size{1280, 720}));

    // Dragging the right edge: the height follows the width.
    RECT drag{100, 100, 100 + fw + 800, 100 + fh + 100};
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&drag)), TRUE);
    EXPECT_EQ(drag.right - drag.left - fw, 800);
    EXPECT_EQ(drag.bottom - drag.top - fh, 450);
}

TEST(Win32Window, MovingToAMonitorOfAnotherDpiTakesTheSuggestedRectangleWithinTheLimits) {
    auto record = std::make_shared<testing::EditorRecord>();
    auto editor = std::make_unique<testing::TestEditor>(Size{640, 400}, record);
    editor->min_ = {400, 300};
    TestWindow w(std::move(editor));
    SKIP_WITHOUT_WINDOW(w);
    auto frame_at = [&](UINT dpi) {
        RECT r{0, 0, 0, 0};
        AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(w.hwnd(), GWL_STYLE)), TRUE,
                                 static_cast<DWORD>(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE)), dpi);
        return std::pair{r.right - r.left, r.bottom - r.top};
    };
    auto window_rect = [&] {
        RECT r{};
        GetWindowRect(w.hwnd(), &r);
        return PixelRect{r.left, r.top, r.right, r.bottom};
    };
    // The editor hears of the client's logical size at the new scale.
    auto expect_editor_follows = [&](double scale, const char* name) {
        ASSERT_FALSE(record->scales.empty()) << name;
        EXPECT_DOUBLE_EQ(record->scales.back(), scale) << name;
        const Size client = client_size(w.hwnd());
        const Size logical = logical_size(client.width, client.height, scale);
        EXPECT_EQ(w.window->handler()->last_size(), logical) << name;
    };

    // The system suggests the rectangle that keeps the logical size at 144 dpi.
    const auto [fw, fh] = frame_at(144);
    // 144 / 96 is a scale of 1.5, so 640 by 400 becomes 960 by 600, plus the frame at that DPI.
    RECT suggested{50, 60, 50 + 960 + fw, 60 + 600 + fh};
    SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window_rect(), (PixelRect{50, 60, 50 + 960 + fw, 60 + 600 + fh}));
    expect_editor_follows(1.5, "144 dpi");

    // A suggestion below the minimum at the new DPI grows to it from its top left.
    const auto [fw2, fh2] = frame_at(192);
    // At 192 dpi the scale is 2, so the minimum of 400 by 300 becomes 800 by 600 pixels. The
    // suggestion is 100 by 100 with its frame, well below that.
    RECT small{0, 0, 100, 100};
    SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&small));
    EXPECT_EQ(window_rect(), (PixelRect{0, 0, 800 + fw2, 600 + fh2}));
    expect_editor_follows(2.0, "192 dpi");
}

TEST(Win32Window, AFixedSizeEditorGetsAFrameThatCannotBeResized) {
    auto editor = std::make_unique<testing::TestEditor>(Size{300, 200});
    editor->resizable_ = false;
    TestWindow w(std::move(editor));
    SKIP_WITHOUT_WINDOW(w);
    const LONG_PTR style = GetWindowLongPtrW(w.hwnd(), GWL_STYLE);
    // The three bits are tested together, so a single one left over fails the check.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(client_size(w.hwnd()), (Size{300, 200}));
}

TEST(Win32Window, ClosingReleasesTheEditorAndStopsMidi) {
    auto record = std::make_shared<testing::EditorRecord>();
    TestWindow w(std::make_unique<testing::TestEditor>(Size{320, 200}, record));
    SKIP_WITHOUT_WINDOW(w);
    // Default handling of WM_CLOSE destroys the window within this call, so the handler and handle
    // are already gone when it returns.
    SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(w.window->created());
    EXPECT_EQ(w.window->handler(), nullptr);
    // The record is shared with the test, so it can still be read after the editor has been
    // destroyed.
    EXPECT_TRUE(record->closed);
    EXPECT_TRUE(w.midi_stop->load());
}

}  // namespace
}  // namespace nimbo::win32
