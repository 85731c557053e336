/*
 * Keeps the decoded picture in a function-local static, so a failed decode is also kept and not
 * retried.
 */
#include "ui/about/about_picture.h"

namespace korvel {

const std::optional<nimbo::ui::ColorImage>& about_picture() {
    static const std::optional<nimbo::ui::ColorImage> picture = decode_rgba_png(about_picture_png(0));
    return picture;
}

}  // namespace korvel
