// Where a view page's content starts inside the editor.
#pragma once

#include "framework/ui-core/geometry.h"

namespace korvel {

// Logical offset of a page's content from its view's origin, at scale 1.
inline constexpr nimbo::ui::Vec2 kPageOffset{60.0f, 103.0f};

// The view's origin moved by the page offset at the UI scale. Editor thread.
nimbo::ui::Vec2 page_origin(nimbo::ui::Vec2 view_origin);

}  // namespace korvel
