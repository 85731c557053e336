// For tests of the GPU backends: an editor that paints squares of known colours and places, and
// the checks of its screenshot, the same on every backend.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "framework/core/testing_params.h"
#include "framework/editor-bridge/editor.h"

namespace nimbo::testing {

// Paints a red background, a green square near the top left and a blue one at the bottom left,
// so both the colours and the row order can be checked.
class SquaresApp : public UiApp {
public:
    void update(ui::Ui& ui, const EditorContext&) override {
        const ui::Rect screen = ui.screen_rect();
        ui.painter().rect_filled(screen, 0, ui::rgb(255, 0, 0));
        ui.painter().rect_filled({{10, 10}, {20, 20}}, 0, ui::rgb(0, 255, 0));
        ui.painter().rect_filled({{0, screen.max.y - 10}, {10, screen.max.y}}, 0, ui::rgb(0, 0, 255));
        // Half-covered white over red gives (255, 128, 128) when blending is premultiplied.
        ui.painter().rect_filled({{40, 10}, {50, 20}}, 0, ui::rgba_premultiplied(128, 128, 128, 128));
        ui.painter().text({60, 10}, "A\xe2\x99\xaf", {}, ui::rgb(255, 255, 255));
    }
    void on_open(const EditorContext&) override {}
    void sync_state(const EditorContext&) override {}
};

inline std::array<int, 4> pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A screenshot of the squares on the offscreen device.
inline RgbaImage squares_screenshot(const OffscreenFactory& gpu, std::uint32_t width, std::uint32_t height,
                                    double scale) {
    auto params = std::make_shared<TestParams>(std::vector<ParamInfo>{});
    EditorPlatform platform;
    platform.offscreen_gpu = gpu;
    UiEditor editor(std::make_unique<SquaresApp>(), params, width, height, platform);
    editor.set_scale_factor(scale);
    return editor.screenshot();
}

// The squares at a scale of 1.5 in a 100 x 60 editor: colours, rows top down, premultiplied
// blending and text.
inline void expect_squares_at_one_and_a_half(const RgbaImage& img) {
    ASSERT_EQ(img.width, 150u);
    ASSERT_EQ(img.height, 90u);
    ASSERT_EQ(img.pixels.size(), 150u * 90u * 4u);
    struct Probe {
        const char* name;
        std::uint32_t x, y;
        std::array<int, 4> rgba;
    };
    const Probe probes[] = {
        {"background", 3, 3, {255, 0, 0, 255}},
        {"green square (15..30 pixels)", 22, 22, {0, 255, 0, 255}},
        {"just outside it", 32, 22, {255, 0, 0, 255}},
        {"blue square in the bottom rows", 5, 88, {0, 0, 255, 255}},
        {"blue square's top edge", 5, 74, {255, 0, 0, 255}},
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(img, p.x, p.y), p.rgba) << p.name;
    const std::array<int, 4> blend = pixel(img, 67, 22);
    EXPECT_EQ(blend[0], 255);
    EXPECT_NEAR(blend[1], 128, 2);
    EXPECT_NEAR(blend[2], 128, 2);
    // The text drew something white-ish over the red.
    int lit = 0;
    for (std::uint32_t y = 15; y < 40; ++y)
        for (std::uint32_t x = 90; x < 150; ++x) lit += pixel(img, x, y)[1] > 128;
    EXPECT_GT(lit, 10);
}

}  // namespace nimbo::testing
