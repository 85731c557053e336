#include "ui/sound/sound_page.h"

#include <algorithm>

#include "ui/sound/mix_sections.h"
#include "ui/editor_state.h"
#include "ui/sound/osc_sections.h"

namespace korvel {

void sound_page(nimbo::ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, const EngineMonitor& monitor,
                nimbo::ui::Vec2 origin, bool& changed) {
    const std::size_t snd = std::min<std::size_t>(state.selected_sound, kit.sounds.size() - 1);
    const SoundPageCtx c{ui, state, kit, host, snd, origin, changed};
    osc_setup_section(c);
    cross_mod_section(c);
    mixer_section(c);
    lfo_section(c, monitor);
    filter_section(c);
}

}  // namespace korvel
