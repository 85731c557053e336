// The about box that the wordmark opens: the program's name, its version with the build
// identifier, the processor it was built for and the plug-in format it runs as, with "[close]".
// Editor thread.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "framework/ui-core/ui.h"

namespace korvel {

// The box's rows from the top, blank ones empty.
std::array<std::string, 7> about_rows();

// True: close (the button, a click outside, Escape). Prefers the side below its anchor. The
// picture's texture is made once per UI context; without a picture the box shows only its rows.
bool about_box(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, bool just_opened, bool escape);
bool about_box(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, bool just_opened, bool escape,
               const std::optional<nimbo::ui::ColorImage>& picture);

}  // namespace korvel
