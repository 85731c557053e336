// The strip along the lower edge of the editor: the processing load and the voice count, a
// column of dots per sound for its sounding voices, the view's buttons (MIDI learn, the wire
// toggle, undo or redo, loading and saving, preset steps and the preset tree), the UI scale menu
// and the settings button. Editor thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/sound/sound_layout.h"

namespace korvel {

class EditorState;
enum class View : std::uint8_t;

// A button of the row: its text, which is also its look, and its click id.
struct HeaderButton {
    std::string_view text;
    std::string_view id;
    bool operator==(const HeaderButton&) const = default;
};

// The row of a view, left to right; the history button reads "[redo]" only when there is
// nothing to undo and something to redo.
std::vector<HeaderButton> header_buttons(View view, bool has_undo, bool has_redo);

// The measured widths the bar's places follow: logical pixels at 14, each at least 1.
struct HeaderWidths {
    float load = 1;      // the fixed text "CPU 100%"
    float voices = 1;    // the fixed text "·  999"
    float settings = 1;  // "[settings]"
    float scale = 1;     // "scale {}% ▼"
    std::vector<float> buttons;  // in row order
};

struct HeaderLayout {
    float voices_x = 0;
    float dots_x = 0;  // the first column's left; sound i's dots are centred 12 × i + 6 right of it
    Cell settings;
    Cell scale;
    std::vector<Cell> buttons;
};

HeaderLayout header_layout(const HeaderWidths& w, const std::vector<HeaderButton>& buttons);

// One voice's dot in its sound's column: its height on the bar and its alpha (0: not drawn).
struct VoiceDot {
    float y = 0;
    std::uint8_t alpha = 0;
    bool operator==(const VoiceDot&) const = default;
};
// The sounding voices of a sound, oldest (lowest serial) on top, spread over at most 11 pixels
// about the bar's centre line.
std::vector<VoiceDot> voice_dots(const EngineMonitor& monitor, std::size_t sound);

// "CPU {:3.0}%" of the load in percent, clamped to 0..999.
std::string load_text(float load);
// "·  {:3}" of the voice count, at most 999.
std::string voices_text(std::uint32_t voices);

void header_bar(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                nimbo::ui::Vec2 origin, bool& changed);

}  // namespace korvel
