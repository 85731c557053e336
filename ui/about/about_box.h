// The about box that the wordmark opens: the program's name, its version with the build
// identifier, the processor it was built for and the plug-in format it runs as, with "[close]".
// Editor thread.
#pragma once

#include <array>
#include <string>

#include "framework/ui-core/ui.h"

namespace korvel {

// The box's rows from the top, blank ones empty.
std::array<std::string, 7> about_rows();

// True: close (the button, a click outside, Escape). Prefers the side below its anchor.
bool about_box(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, bool just_opened, bool escape);

}  // namespace korvel
