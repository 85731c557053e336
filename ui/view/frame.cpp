// The editor frame: one pass over the editor's views, popups, dialogs, keys, worker results,
// file drops, undo bookkeeping and the host's parameters, always in the same order.
#include "ui/view/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/numeric.h"
#include "plugin/kits/builtin_kits.h"
#include "plugin/kits/kit_library.h"
#include "plugin/kits/kit_store.h"
#include "plugin/kits/kit_tree.h"
#include "plugin/lib.h"
#include "ui/about/about_box.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dropdown.h"
#include "ui/dialogs/tree_popup.h"
#include "ui/editor_state.h"
#include "ui/folders/file_workers.h"
#include "ui/folders/preset_folders.h"
#include "ui/folders/preset_tree.h"
#include "ui/kits/bank_number_editor.h"
#include "ui/kits/kit_row_labels.h"
#include "ui/macros/learn_binding.h"
#include "ui/sound/missing_sample_rows.h"
#include "ui/view/colors.h"
#include "ui/view/editor_fonts.h"
#include "ui/view/editor_keys.h"
#include "ui/view/popup_menus.h"
#include "ui/view/push_params.h"
#include "ui/view/scale.h"
#include "ui/view/settings_view.h"
#include "ui/view/ui_context.h"
#include "ui/view/worker_results.h"
#include "ui/widgets/value_entry.h"
#include "ui/wires/wire_amount.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr ui::Color kShade = argb(0x33000000);
// The window size at scale 1; the scale is the real size divided by this, and a resize request
// multiplies it again.
constexpr float kBaseWidth = 1577.0f;
constexpr float kBaseHeight = 1039.0f;
constexpr float kTreeRowHeight = 18.2f;
constexpr std::size_t kTreeVisibleRows = 18;

void run(const PageDraw& page, ui::Ui& ui, EditorState& state, Patch& kit, UiHost& host, EngineMonitor& monitor,
         ui::Vec2 origin, bool& kit_changed) {
    if (page) page(ui, state, kit, host, monitor, origin, kit_changed);
}

// Decides whether the frame is shaded. The bank-number popup needs no entry of its own: it belongs
// to the kit tree, which is itself a popup.
bool any_overlay(const EditorState& state) {
    return state.popup || state.about_open || state.menu_target || state.scale_warning_open ||
           state.unsupported_rect || state.held_sample || !state.missing_wavs.empty() || state.wire_card_open();
}

void shade(ui::Ui& ui) { ui.painter().rect_filled(ui.screen_rect(), 0.0f, kShade); }

// The UI scale from the window's size, and the window asked for the size of a new scale choice.
void apply_scale(ui::Ui& ui, EditorState& state, UiHost& host) {
    const ui::Rect r = ui.screen_rect();
    const float w = r.width(), h = r.height();
    // A window of 8 pixels or less in either direction has no useful size yet, so the scale comes
    // from the chosen percentage instead.
    if (w > 8.0f && h > 8.0f) {
        const float wr = w / kBaseWidth, hr = h / kBaseHeight;
        // The smaller ratio wins so the whole editor fits: at 1577 by 520 the width gives 1 and
        // the height about 0.5, and 0.5 is used.
        set_ui_scale(std::max(std::isnan(hr) ? wr : std::min(wr, hr), kMinUiScale));
    } else {
        set_ui_scale(static_cast<float>(state.scale_percent_requested) / 100.0f);
    }
    // One request for each new choice. The scale itself still follows the window's real size,
    // whatever size the host grants.
    if (state.scale_percent_requested == state.scale_percent_applied) return;
    const double p = state.scale_percent_requested / 100.0;
    const auto side = [p](double base) {
        // Rounded to whole pixels: at 150 percent 1577 becomes 2365.5 and is sent as 2366. The
        // clamp keeps the cast within 32 bits.
        return static_cast<std::uint32_t>(std::clamp(std::round(p * base), 0.0, 4294967295.0));
    };
    host.request_resize(side(kBaseWidth), side(kBaseHeight));
    state.scale_percent_applied = state.scale_percent_requested;
}

