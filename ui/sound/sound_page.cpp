#include "ui/sound/sound_page.h"

#include <algorithm>

#include "ui/editor_state.h"
#include "ui/macros/macro_learn.h"
#include "ui/sound/env_sections.h"
#include "ui/sound/mix_sections.h"
#include "ui/sound/mod_matrix.h"
#include "ui/sound/osc_sections.h"
#include "ui/wires/wires_overlay.h"

namespace korvel {

void sound_page(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
                nimbo::ui::Vec2 origin, bool& changed) {
    const std::size_t snd = std::min<std::size_t>(state.selected_sound, kit.sounds.size() - 1);
    // The wires' bars read the global macros as they stand before the sections move them.
    GlobalMacroValues global_macros{};
    for (std::size_t i = 0; i < global_macros.size(); ++i) global_macros[i] = kit.macros[i].value;
    // A controller learned in this frame is bound before anything shows its binding.
    learn_cc(state, kit, monitor, changed);
    const SoundPageCtx c{ui, state, kit, host, snd, origin, changed};
    osc_setup_section(c);
    cross_mod_section(c);
    mixer_section(c);
    lfo_section(c, monitor);
    filter_section(c);
    envelope_section(c);
    macro_values_section(c);
    amp_section(c);
    ricochet_misc_section(c, monitor);
    mod_matrix_section(c);
    wires_overlay(ui, state, kit.sounds[snd], snd, global_macros, host, monitor, origin, changed);
    // Last, so the learn targets lie over every section.
    macro_learn_targets(ui, state, kit, monitor, origin, snd, changed);
}

}  // namespace korvel
