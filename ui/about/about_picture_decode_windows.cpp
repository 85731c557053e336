// The about picture's decoder on Windows: the program has no PNG decoder there yet, so the
// about box shows without its picture.
#include "ui/about/about_picture.h"

namespace korvel {

std::optional<nimbo::ui::ColorImage> decode_rgba_png(std::string_view) { return std::nullopt; }

}  // namespace korvel
