// The mixer page: one row per sound with its name and rename button, level and pan, peak meter,
// mute switch and the three notes that play it (the note, the ricochet 12 above and the
// reversed hit 24 above), the master row with its meter and soft clip, and the macro panel
// below. Editor thread.
#pragma once

#include <cstdint>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"

namespace korvel {

class EditorState;

// Logical x of each column from the page origin, and the widths that depend on measured texts.
struct MixerColumns {
    float name = 0.0f;      // wn: ten digits at 20
    float rename = 0.0f;    // wr: "[rename]" at 15
    float level = 0.0f;     // L1
    float pan = 0.0f;       // L2
    float peak = 0.0f;      // L3
    float peak_width = 0.0f;
    float bars = 0.0f;      // one meter's bars: four digits at 20
    float db = 0.0f;        // "-60.0db" at 15
    float mute = 0.0f;      // L4
    float note = 0.0f;      // L5
    float ricochet = 0.0f;  // L6
    float ricochet_width = 0.0f;
    float reversed = 0.0f;  // L7
    float reversed_width = 0.0f;
};
MixerColumns mixer_columns(nimbo::ui::Ui& ui);

// A note box: the note's name inside the stepper marks, min..127, typed names or numbers.
std::uint8_t note_field(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r,
                        std::uint8_t note, std::int32_t min, std::int32_t default_value, nimbo::ui::Color color,
                        bool& changed);
// A note box showing note + offset; editing it moves the note. Past 127 it shows "- --- +" and
// leaves the note alone.
std::uint8_t note_offset_field(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r,
                               std::uint8_t note, std::int32_t offset, std::int32_t default_value,
                               nimbo::ui::Color color, bool& changed);

void mixer_page(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                nimbo::ui::Vec2 view_origin, bool& changed);

}  // namespace korvel
