/*
 * Checks the Linux decoder against PNGs that libpng writes in memory, so the expected pixels are
 * known without files on disk. The embedded picture is checked for its size only. The handmade
 * ones cover premultiplying and the refusal of other formats and broken input.
 */
#include "ui/about/about_picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

// A PNG of the pixels in the format, written by libpng.
std::string png_of(std::uint32_t width, std::uint32_t height, std::uint32_t format, const void* pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // With no buffer libpng only reports the size needed; the second call then writes into a
    // string of that size.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr));
    // The second call sets the size to the bytes really written, so the string is cut to it.
    bytes.resize(size);
    return bytes;
}

TEST(AboutPicture, TheEmbeddedDrumDecodesAt42Pixels) {
    const std::optional<nimbo::ui::ColorImage>& picture = about_picture();
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 42u);
    EXPECT_EQ(picture->height, 42u);
    EXPECT_EQ(picture->rgba.size(), 42u * 42u * 4u);
}

TEST(AboutPicture, Only8BitRgbaIsTakenAndItsColoursArePremultiplied) {
    // One colour at full, half and no alpha.
    const std::uint8_t rgba[] = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0};
    const std::optional<nimbo::ui::ColorImage> image = decode_rgba_png(png_of(3, 1, PNG_FORMAT_RGBA, rgba));
    ASSERT_TRUE(image.has_value());
    // At alpha 128, 200 becomes (200 * 128 + 127) / 255 = 100 in whole numbers, and 100 and 50
    // become 50 and 25. Alpha 0 clears the colour.
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{200, 100, 50, 255, 100, 50, 25, 128, 0, 0, 0, 0}));

    const std::uint16_t deep[] = {60000, 30000, 100, 65535};
    const std::uint8_t rgb[] = {1, 2, 3};
    const std::uint8_t grey[] = {9, 200};
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The first three are valid PNGs refused for their format alone. The one cut short keeps the
    // signature and header chunk, 33 bytes, and seven bytes more, so it starts well but has no
    // pixels.
    const Row refused[] = {
        {"16 bits a channel", png_of(1, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, deep)},
        {"no alpha", png_of(1, 1, PNG_FORMAT_RGB, rgb)},
        {"grey with alpha", png_of(1, 1, PNG_FORMAT_GA, grey)},
        {"not a PNG", "GIF89a and so on"},
        {"cut short", png_of(3, 1, PNG_FORMAT_RGBA, rgba).substr(0, 40)},
        {"empty", ""},
    };
    for (const Row& row : refused) EXPECT_FALSE(decode_rgba_png(row.bytes).has_value()) << row.name;
}

}  // namespace
}  // namespace korvel
