// The row along the top of the editor: the wordmark that opens the about box, one tab per sound
// (a double click renames the sound), the mixer's tab, and the clock: the tempo with its "BPM"
// label and the switch between the kit's own tempo and the host's or the MIDI clock. Editor
// thread.
#pragma once

#include <array>
#include <cstddef>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/sound/sound_layout.h"

namespace korvel {

class EditorState;

// The measured widths the bar's places follow: logical pixels at 20, each at least 1.
struct TabBarWidths {
    float wordmark = 1;                 // "korVel", bold
    std::array<float, kSoundCount> labels{};  // the tabs' labels as shown
    float mixer = 1;                    // "Mix & perform"
    float clock_switch = 1;             // "[sync]" or "[midi]"
    float tempo_box = 1;                // "- 300 +"
    float bpm = 1;                      // "BPM"
};

struct TabBarLayout {
    Cell wordmark;
    Cell wordmark_hit;
    std::array<Cell, kSoundCount> tabs{};
    std::array<float, kSoundCount> label_x{};  // where each label starts
    std::array<float, kSoundCount> label_w{};  // each label's area: its width, at least 12
    Cell mixer;
    float mixer_x = 0;
    float bpm_x = 0;
    Cell tempo_box;
    Cell clock_switch;
};

// Where everything lies, from the widths alone.
TabBarLayout tab_bar_layout(const TabBarWidths& w);

// The tempo the clock shows: the kit's own while it overrides, the engine's while the MIDI clock
// is locked, else the host's (0 when it has none).
std::int32_t shown_tempo(const Patch& kit, const UiHost& host, const EngineMonitor& monitor);

// The strength of a tab's hit flash `now_ms - hit_ms` after the hit (unsigned, so a hit stamped
// after now is long past): 1 up to 50 ms, then a cubic fall to nothing at 75 ms; 0 without a hit.
float hit_flash(std::uint32_t hit_ms, std::uint32_t now_ms);

void tab_bar(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
             nimbo::ui::Vec2 origin, bool& changed);

}  // namespace korvel
