// The editor's UI scale: one process-wide factor (1.0 = 100 %) that the editor frame writes and
// every drawing reads, floored at 0.05 on every read.
#pragma once

namespace korvel {

inline constexpr float kMinUiScale = 0.05f;

// max(scale, 0.05). Editor thread.
float ui_scale();
// Editor thread: the frame, once per frame; tests.
void set_ui_scale(float scale);

}  // namespace korvel