// Keeps a tree's revealed row, its scroll request and its reveal flags in step with the popup.
void tree_upkeep(ui::Ui& ui, EditorState& state, bool shown, std::optional<std::size_t>& row, bool& scroll_pending,
                 bool& reveal, std::size_t (*row_count)()) {
    // Resets on every frame the tree is hidden, so a reveal that was asked for does not carry over
    // to a later opening.
    if (!shown) {
        row.reset();
        scroll_pending = false;
        reveal = false;
        return;
    }
    if (scroll_pending) {
        if (row) {
            const std::size_t r = *row;
            // Counted here and not by the caller, because counting can mean rebuilding the tree
            // and is needed for a pending scroll alone.
            const std::size_t n = row_count();
            const Trail trail{r};
            set_preset_trail(ui, trail);
            if (n > 0) {
                const float hr = ui_scale() * kTreeRowHeight;
                const std::size_t visible = std::min(n, kTreeVisibleRows);
                const float limit = std::max(hr * static_cast<float>(n) - hr * static_cast<float>(visible), 0.0f);
                // Aims one row past the revealed one so its neighbour shows as well, without
                // passing the end. With 40 rows and row 25, last is 26 and the 18 visible rows
                // start at row 9; at scale 1 that is a scroll of 163.8 out of at most 400.4.
                const std::size_t last = std::min(std::min(r, n - 1) + 1, n - 1);
                const float target = hr * static_cast<float>(last > visible - 1 ? last - (visible - 1) : 0);
                set_tree_scroll(ui, target, limit, trail);
            }
        }
        scroll_pending = false;
        // Stays set until the popups have been drawn in this frame, where it moves the tree to its
        // saved anchor and keeps it open.
        reveal = true;
    } else if (state.popup_just_opened) {
        // Opened without a reveal: the tree starts with no branch open.
        set_preset_trail(ui, {});
        row.reset();
        reveal = false;
    } else if (row) {
        const std::optional<Trail> trail = preset_trail(ui);
        // The row is forgotten once the open branch no longer starts at it, so the highlight does
        // not outlast the user's move elsewhere.
        if (!trail || trail->empty() || (*trail)[0] != *row) row.reset();
    }
}

// Rebuilds the tree before counting, so a folder that was just added is included in the scroll
// range.
std::size_t kit_tree_rows() { return kit_row_labels(kit_tree(true), std::nullopt).size(); }

constexpr std::size_t kDropdownRows = 12;

// The accent of the popups and of the questions' first buttons: the shown sound's colour.
ui::Color accent(const EditorState& state, const Patch& kit) { return sound_color(kit, state.popup_sound()); }

// A macro's controller list and a glide list take the colour of their sound, or the text grey
// for the kit's; every other popup the accent.
ui::Color popup_accent(const EditorState& state, const Patch& kit, const PopupId& popup) {
    if (const auto* cc = std::get_if<PopupId::MacroCc>(&popup.kind)) {
        return cc->macro.owner == MacroRef::Owner::Sound ? sound_color(kit, cc->macro.sound) : kTextColor;
    }
    if (const auto* glide = std::get_if<PopupId::Glide>(&popup.kind))
        return glide->sound ? sound_color(kit, *glide->sound) : kTextColor;
    return accent(state, kit);
}

float popup_text_size(const PopupId& popup) {
    if (popup.is_tree()) return 14.0f;
    return popup.is<PopupId::MacroCc>() || popup.is<PopupId::Glide>() ? 15.0f : 20.0f;
}

// A learned controller already bound elsewhere: take it from the others, bind it as well, or
// forget the learn together with the controllers the engine still holds for it.
void learn_question(ui::Ui& ui, EditorState& state, Patch& kit, EngineMonitor& monitor,
                    const MenuTarget::LearnReassign& question, bool just_opened, bool escape, bool& kit_changed) {
    // Nothing is written until a button is chosen; until then the learn target and the menu stay
    // open.
    const std::string message = "CC " + std::to_string(question.cc) + " is already mapped.";
    const std::optional<std::size_t> choice = confirm_learn_modal(
        ui, state.menu_anchor, message, {"[reassign]", "[keep both]", "[cancel]"}, kTextColor, just_opened, escape);
    if (!choice) return;
    if (*choice == 0) {
        assign_learned_cc(kit, question.target, question.cc);
    } else if (*choice == 1 && question.cc > 0) {
        // The slot can be null when the target has none, and controller 0 is not stored by this
        // choice.
        if (std::optional<std::uint8_t>* slot = learn_cc_slot(kit, question.target)) *slot = question.cc;
    } else if (*choice == 2) {
        monitor.clear_learned_ccs();
    }
    // Reassign and keep both mark the kit as changed; cancel leaves it alone.
    if (*choice < 2) kit_changed = true;
    state.learn_target.reset();
    state.close_menu();
}

