/*
 * Copies the built-in icon images into owned strings, in the order of kWindowIconSizes.
 */
#include "ui/window_icon.h"

namespace korvel {

std::vector<std::string> window_icon_images() {
    std::vector<std::string> images;
    for (std::size_t i = 0; i < kWindowIconSizes.size(); ++i) images.emplace_back(window_icon_image(i));
    return images;
}

}  // namespace korvel
