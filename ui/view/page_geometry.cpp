/*
 * Scales only the offset, not view_origin: at scale 2 it adds (120, 206).
 */
#include "ui/view/page_geometry.h"

#include "ui/view/scale.h"

namespace korvel {

nimbo::ui::Vec2 page_origin(nimbo::ui::Vec2 view_origin) { return view_origin + kPageOffset * ui_scale(); }

}  // namespace korvel