void menu_questions(ui::Ui& ui, EditorState& state, Patch& kit, EngineMonitor& monitor, bool escape,
                    bool& kit_changed) {
    if (!state.menu_target) return;
    // Read and cleared at once, so the flag holds for the first frame of the question alone. Every
    // kind of question uses it, the learn one included.
    const bool just_opened = std::exchange(state.menu_just_opened, false);
    const ui::Rect anchor = state.menu_anchor;
    const ui::Color first_color = accent(state, kit);
    MenuTarget& target = *state.menu_target;
    // Once the load has been confirmed the same menu target shows a panel without buttons, so the
    // question cannot be answered twice.
    if (auto* longwav = std::get_if<MenuTarget::LongWav>(&target.kind); longwav && state.wav_load_pending) {
        wav_loading_modal(ui, anchor, "Loading the sample");
        return;
    }
    std::string question, first;
    if (target.is<MenuTarget::LoadSoundFile>()) {
        question = "Loading a sound from file will override current settings!";
        first = "[load]";
    } else if (auto* lw = std::get_if<MenuTarget::LongWav>(&target.kind)) {
        char seconds[32];
        // One decimal is kept, so 6.04 seconds reads as 6.0.
        std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(lw->seconds));
        question = "The selected file is " + std::string(seconds) + " seconds long, do you really want to load it?";
        first = "[load]";
    } else if (auto* pf = std::get_if<MenuTarget::RemovePresetFolder>(&target.kind)) {
        question = "Remove '" + pf->name + "' from presets menu?";
        first = "[remove]";
    } else if (auto* kf = std::get_if<MenuTarget::RemoveKitFolder>(&target.kind)) {
        question = "Remove '" + kf->name + "' from presets menu?";
        first = "[remove]";
    } else {
        // The kinds above have been ruled out, and std::get throws if a new kind is added without
        // a branch of its own.
        learn_question(ui, state, kit, monitor, std::get<MenuTarget::LearnReassign>(target.kind), just_opened, escape,
                       kit_changed);
        return;
    }
    const ConfirmChoice choice = confirm_modal(ui, anchor, question, first, "[cancel]", first_color, just_opened, escape);
    if (choice == ConfirmChoice::Nothing) return;
    // Any answer but the first button closes the question without acting.
    if (choice != ConfirmChoice::First) {
        state.close_menu();
        return;
    }
    // A copy, because the action can change the menu target while the fields of the chosen one are
    // still being read.
    const MenuTarget chosen = target;
    if (auto* load = std::get_if<MenuTarget::LoadSoundFile>(&chosen.kind)) {
        if (load->sound < kSoundCount) spawn_load_sound(state.worker_inbox, load->sound);
    } else if (chosen.is<MenuTarget::LongWav>()) {
        confirm_long_wav(state, kit, kit_changed);
        if (state.wav_load_pending) return;  // the question shows the loading panel until the result comes
    } else if (auto* pf = std::get_if<MenuTarget::RemovePresetFolder>(&chosen.kind)) {
        PresetFolderStore::remove_folder(pf->index);
    } else if (auto* kf = std::get_if<MenuTarget::RemoveKitFolder>(&chosen.kind)) {
        Store::remove_folder(kf->index);
    }
    state.close_menu();
}

void held_sample_dialog(ui::Ui& ui, EditorState& state, Patch& kit, bool escape, bool& kit_changed) {
    if (!state.held_sample) return;
    // Refers into the state, so it must not be used once held_sample has been reset in the cancel
    // branch.
    const HeldSample& held = *state.held_sample;
    const std::string message = unsaved_sample_message(held.sample ? held.sample->name : std::string());
    const bool just_opened = std::exchange(state.store_dialog_just_opened, false);
    const StoreChoice choice = store_wav_modal(ui, message, sound_color(kit, held.sound), just_opened, escape);
    if (choice == StoreChoice::Save) {
        // The sample stays held after this call, so the dialog is still there if the save does not
        // go through; the generation travels along with the request.
        spawn_save_wav(state.worker_inbox, held.sample, held.sound, held.osc, state.held_generation);
    } else if (choice == StoreChoice::Cancel) {
        // Moved out before the reset, since the sound and oscillator indexes are needed
        // afterwards.
        const HeldSample gone = std::move(*state.held_sample);
        state.held_sample.reset();
        // A sample that did not come from the kit has no reference to remove, and the indexes are
        // checked before they reach the arrays.
        if (gone.from_kit && gone.sound < kSoundCount && gone.osc < static_cast<std::size_t>(kOscCount)) {
            SampleRef& ref = kit.sounds[gone.sound].osc[gone.osc].sample;
            if (ref) {
                ref.reset();
                // The shared kit must lose the sample too, or it keeps playing and comes back
                // with the next reload, dialog and all.
                kit_changed = true;
            }
        }
        // Held samples are handled one at a time; this brings up the next one, if there is one.
        state.next_held_sample();
    }
}

