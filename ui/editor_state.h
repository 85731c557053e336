// The instrument editor's state between frames: UI scale, the kit's place in the library, the
// edit history's generation and the keys the editor consumes, with the frame that draws from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/key.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// What one editor frame draws and does; true when it changed the kit in a way that is not a host
// parameter (those go through the UiHost instead).
using EditorFrame = std::function<bool(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host,
                                       EngineMonitor& monitor)>;

// Every operation runs on the editor's window thread.
class EditorState {
public:
    static constexpr std::uint16_t kDefaultScalePercent = 90;

    // The UI scale asked for (the start-up scale, then the user's choices) and the one in force.
    std::uint16_t scale_percent_requested = kDefaultScalePercent;
    std::uint16_t scale_percent_applied = kDefaultScalePercent;
    // The position in the kit library of the kit on show, when it came from there.
    std::optional<std::size_t> current_kit;
    // Raised whenever the history is dropped, so whatever was recorded against the old kit is
    // known to be stale.
    std::uint64_t history_generation = 0;
    // The keys this frame consumes instead of leaving them to the host window; the frame fills it.
    std::vector<nimbo::ui::Key> consumed_keys;
    // Draws the frame's content; an empty one draws nothing and changes nothing.
    EditorFrame draw;

    // Draws one frame on the editor's kit copy; true when the kit changed outside the host
    // parameters and must be stored.
    bool frame(nimbo::ui::Ui& ui, Patch& kit, UiHost& host, EngineMonitor& monitor);
    // Forgets the undo history of the kit that was on show: a kit from elsewhere replaced it.
    void reset_history();
    std::vector<nimbo::ui::Key> claimed_keys() const { return consumed_keys; }
};

}  // namespace korvel
