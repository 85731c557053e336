// The picture of the about box: a PNG carried inside the program, decoded once for the process.
#pragma once

#include <optional>
#include <string_view>

#include "framework/ui-core/shapes.h"

namespace korvel {

// The embedded PNG's bytes (generated at build time).
std::string_view about_picture_png(std::size_t index);

// An 8-bit RGBA PNG (colour type 6) of at most 64 MiB of pixels as premultiplied RGBA; none for
// anything else or a broken file. Any thread.
std::optional<nimbo::ui::ColorImage> decode_rgba_png(std::string_view bytes);

// The embedded picture, decoded on first use; none when it cannot be. Any thread.
const std::optional<nimbo::ui::ColorImage>& about_picture();

}  // namespace korvel