void missing_dialog(ui::Ui& ui, EditorState& state, const Patch& kit) {
    const bool just_shown = std::exchange(state.missing_dialog_just_opened, false);
    const std::optional<WavListChoice> choice =
        missing_wav_modal(ui, missing_sample_rows(state.missing_wavs, kit), just_shown);
    // The row comes from the drawn list and is checked against the current one before it is used
    // as an index.
    if (!choice || choice->row >= state.missing_wavs.size()) return;
    // Copied because the erase below would leave a reference pointing at the following entry.
    const MissingWav entry = state.missing_wavs[choice->row];
    if (choice->kind == WavListChoice::Kind::Locate) {
        // The entry stays in the list while the worker runs, so it can be chosen again if no file
        // is picked.
        spawn_locate_wav(state.worker_inbox, entry.sound, entry.osc, entry.name, entry.path);
        return;
    }
    // Skipping moves the entry to a second list, so the file is remembered as skipped and not
    // simply lost.
    state.missing_wavs.erase(state.missing_wavs.begin() + static_cast<std::ptrdiff_t>(choice->row));
    state.skipped_wavs.push_back({entry.sound, entry.osc, entry.path});
}

// The kit tree's bank-number popup and its question when another folder holds the number.
void bank_number(ui::Ui& ui, EditorState& state) {
    // Works as two states: Editing shows the number field, and a number owned by another folder
    // leads to Reassign, which either assigns it or returns to Editing. A free number is assigned
    // at once.
    BankEditor& editor = state.bank_editor;
    if (editor.state == BankEditor::State::Editing) {
        const BankNumberResult result = bank_number_editor(ui, editor.anchor, Store::folder_bank(editor.folder),
                                                           editor.just_opened, key_pressed(ui, ui::Key::Escape));
        if (result.kind == BankNumberResult::Kind::Cancel) {
            editor.close();
        } else if (result.kind == BankNumberResult::Kind::Commit) {
            // Nothing is stored while the number has another owner; the owner's name and the
            // number are kept for the question, which is drawn from the next frame on.
            if (std::optional<std::string> owner = Store::bank_owner(editor.folder, result.bank)) {
                editor.state = BankEditor::State::Reassign;
                editor.reassign_owner = std::move(*owner);
                editor.reassign_bank = result.bank;
                editor.just_opened = true;
            } else {
                Store::assign_bank(editor.folder, result.bank);
                editor.close();
            }
        } else {
            // Cleared after a frame without an answer, so the next draw is not treated as an
            // opening; the changes of state set it again.
            editor.just_opened = false;
        }
    } else if (editor.state == BankEditor::State::Reassign) {
        const ConfirmChoice choice =
            confirm_modal(ui, editor.anchor, reassign_text(editor.reassign_bank, editor.reassign_owner), "[reassign]",
                          "[cancel]", kTextColor, editor.just_opened, key_pressed(ui, ui::Key::Escape));
        if (choice == ConfirmChoice::First) {
            Store::assign_bank(editor.folder, editor.reassign_bank);
            editor.close();
        } else if (choice == ConfirmChoice::Nothing) {
            editor.just_opened = false;
        } else {
            // Back to the number field, which starts again from the folder's bank.
            editor.state = BankEditor::State::Editing;
            editor.just_opened = true;
        }
    }
}

// The rows of the open tree: rescanned on the frame it opens, the cached tree after that.
std::vector<TreeRow> tree_rows(const EditorState& state, const PopupId& popup, bool rebuild) {
    if (popup.is<PopupId::PresetTree>()) return preset_tree_rows(rebuild, state.preset_tree_row);
    return kit_row_labels(kit_tree(rebuild), state.kit_tree_row);
}

std::size_t tree_visible_rows(const std::vector<TreeRow>& rows) {
    // A tree of 3 rows still gets the height of 10, and one of 25 rows is cut to 18 and scrolls.
    return std::clamp<std::size_t>(rows.size(), 10, kTreeVisibleRows);
}

