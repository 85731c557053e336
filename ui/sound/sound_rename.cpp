/*
 * Runs a rename through a buffer and a slot index kept in the editor state. Opening copies the
 * label into the buffer, the field edits that buffer frame by frame, and committing writes it to
 * the sound and closes the rename. The sound's own name stays unchanged until the commit.
 */
#include "ui/sound/sound_rename.h"

#include <string>

#include "framework/ui-core/text_edit.h"
#include "ui/editor_state.h"
#include "ui/sound/value_box.h"
#include "ui/view/colors.h"
#include "ui/widgets/widgets.h"

namespace korvel {

void begin_sound_rename(EditorState& state, std::span<const Sound> sounds, std::size_t slot) {
    if (slot >= sounds.size()) return;
    state.sound_rename_open = true;
    state.sound_rename_just_opened = true;
    state.sound_rename_index = slot;
    state.sound_rename_text = std::string(sounds[slot].name.label());
}

void commit_sound_rename(EditorState& state, std::span<Sound> sounds, bool& changed) {
    // Several places may commit in the same frame, such as a tab click and the field losing focus;
    // after the first, the others return here without setting `changed`.
    if (!state.sound_rename_open) return;
    const std::size_t i = state.sound_rename_index;
    if (i < sounds.size())
        sounds[i].name = ShortName::sound_or_default(state.sound_rename_text, static_cast<int>(i));
    state.sound_rename_open = false;
    state.sound_rename_just_opened = false;
    changed = true;
}

void sound_name_field(nimbo::ui::Ui& ui, EditorState& state, std::span<Sound> sounds, std::size_t slot,
                      const nimbo::ui::Rect& r, bool& changed) {
    if (slot >= sounds.size()) return;
    const nimbo::ui::Id id = widget_id("sound-rename", slot);
    // Runs once per rename. Focus is requested before the check at the end of the function, which
    // commits as soon as the field is without it.
    if (state.sound_rename_just_opened) {
        ui.request_focus(id);
        ui.insert_data(id, nimbo::ui::TextCursor{state.sound_rename_text.size(), 0});
        state.sound_rename_just_opened = false;
    }
    // Typing stops at ten characters: the filter keeps what a name can hold.
    const auto keep = [](std::string_view text) { return std::string(ShortName::from_text(text).as_str()); };
    const nimbo::ui::TextEditResponse edit = nimbo::ui::text_edit_singleline(
        ui, id, r, state.sound_rename_text, text_font(kValueTextSize), sound_color(sounds[slot]), keep);
    if (edit.lost_focus || !ui.has_focus(id)) {
        ui.surrender_focus(id);
        commit_sound_rename(state, sounds, changed);
    }
}

}  // namespace korvel
