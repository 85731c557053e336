/*
 * Runs the offscreen and window devices on whatever Direct3D 12 driver is present and skips when
 * there is none. Pixel checks use the offscreen device, which hands its image back; window tests
 * check the results, the lost flag and the log instead. Tests that need visible textures skip or
 * change their expectations when the driver shows none, and the others turn the texture check off.
 */
#include "framework/d3d12/d3d12_gpu.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "framework/editor-bridge/gpu_fallback.h"
#include "framework/editor-bridge/testing_fakes.h"
#include "framework/editor-bridge/testing_squares.h"

namespace nimbo {
namespace {

constexpr const char* kNoDevice = "no Direct3D 12 device here (under Wine: no Vulkan driver)";
constexpr const char* kNoTexturing = "this Direct3D 12 driver draws no textures (see the renderer's log)";

// The backends without their texture check, for what needs no texture to show.
const d3d12::D3d12Options kUnchecked{nullptr, false};

// Makes a whole device and drops it again. With the check off, a driver that draws no textures
// still counts as a device.
bool have_device() { return d3d12::d3d12_offscreen_factory(kUnchecked)() != nullptr; }

ui::ColorImage filled(std::uint32_t w, std::uint32_t h, ui::Color c) {
    ui::ColorImage img{w, h, {}};
    // Takes the colour's lowest byte first, so red must sit in the low byte and alpha in the high
    // one to give RGBA order.
    for (std::uint32_t i = 0; i < w * h; ++i)
        for (int b = 0; b < 4; ++b) img.rgba.push_back(static_cast<std::uint8_t>(c >> (8 * b)));
    return img;
}

// A 40 × 40 pixel square showing the whole texture, white so the texture's colours show as they are.
ui::ClippedPrimitive textured_square(ui::TextureId id, ui::Rect clip) {
    const ui::Color white = ui::rgb(255, 255, 255);
    // Each corner is x, y, u, v and colour. The two triangles, 0 1 2 and 0 2 3, share the diagonal
    // from the top left to the bottom right.
    return {clip, id, {{0, 0, 0, 0, white}, {40, 0, 1, 0, white}, {40, 40, 1, 1, white}, {0, 40, 0, 1, white}},
            {0, 1, 2, 0, 2, 3}};
}

TEST(D3d12Screenshot, RendersTheEditorsFrameOffscreenAtItsScaleRowsTopDown) {
    if (!have_device()) GTEST_SKIP() << kNoDevice;
    // A second skip with its own message tells a driver without texturing apart from a missing
    // device.
    if (!d3d12::d3d12_offscreen_factory()()) GTEST_SKIP() << kNoTexturing;
    testing::expect_squares_at_one_and_a_half(
        testing::squares_screenshot(d3d12::d3d12_offscreen_factory(), 100, 60, 1.5));
}

TEST(D3d12Screenshot, RefusesSizesNoTargetCanHave) {
    std::unique_ptr<OffscreenGpu> gpu = d3d12::d3d12_offscreen_factory(kUnchecked)();
    if (!gpu) GTEST_SKIP() << kNoDevice;
    EXPECT_FALSE(gpu->render(0, 10, {}, {0, 0, 0, 1}));
    // 20000 is above 16384, the largest side of a 2D texture in Direct3D 12.
    EXPECT_FALSE(gpu->render(20000, 10, {}, {0, 0, 0, 1}));
    // Still usable afterwards.
    const std::optional<RgbaImage> img = gpu->render(3, 2, {}, {0, 1, 0, 1});
    ASSERT_TRUE(img);
    // The last pixel of the last row. Three pixels are only 12 bytes, while Direct3D 12 aligns
    // copied rows to 256, so leftover row padding would show up here.
    EXPECT_EQ(testing::pixel(*img, 2, 1), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST(D3d12Textures, PatchesReplacementsFreesAndClipsShowInTheNextFrame) {
    if (!have_device()) GTEST_SKIP() << kNoDevice;
    std::unique_ptr<OffscreenGpu> gpu = d3d12::d3d12_offscreen_factory()();
    if (!gpu) GTEST_SKIP() << kNoTexturing;
    const ui::Color red = ui::rgb(255, 0, 0), green = ui::rgb(0, 255, 0);
    const std::array<int, 4> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kClear{0, 0, 255, 255};
    const ui::Rect whole{{0, 0}, {40, 40}};
    struct Case {
        const char* name;
        std::vector<ui::ImageDelta> updates;  // after a 4 × 4 red image
        bool freed;
        ui::Rect clip;
        // Pixels in texel (0, 0), texel (2, 0) and texel (3, 3), and one right of the square.
        std::array<std::array<int, 4>, 4> expected;
    };
    // A patch at (2, 2) covers texels 2 and 3 both ways, so only the sample in texel (3, 3) turns
    // green and texel (2, 0) stays red. The overflow case matters because 0xffffffff + 2 wraps to
    // 1 in 32 bits, which would pass a plain bounds check against 4.
    const std::vector<Case> cases = {
        {"the whole image", {}, false, whole, {kRed, kRed, kRed, kClear}},
        {"a patch of the bottom right", {{std::pair{2u, 2u}, filled(2, 2, green)}}, false, whole,
         {kRed, kRed, kGreen, kClear}},
        {"a patch reaching past the edge is dropped", {{std::pair{3u, 3u}, filled(2, 2, green)}}, false, whole,
         {kRed, kRed, kRed, kClear}},
        {"a patch at an offset that overflows is dropped", {{std::pair{0xffffffffu, 0u}, filled(2, 2, green)}}, false,
         whole, {kRed, kRed, kRed, kClear}},
        {"a patch with too few pixels is dropped", {{std::pair{0u, 0u}, ui::ColorImage{2, 2, {1, 2, 3}}}}, false, whole,
         {kRed, kRed, kRed, kClear}},
        {"a new image of another size", {{std::nullopt, filled(2, 2, green)}}, false, whole,
         {kGreen, kGreen, kGreen, kClear}},
        {"a freed texture draws nothing", {}, true, whole, {kClear, kClear, kClear, kClear}},
        {"the clip keeps the left half", {}, false, {{0, 0}, {20, 40}}, {kRed, kClear, kClear, kClear}},
    };
    ui::TextureId id = 10;
    for (const Case& c : cases) {
        // A new id per case keeps a texture left by one case from showing in the next.
        ++id;
        gpu->update_texture(id, {std::nullopt, filled(4, 4, red)});
        for (const ui::ImageDelta& d : c.updates) gpu->update_texture(id, d);
        if (c.freed) gpu->free_texture(id);
        // Four texels over 40 pixels make 10 pixels each, so x = 5, 25 and 35 land in texels 0, 2
        // and 3. x = 45 is right of the square and shows the blue clear colour.
        const std::optional<RgbaImage> img = gpu->render(50, 40, {textured_square(id, c.clip)}, {0, 0, 1, 1});
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(testing::pixel(*img, 5, 5), c.expected[0]) << c.name;
        EXPECT_EQ(testing::pixel(*img, 25, 5), c.expected[1]) << c.name;
        EXPECT_EQ(testing::pixel(*img, 35, 35), c.expected[2]) << c.name;
        EXPECT_EQ(testing::pixel(*img, 45, 20), c.expected[3]) << c.name;
        gpu->free_texture(id);
    }
}

// A plain top-level window for the swap chain, destroyed with the test.
class TestWindow {
public:
    TestWindow() {
        // Registered once per process, since registering the same class name again fails.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"korvel-d3d12-test";
            return RegisterClassW(&wc) != 0;
        }();
        if (registered)
            hwnd_ = CreateWindowExW(0, L"korvel-d3d12-test", L"d3d12 test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                    150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    // Zero when the window could not be made, which setup refuses.
    std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }

private:
    HWND hwnd_ = nullptr;
};

RenderFrame square_frame() {
    RenderFrame frame;
    // Every frame brings its own texture, so it can also be drawn by a rebuilt backend that holds
    // none yet.
    frame.textures.add(1, {std::nullopt, filled(4, 4, ui::rgb(255, 0, 0))});
    frame.primitives = {textured_square(1, {{0, 0}, {40, 40}})};
    return frame;
}

TEST(D3d12Window, DrawsResizesAndIsRebuiltAfterItsDeviceIsLost) {
    if (!have_device()) GTEST_SKIP() << kNoDevice;
    TestWindow window;
    ASSERT_NE(window.handle(), 0u);
    auto removal = std::make_shared<std::atomic<bool>>(false);
    auto lost = std::make_shared<std::atomic<bool>>(false);
    // The test keeps its end of removal, so it can trigger the loss later while the backend is in
    // use.
    std::unique_ptr<GpuBackend> backend = d3d12::d3d12_window_factory({removal, false})();
    ASSERT_TRUE(backend->setup(window.handle(), 64, 48, lost));
    EXPECT_GE(backend->max_texture_size(), 4096u);
    RenderFrame first = square_frame();
    EXPECT_TRUE(render_frame(*backend, first));
    backend->configure(120, 90);
    RenderFrame second = square_frame();
    EXPECT_TRUE(render_frame(*backend, second));
    // Rebuilds the buffers at the size last configured, 120 × 90.
    backend->reconfigure();
    RenderFrame third = square_frame();
    EXPECT_TRUE(render_frame(*backend, third));
    EXPECT_FALSE(*lost);

    // Capturing starts just before the loss, so the count below covers only what follows it.
    testing::LogCapture log;
    *removal = true;
    RenderFrame dropped = square_frame();
    EXPECT_FALSE(render_frame(*backend, dropped));
    EXPECT_TRUE(*lost);
    // Exactly one: later checks that see the same removal find the flag already set.
    EXPECT_EQ(log.count(log::Level::Warning, "GPU device lost"), 1);
    // The old swap chain must be gone first, as a window can have only one flip-model swap chain
    // at a time.
    backend.reset();

    // What the editor does next: a new backend on the same window, with a fresh flag.
    auto lost_again = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<GpuBackend> rebuilt = d3d12::d3d12_window_factory(kUnchecked)();
    ASSERT_TRUE(rebuilt->setup(window.handle(), 120, 90, lost_again));
    RenderFrame after = square_frame();
    EXPECT_TRUE(render_frame(*rebuilt, after));
    EXPECT_FALSE(*lost_again);
}

TEST(D3d12Window, ADeviceThatDrawsNoTexturesLeavesTheWindowToTheNextBackend) {
    if (!have_device()) GTEST_SKIP() << kNoDevice;
    // Learns beforehand which backend should win, so the test has a definite expectation on either
    // kind of driver.
    const bool texturing = d3d12::d3d12_offscreen_factory()() != nullptr;
    TestWindow window;
    auto next = std::make_shared<testing::GpuRecord>();
    std::unique_ptr<GpuBackend> backend =
        first_working_backend({d3d12::d3d12_window_factory(), testing::fake_gpu(next)})();
    ASSERT_TRUE(backend->setup(window.handle(), 64, 48, std::make_shared<std::atomic<bool>>(false)));
    // The fake is set up only if the real backend refused the window.
    EXPECT_EQ(next->setups, texturing ? 0 : 1);
    RenderFrame frame = square_frame();
    // The frame must be drawn whichever backend was chosen.
    EXPECT_TRUE(render_frame(*backend, frame));
    EXPECT_EQ(next->draws, texturing ? 0 : 1);
}

TEST(D3d12Window, SetUpFailsWithoutAWindow) {
    auto lost = std::make_shared<std::atomic<bool>>(false);
    // The zero handle is refused before a device is made, so this needs no device and no skip.
    EXPECT_FALSE(d3d12::d3d12_window_factory()()->setup(0, 64, 48, lost));
    // A failed setup is not a device loss, so the flag stays clear.
    EXPECT_FALSE(*lost);
}

}  // namespace
}  // namespace nimbo