void preset_tree_choice(EditorState& state, Patch& kit, UiHost& host, const TreePath& path, bool& kit_changed) {
    const PresetAction action = preset_tree_action(path);
    if (std::holds_alternative<PresetAction::AddFolder>(action.which)) {
        // Saved before the popup closes, so that a reveal of the tree can place it where it was.
        state.preset_tree_anchor = state.popup_anchor;
        state.close_popup();
        spawn_add_preset_folder(state.worker_inbox);
        return;
    }
    if (const auto* remove = std::get_if<PresetAction::RemoveFolder>(&action.which)) {
        // The popup is left open here; the question is placed at menu_anchor, which the frame has
        // just set to the chosen row.
        state.toggle_menu({MenuTarget::RemovePresetFolder{remove->name, remove->index}}, state.menu_anchor);
        return;
    }
    const std::size_t slot = state.popup_sound();
    // The index and the counters change after a successful load only; a failed one leaves the
    // sound as it was, though the popup still closes.
    if (slot < kSoundCount && load_preset_into_slot(kit, path, host, slot, kit_changed)) {
        state.sound_preset_index[slot] = preset_index_at(path);
        state.reset_wav_lists();
        ++state.kit_generation;
    }
    state.close_popup();
}

// Loading a kit and adding a folder close the tree, while removing a folder and assigning a bank
// leave it open underneath their own question or field.
void kit_tree_choice(EditorState& state, Patch& kit, UiHost& host, const TreePath& path, const Rect& row,
                     bool& kit_changed) {
    const KitAction action = kit_tree_action(path);
    switch (action.kind) {
        case KitAction::Kind::Basics:
        case KitAction::Kind::Demo:
        case KitAction::Kind::File: {
            const std::shared_ptr<const KitLibrary> library = KitLibrary::try_shared();
            const std::optional<std::size_t> index = kit_index_at(path);
            // The library may not be available and the index may no longer fit it; then nothing is
            // loaded and the popup just closes.
            if (library && index && *index < library->kits.size()) {
                // A copy of the entry, so the loading below does not depend on the library's list.
                const KitEntry entry = library->kits[*index];
                load_kit(kit, entry);
                // The whole kit has changed, so the host gets all parameters now. Its MIDI channel
                // follows unless the entry carries sounds only.
                push_all_params(host, kit);
                if (!entry.sounds_only) host.set_midi_channel(kit.midi_channel);
                kit_changed = true;
                state.library_kit_index = index;
                state.reset_wav_lists();
                ++state.kit_generation;
            }
            state.bank_editor.close();
            state.close_popup();
            return;
        }
        case KitAction::Kind::AddFolder:
            state.kit_tree_anchor = state.popup_anchor;
            state.bank_editor.close();
            state.close_popup();
            spawn_add_kit_folder(state.worker_inbox);
            return;
        case KitAction::Kind::RemoveFolder:
            state.toggle_menu({MenuTarget::RemoveKitFolder{action.name, action.index}}, state.menu_anchor);
            return;
        case KitAction::Kind::AssignBank:
            // Closed first to drop what an earlier edit left, then filled in for this folder; the
            // field appears later in the same frame.
            state.bank_editor.close();
            state.bank_editor.state = BankEditor::State::Editing;
            state.bank_editor.folder = action.index;
            state.bank_editor.anchor = row;
            state.bank_editor.just_opened = true;
            return;
        case KitAction::Kind::None: return;
    }
}

// The values must be in ParamIdIter's order, the order in which the frame read them, because they
// are paired by position.
void push_changed_params(UiHost& host, const Patch& kit, const std::vector<double>& host_values) {
    ParamIdIter ids;
    for (double before : host_values) {
        const ParamId id = ids.next();
        if (id.is_end()) return;
        const double v = read_param(kit, id);
        // A difference up to the threshold for the parameter's kind is not sent, so small
        // conversion differences do not travel back to the host on each frame.
        if (std::abs(v - before) > write_threshold(id.kind())) host.set_param(id, v);
    }
}

}  // namespace

void install_ui_fonts(ui::Ui& ui) {
    // Built from the definitions the context already has, so the editor's fonts are worked into
    // those.
    ui.set_fonts(editor_font_definitions(ui.fonts().definitions()));
    ui::Visuals visuals;  // the library's dark visuals
    const ui::Color background = argb(kEditorBackground);
    visuals.window_fill = background;
    visuals.panel_fill = background;
    visuals.extreme_bg_color = background;
    visuals.override_text_color = kTextColor;
    ui.set_visuals(std::move(visuals));
}

