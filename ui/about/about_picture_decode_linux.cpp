// The about picture's decoder on Linux: libpng, taking only what a file holds as 8-bit RGBA.
#include "ui/about/about_picture.h"

#include <png.h>

#include <cstdint>

namespace korvel {

namespace {

constexpr std::size_t kMemoryLimit = std::size_t{64} << 20;

std::uint8_t premultiply(std::uint8_t c, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(c) * alpha + 127) / 255);
}

}  // namespace

std::optional<nimbo::ui::ColorImage> decode_rgba_png(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Only what the file holds as 8-bit RGBA is taken; libpng would convert anything else.
    const bool rgba8 = image.format == PNG_FORMAT_RGBA && (image.format & PNG_FORMAT_FLAG_LINEAR) == 0;
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 4;
    if (!rgba8 || image.width == 0 || image.height == 0 || size > kMemoryLimit) {
        png_image_free(&image);
        return std::nullopt;
    }
    nimbo::ui::ColorImage out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(size);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint8_t a = out.rgba[i + 3];
        if (a == 255) continue;
        for (std::size_t k = 0; k < 3; ++k) out.rgba[i + k] = a == 0 ? 0 : premultiply(out.rgba[i + k], a);
    }
    return out;
}

}  // namespace korvel
