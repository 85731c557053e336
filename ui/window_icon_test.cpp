/*
 * Checks the built-in icon images with a small PNG reader of its own. read_png walks the chunks
 * with big_endian and crc32 and gives back the header only when the whole image holds together;
 * one test then compares the header with the expected sizes, and another feeds the reader damaged
 * copies. The pixel data is not decompressed, so the tests say nothing about what the picture
 * shows.
 */
#include "ui/window_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {
namespace {

// Reads four bytes without a bounds check, so the caller must know they exist. The unsigned cast
// keeps bytes of 0x80 and above from being sign-extended over the rest.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
};

// The header of a PNG whose chunks are whole, with matching checksums, from IHDR first through
// image data to IEND last; none for anything else.
std::optional<PngHeader> read_png(std::string_view png) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (!png.starts_with(kSignature)) return std::nullopt;
    std::optional<PngHeader> header;
    bool has_data = false;
    // A chunk has 12 bytes around its data: length, kind and checksum, four each.
    for (std::size_t at = kSignature.size(); at + 12 <= png.size();) {
        const std::uint32_t length = big_endian(png, at);
        // Compared by subtraction, which cannot wrap because the loop condition guarantees those
        // 12 bytes.
        if (length > png.size() - at - 12) return std::nullopt;
        const std::string_view kind = png.substr(at + 4, 4);
        const std::string_view data = png.substr(at + 8, length);
        // The checksum covers the kind and the data, but not the length field.
        if (crc32(png.substr(at + 4, 4 + length)) != big_endian(png, at + 8 + length)) return std::nullopt;
        at += 12 + length;
        if (!header && kind != "IHDR") return std::nullopt;
        if (kind == "IHDR") {
            // A second IHDR is refused, and the exact length makes the reads up to data[12] valid.
            if (header || length != 13) return std::nullopt;
            header = PngHeader{big_endian(data, 0), big_endian(data, 4), static_cast<unsigned char>(data[8]),
                               static_cast<unsigned char>(data[9]), static_cast<unsigned char>(data[12])};
        }
        if (kind == "IDAT") has_data = true;
        // IEND has to finish exactly at the last byte, which is what refuses trailing bytes.
        if (kind == "IEND") return has_data && at == png.size() ? header : std::nullopt;
    }
    // Reached when the bytes run out before an IEND, as in the copy cut short by five.
    return std::nullopt;
}

TEST(WindowIcon, ImagesAreSquareRgbaPngsOfEachSize) {
    const auto images = window_icon_images();
    ASSERT_EQ(images.size(), kWindowIconSizes.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto size = static_cast<std::uint32_t>(kWindowIconSizes[i]);
        EXPECT_EQ(images[i], window_icon_image(i));
        const auto header = read_png(images[i]);
        ASSERT_TRUE(header) << size << " px: not a whole PNG";
        EXPECT_EQ(header->width, size);
        EXPECT_EQ(header->height, size);
        EXPECT_EQ(header->bit_depth, 8) << size << " px";
        EXPECT_EQ(header->colour_type, 6) << size << " px: not RGB with alpha";
        EXPECT_EQ(header->interlace, 0) << size << " px";
    }
    EXPECT_TRUE(window_icon_image(images.size()).empty());
}

// The checker itself must refuse what is not a whole PNG, or the test above proves nothing.
TEST(WindowIcon, ThePngCheckRefusesDamagedImages) {
    const std::string good(window_icon_image(0));
    ASSERT_TRUE(read_png(good));
    std::string flipped = good;
    // The signature, length and kind take 16 bytes and the width four more, so byte 20 is the
    // first of the height.
    flipped[20] = static_cast<char>(flipped[20] ^ 1);  // inside IHDR: its checksum no longer matches
    const struct {
        const char* name;
        std::string png;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 5)},
        {"no signature", good.substr(8)},
        {"damaged header", flipped},
        {"trailing bytes", good + "x"},
    };
    for (const auto& c : cases) EXPECT_FALSE(read_png(c.png)) << c.name;
}

}  // namespace
}  // namespace korvel