// Picks a single receiver, so one Escape closes one thing. The order of the tests is the priority:
// with a held sample above a menu question, the sample's dialog gets the key and the question
// stays.
EscapeTarget escape_target(const EditorState& state, bool text_was_active) {
    // An Escape pressed during a text edit belongs to the text field, even if the field closed
    // itself earlier in the frame.
    if (text_was_active) return EscapeTarget::None;
    // The card takes Escape on the sound page alone, the view on which it is drawn.
    if (state.view == View::SoundPage && state.wire_card_open()) return EscapeTarget::WireCard;
    if (state.held_sample) return EscapeTarget::HeldSample;
    if (state.scale_warning_open) return EscapeTarget::ScaleWarning;
    if (state.unsupported_rect) return EscapeTarget::Unsupported;
    if (state.about_open) return EscapeTarget::About;
    if (state.menu_target) return EscapeTarget::Menu;
    return EscapeTarget::None;
}

// The steps depend on their order: host values come in before anything edits the kit and go out
// after everything has, and the popup's area is found before the pages look at the pointer.
// Returns whether the kit was changed in this frame.
bool EditorState::frame(ui::Ui& ui, Patch& kit, UiHost& host, EngineMonitor& monitor) {
    EditorState& state = *this;
    bool kit_changed = false;
    const ui::Vec2 origin = ui.screen_rect().min;

    // 1. Fonts and visuals, once per UI context.
    if (!fonts_installed(ui)) {
        install_ui_fonts(ui);
        set_fonts_installed(ui);
    }

    // 2. The host's values into the kit; kept to tell at the end what this frame moved.
    const bool params = host.params_enabled();
    std::vector<double> host_values;
    if (params) {
        host_values.reserve(kParamCount);
        ParamIdIter ids;
        for (ParamId id = ids.next(); !id.is_end(); id = ids.next()) {
            const double v = host.param(id);
            write_param(kit, id, v);
            // The host's own value is kept, not the kit's. If normalizing moves a parameter by
            // more than its threshold, the corrected value therefore goes back to the host at the
            // end.
            host_values.push_back(v);
        }
        Patch::normalize(kit);
    }

    // 3. Only edits made in this frame count for undo.
    if (!history_dirty && (!last_seen_kit || params)) last_seen_kit = Patch::clone(kit);

    // 4, 5, 6. Scale, repaint, background.
    apply_scale(ui, state, host);
    // Asks for about 60 frames a second, so worker results and engine activity show up without any
    // input.
    ui.request_repaint_after(0.016);
    if (FILE_DIALOG_BUSY.load()) ui.request_repaint_after(0.05);
    ui.painter().rect_filled(ui.screen_rect(), 0.0f, argb(kEditorBackground));

    // 7. One worker message a frame.
    if (std::optional<WorkerMsg> message = worker_inbox->try_pop())
        apply_worker_msg(state, kit, host, origin, std::move(*message), kit_changed);

    // 8. A confirmed load keeps popups closed and pauses the widgets' hover.
    if (wav_load_pending) close_popup();
    // Set on every frame, so it also clears itself when the load ends; the drag code reads it to
    // leave the cursor alone.
    set_wav_held(ui, wav_load_pending);

    // 9. The trees' revealed rows.
    const bool preset_shown = popup && popup->is<PopupId::PresetTree>();
    const bool kit_shown = popup && popup->is<PopupId::KitTree>();
    // Taken after the worker's message and the closing above, so both can still affect which tree
    // counts as open.
    preset_tree_open = preset_shown;
    kit_tree_open = kit_shown;
    tree_upkeep(ui, state, preset_shown, preset_tree_row, preset_tree_scroll_pending, preset_tree_reveal,
                &preset_tree_len);
    tree_upkeep(ui, state, kit_shown, kit_tree_row, kit_tree_scroll_pending, kit_tree_reveal, &kit_tree_rows);
    if (!kit_shown) bank_editor.close();

    // 10. The popup's area is known before the pages draw, so they ignore the pointer under it.
    popup_area.reset();
    // Built once here and drawn in step 18, so the area the pages avoid matches the rows that are
    // shown.
    std::vector<PopupItem> items;
    std::vector<TreeRow> tree;
    if (popup && popup->is_tree()) {
        // popup_just_opened is still set at this point on the opening frame, which is what makes
        // the tree rescan its folders.
        tree = tree_rows(state, *popup, popup_just_opened);
        popup_area = tree_area(ui, popup_anchor, tree, tree_visible_rows(tree), true, 14.0f);
    } else if (popup) {
        items = popup_items(state, kit, host, *popup);
        popup_area = popup_rect(ui, popup_anchor, items, kDropdownRows, false, popup_text_size(*popup));
    }

    // 11. Tab bar.
    const View view_before = view;
    // The tab bar can change the view, and the new one is drawn in this same frame.
    run(pages.tab_bar, ui, state, kit, host, monitor, origin, kit_changed);

    // 12. The view.
    const bool text_was_active = active_text_id != 0;
    // The field for renaming a macro is not drawn outside the mixer, so its text is committed on
    // leaving.
    if (view != View::Mixer && pages.commit_macro_rename) pages.commit_macro_rename(kit, state, kit_changed);
    switch (view) {
        case View::Mixer:
            // A wire amount still being edited is committed here and on the settings view, as
            // neither draws its card.
            commit_wire_amount(state, kit, host, kit_changed);
            run(pages.mixer_page, ui, state, kit, host, monitor, origin, kit_changed);
            break;
        case View::SoundPage: {
            // A learn survives on the sound page when it is for a kit macro or a macro of the
            // shown sound. Any other target is dropped, together with the question about it.
            const bool foreign = learn_target && (learn_target->kind != MacroLearnTarget::Kind::Macro ||
                                                  (learn_target->macro.owner == MacroRef::Owner::Sound &&
                                                   learn_target->macro.sound != selected_sound));
            if (foreign) {
                learn_target.reset();
                if (menu_target && menu_target->is<MenuTarget::LearnReassign>()) close_menu();
            }
            run(pages.sound_page, ui, state, kit, host, monitor, origin, kit_changed);
            break;
        }
        case View::Settings:
            // The settings view shows nothing that can be learned, so learning ends along with its
            // target and question.
            midi_learn = false;
            learn_target.reset();
            if (menu_target && menu_target->is<MenuTarget::LearnReassign>()) close_menu();
            commit_wire_amount(state, kit, host, kit_changed);
            settings_view(ui, state, kit, host, origin);
            break;
    }

    // 13, 14. Keys, header.
    editor_keys(ui, state, kit, host, monitor, kit_changed);
    run(pages.header_bar, ui, state, kit, host, monitor, origin, kit_changed);

    // 15. The keyboard stays with a text field only while one is edited, on whichever view types
    // it: the settings view's velocity, the mixer's boxes and the tab bar's tempo type too.
    const bool text_open = bank_editor.open() || sound_rename_open || rename_target || active_text_id != 0;
    // A leftover focus would make the context ask for the keyboard and so block the preset and
    // trigger keys.
    if (!text_open) ui.clear_focus();

    // 16. Samples that have a path but no audio yet, or the built-in demo samples.
    bool loaded = Patch::load_samples(kit, std::nullopt);
    // The demo samples are tried only when no file was loaded in this frame.
    if (!loaded) loaded = attach_demo_samples(kit);
    if (loaded) kit_changed = true;
    rebuild_wav_lists(kit);

    // 17. The shade under every overlay, once.
    bool shaded = false;
    if (any_overlay(state)) {
        shade(ui);
        shaded = true;
    }

    // 18. Popups.
    if (preset_tree_reveal && preset_shown && preset_tree_anchor != Rect{}) popup_anchor = preset_tree_anchor;
    // A tree that opens to reveal a row goes back to the place it had before; an empty rect means
    // no place was saved.
    if (kit_tree_reveal && kit_shown && kit_tree_anchor != Rect{}) popup_anchor = kit_tree_anchor;
    if (popup && !popup->is_tree()) {
        // Copied because the choice can replace or close the popup while its kind is still needed.
        const PopupId open = *popup;
        const DropdownResult result = dropdown_menu(ui, popup_anchor, items, popup_accent(state, kit, open),
                                                    std::exchange(popup_just_opened, false), kDropdownRows, false,
                                                    popup_text_size(open));
        if (result.index) apply_popup_choice(state, kit, host, open, *result.index, kit_changed);
        if (result.chosen) close_popup();
    } else if (popup) {
        const bool preset = popup->is<PopupId::PresetTree>();
        const bool bank_open = bank_editor.open();
        // The sound's colour is forced to full opacity by setting the top byte.
        const ui::Color current = preset ? (sound_color(kit, popup_sound()) | 0xFF000000u) : kTextColor;
        // The tree is kept open during a reveal, and the kit tree also while the bank-number popup
        // is up, as the clicks in it fall outside the tree.
        const bool keep = preset ? preset_tree_reveal : kit_tree_reveal || bank_open;
        const TreeResult result =
            tree_popup(ui, popup_anchor, tree, current, std::exchange(popup_just_opened, false),
                       tree_visible_rows(tree), true, 14.0f, keep, !preset && bank_open);
        if (result.kind == TreeResult::Kind::Close) {
            close_popup();
        } else if (result.kind == TreeResult::Kind::Chosen) {
            // Set before the choice is handled, because the questions about removing a folder are
            // placed at the chosen row.
            menu_anchor = result.row;
            if (preset) {
                preset_tree_choice(state, kit, host, result.path, kit_changed);
            } else {
                kit_tree_choice(state, kit, host, result.path, result.row, kit_changed);
            }
        }
    }
    popup_just_opened = false;
    // A reveal lasts for one drawing of the popup; left set, it would keep the tree from closing.
    preset_tree_reveal = false;
    kit_tree_reveal = false;
    // An Escape the bank-number popup took is not also the learn's.
    const bool bank_was_open = bank_editor.open();
    bank_number(ui, state);

    // 19. The lists again, the shade when an overlay opened since, and Escape's one target.
    rebuild_wav_lists(kit);
    // A popup choice may have opened a question since step 17. The flag keeps the shade from being
    // painted twice, which would darken it.
    if (!shaded && any_overlay(state)) {
        shade(ui);
        shaded = true;
    }
    const bool escape = key_pressed(ui, ui::Key::Escape);
    const EscapeTarget target = escape ? escape_target(state, text_was_active) : EscapeTarget::None;
    // An Escape nobody else wanted cancels the learn; a text edit, an open rename or the
    // bank-number popup counts as having used it.
    if (escape && target == EscapeTarget::None && !text_was_active && !rename_target && !bank_was_open)
        learn_target.reset();
    // Decided before the questions are drawn, so the list waits until the frame after the last of
    // them closes and does not see the same click.
    const bool show_missing = !missing_wavs.empty() && !menu_target && !held_sample && !unsupported_rect;

    // 20 to 24. Questions, about box, scale warning, held sample, missing files.
    menu_questions(ui, state, kit, monitor, target == EscapeTarget::Menu, kit_changed);
    if (about_open) {
        // Cleared when read, so the box is told about its opening on the first frame alone.
        const bool just_opened = std::exchange(about_just_opened, false);
        if (about_box(ui, about_anchor, just_opened, target == EscapeTarget::About)) close_about();
    }
    if (scale_warning_open) {
        const bool just_opened = std::exchange(scale_warning_just_opened, false);
        if (scale_warning_modal(ui, just_opened, target == EscapeTarget::ScaleWarning)) scale_warning_open = false;
    }
    // Follows the menu questions, yet Escape reaches at most one of them, because the target was
    // chosen beforehand.
    held_sample_dialog(ui, state, kit, target == EscapeTarget::HeldSample, kit_changed);
    if (show_missing) missing_dialog(ui, state, kit);

    // 25. The wire-amount card.
    if (view == View::SoundPage && pages.wire_amount_card)
        pages.wire_amount_card(ui, state, kit, host, selected_sound, kit_changed, target == EscapeTarget::WireCard);

    // 26. Files dragged and dropped, the unsupported-file text, the blocker.
    drag_and_drop(ui, state, origin);
    if (unsupported_rect) {
        // The rect doubles as the open flag: the drop of an unsupported file sets it and closing
        // the text resets it.
        const bool just_opened = std::exchange(unsupported_just_opened, false);
        const std::vector<std::string> lines(kUnsupportedWavLines.begin(), kUnsupportedWavLines.end());
        if (wav_warning_modal(ui, *unsupported_rect, lines, "[ok]", just_opened, target == EscapeTarget::Unsupported))
            unsupported_rect.reset();
    }
    // Comes after the pages and dialogs, so the area that blocks input during a load lies over
    // what they drew.
    if (wav_load_pending) hold_area(ui);

    // A typed entry left open on a view that is no longer shown ends here, uncommitted: its field
    // is not drawn again to end it.
    if (view != view_before && active_text_id != 0 && !(wire_card_open() && view == View::SoundPage)) {
        // The focus goes along with the id; otherwise the keyboard would stay with a field that is
        // gone.
        active_text_id = 0;
        ui.clear_focus();
    }

    // 27, 28, 29. Undo, the engine's focus, the host.
    commit_kit_change(kit, kit_changed);
    // Sent after the tab bar and the keys have run, so the engine hears of the view and sound this
    // frame ended on.
    monitor.set_focus_sound(view == View::SoundPage, selected_sound);
    // Skipped when the host's parameters are off, since no values were read in step 2 to compare
    // with.
    if (params) push_changed_params(host, kit, host_values);
    return kit_changed;
}

}  // namespace korvel
