/*
 * Draws known squares and solid colours through the WGL devices and checks the resulting pixels
 * and sizes. The offscreen test works from returned images; the window test builds a real parent
 * and child, draws into the child and reads its pixels back through GDI. Both first make an
 * offscreen device as a probe and skip when that gives nothing.
 */
#include "framework/wgl/wgl_gpu.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "framework/editor-bridge/testing_squares.h"

namespace nimbo {
namespace {

using testing::squares_screenshot;

TEST(WglScreenshot, RendersOffscreenAtTheEditorsScaleRowsTopDown) {
    if (!wgl::wgl_offscreen_factory()()) GTEST_SKIP() << "no GPU device here (no display)";
    testing::expect_squares_at_one_and_a_half(squares_screenshot(wgl::wgl_offscreen_factory(), 100, 60, 1.5));
    // Partial pixels are cut off, not rounded: 333 * 1.25 is 416.25 and gives 416, while 7 * 1.25
    // is 8.75 and gives 8.
    const RgbaImage odd = squares_screenshot(wgl::wgl_offscreen_factory(), 333, 7, 1.25);
    EXPECT_EQ(odd.width, 416u);
    EXPECT_EQ(odd.height, 8u);
}

// A visible top-level window with a child window, as the editor's is.
struct ChildOfWindow {
    ChildOfWindow() {
        // A class name can be registered only once in a process, so the result is kept for later
        // instances. On failure both handles stay null, which the test takes as a reason to skip.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.style = CS_OWNDC;
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"nimbo-wgl-test";
            return RegisterClassW(&wc) != 0;
        }();
        if (!registered) return;
        top = CreateWindowExW(0, L"nimbo-wgl-test", L"wgl", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                              300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (top)
            child = CreateWindowExW(0, L"nimbo-wgl-test", L"", WS_CHILD | WS_VISIBLE, 0, 0, 64, 48, top, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        // Handles the messages that creation left waiting, so that they are not dispatched after a
        // frame is drawn.
        pump();
    }
    ~ChildOfWindow() {
        // Destroying the parent destroys the child with it.
        if (top) DestroyWindow(top);
    }
    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // Takes client coordinates with y running down from the top, unlike GL's rows.
    COLORREF colour_at(int x, int y) const {
        HDC dc = GetDC(child);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(child, dc);
        return c;
    }

    HWND top = nullptr;
    HWND child = nullptr;
};

// A quad over the whole surface in one colour, on a white texture.
std::vector<ui::ClippedPrimitive> filled(float width, float height, ui::Color colour) {
    ui::ClippedPrimitive p;
    p.clip = {{0, 0}, {width, height}};
    p.texture = 7;
    // All corners share one texture coordinate, so the texture's white leaves the vertex colour
    // unchanged.
    p.vertices = {{0, 0, 0, 0, colour}, {width, 0, 0, 0, colour}, {width, height, 0, 0, colour},
                  {0, height, 0, 0, colour}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    p.indices = {0, 1, 2, 0, 2, 3};
    return {p};
}

TEST(WglWindow, DrawsIntoTheChildWindowAndFollowsItsSize) {
    // Declared before the backend, so the window outlives the device contexts the backend
    // releases.
    ChildOfWindow w;
    if (!w.child || !wgl::wgl_offscreen_factory()()) GTEST_SKIP() << "no window or GPU device here (no display)";
    auto backend = wgl::wgl_window_factory()();
    auto lost = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(backend->setup(reinterpret_cast<std::uintptr_t>(w.child), 64, 48, lost));
    EXPECT_GE(backend->max_texture_size(), 1024u);
    // The single white texel goes in under id 7, the one filled() refers to, and must be there
    // before the first draw.
    backend->update_texture(7, {std::nullopt, {1, 1, {255, 255, 255, 255}}});
    ASSERT_EQ(backend->acquire(), Acquire::Ok);
    backend->draw(filled(64, 48, ui::rgb(0, 255, 0)), 1.0f);
    EXPECT_EQ(w.colour_at(5, 5), RGB(0, 255, 0));
    // Near the corner opposite to the first sample, so the two together show that the frame spans
    // the 64 by 48 surface.
    EXPECT_EQ(w.colour_at(60, 44), RGB(0, 255, 0));

    // A larger window: the frame covers it all, and the bottom rows are the bottom of the frame.
    SetWindowPos(w.child, nullptr, 0, 0, 128, 96, SWP_NOMOVE | SWP_NOZORDER);
    ChildOfWindow::pump();
    backend->configure(128, 96);
    auto frame = filled(128, 96, ui::rgb(0, 0, 255));
    frame.push_back(filled(128, 10, ui::rgb(255, 0, 0))[0]);  // a red band along the top
    backend->draw(frame, 1.0f);
    // This point lies outside the old 64 by 48 area, so a frame of the old size would miss it. A
    // frame upside down would put the red band in rows 86 to 95 and fail here as well as at row 4.
    EXPECT_EQ(w.colour_at(120, 90), RGB(0, 0, 255));
    EXPECT_EQ(w.colour_at(120, 4), RGB(255, 0, 0));
    EXPECT_FALSE(lost->load());
}

}  // namespace
}  // namespace nimbo
