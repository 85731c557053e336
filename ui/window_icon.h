// The standalone program's window icon, a drum seen from above, built into the program as PNG
// images of 16, 32 and 48 pixels (drawn by assets/icon/make_icons.py).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// The pixel sizes of the icon's images, in the order window_icon_image gives them.
inline constexpr std::array<int, 3> kWindowIconSizes{16, 32, 48};

// The PNG bytes of image `index` (0..2, smallest first); the empty text for any other index.
// The bytes are constant data, so any thread may call this.
std::string_view window_icon_image(std::size_t index);

// Every image of the icon, smallest first, for the window to pick from. Any thread.
std::vector<std::string> window_icon_images();

}  // namespace korvel
