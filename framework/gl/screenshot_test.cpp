/*
 * Renders test squares through the offscreen EGL device and checks the pixels and the image size,
 * skipping where the factory gives no device.
 */
#include <gtest/gtest.h>

#include "framework/editor-bridge/testing_squares.h"
#include "framework/gl/egl_gpu.h"

namespace nimbo {
namespace {

using testing::squares_screenshot;

TEST(EditorScreenshot, RendersOffscreenAtTheEditorsScaleRowsTopDown) {
    if (!gl::egl_offscreen_factory()()) GTEST_SKIP() << "no GPU device on this machine";
    testing::expect_squares_at_one_and_a_half(squares_screenshot(gl::egl_offscreen_factory(), 100, 60, 1.5));
}

TEST(EditorScreenshot, AnOddScaleTruncatesTheSize) {
    if (!gl::egl_offscreen_factory()()) GTEST_SKIP() << "no GPU device on this machine";
    // 333 * 1.25 is 416.25 and 7 * 1.25 is 8.75; the height shows truncation, since rounding would
    // give 9.
    const RgbaImage img = squares_screenshot(gl::egl_offscreen_factory(), 333, 7, 1.25);
    EXPECT_EQ(img.width, 416u);
    EXPECT_EQ(img.height, 8u);
    EXPECT_EQ(img.pixels.size(), 416u * 8u * 4u);
}

}  // namespace
}  // namespace nimbo
