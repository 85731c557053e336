// Everything the instrument editor keeps between two frames besides its working kit: views,
// popups, questions and dialogs, typed texts, the missing and held WAV lists, one level of undo
// and redo, the file workers' inbox and the generations that make late worker results stale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/key.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/folders/preset_tree.h"
#include "ui/folders/samples.h"
#include "ui/folders/wav_peek.h"
#include "ui/folders/worker_inbox.h"
#include "ui/macros/macro_ref.h"
#include "ui/view/pages.h"
#include "ui/view/popup.h"

namespace korvel {

class EditorState;

using Rect = nimbo::ui::Rect;

enum class View : std::uint8_t { SoundPage = 0, Mixer = 1, Settings = 2 };

using MissingWav = MissingSample;

struct SkippedWav {
    std::size_t sound = 0;
    std::size_t osc = 0;
    std::string path;
    bool operator==(const SkippedWav&) const = default;
};

// What a long-file question confirms: a sample already decoded, or a file still to be loaded.
struct PendingSample {
    struct Loaded {
        SampleRef sample;
        std::size_t sound = 0;
        std::size_t osc = 0;
    };
    struct Path {
        std::string name;
        WavSource source;
        std::size_t sound = 0;
        std::size_t osc = 0;
    };
    std::variant<Loaded, Path> which;

    std::size_t sound() const;
    std::size_t osc() const;
};

// The kit tree's bank-number editor: closed, editing a number, or asking whether to take the
// number from the folder that holds it.
struct BankEditor {
    enum class State : std::uint8_t { Closed, Editing, Reassign };
    State state = State::Closed;
    std::string reassign_owner;  // Reassign: the folder that holds the bank
    std::uint8_t reassign_bank = 0;
    Rect anchor;
    std::size_t folder = 0;
    bool just_opened = false;

    bool open() const { return state != State::Closed; }
    void close() { *this = BankEditor{}; }
};

// The notes a number key holds: at most two, each with its note.
struct TriggerNotes {
    struct Entry {
        bool held = false;
        std::uint8_t note = 0;
        bool operator==(const Entry&) const = default;
    };
    std::array<Entry, 2> entries{};
    bool operator==(const TriggerNotes&) const = default;
};

inline constexpr std::uint8_t kWireCardClosed = 2;
inline constexpr std::uint8_t kNoPort = 255;

// The GUI id of the wire-amount card's text field for a modulation slot.
nimbo::ui::Id wire_amount_text_id(std::size_t slot);

// What stepping through the sound presets reads of the preset library.
struct PresetShelf {
    std::function<std::vector<PresetRef>()> list = preset_list;
    std::function<std::optional<std::size_t>(const Sound&, std::size_t)> find = find_sound_preset;
    std::function<std::optional<Sound>(const PresetRef&)> load = load_preset;
};

// Every operation runs on the editor's window thread.
class EditorState {
public:
    static constexpr std::uint16_t kDefaultScalePercent = 90;

    EditorState();

    std::optional<std::size_t> preset_tree_row;
    std::array<std::optional<std::size_t>, kSoundCount> sound_preset_index{};
    std::optional<std::size_t> kit_tree_row;
    // The position in the kit library of the kit last loaded from there.
    std::optional<std::size_t> library_kit_index;
    View view = View::SoundPage;
    std::size_t selected_sound = 0;
    std::optional<MacroRef> rename_target;
    std::optional<MacroLearnTarget> learn_target;
    std::optional<MenuTarget> menu_target;
    Rect menu_anchor;
    std::optional<PopupId> popup;
    Rect popup_anchor;
    std::string sound_rename_text;
    std::string typed_text;
    std::string rename_text;
    std::vector<MissingWav> missing_wavs;
    std::vector<SkippedWav> skipped_wavs;
    std::vector<HeldSample> held_queue;
    std::optional<HeldSample> held_sample;
    std::optional<PendingSample> pending_sample;
    BankEditor bank_editor;
    // One level each way: the kit before the last committed change, and before the last undo.
    std::optional<Patch> undo_kit;
    std::optional<Patch> redo_kit;
    // The kit as it was when the last change was committed, or at the start of this frame.
    std::optional<Patch> last_seen_kit;
    std::array<TriggerNotes, kSoundCount> trigger_notes{};
    // The card that edits a modulation wire's amount.
    std::size_t wire_card_sound = 0;
    std::size_t wire_card_slot = 0;
    nimbo::ui::Vec2 wire_card_pos;
    std::array<std::uint8_t, 2> wire_card_drag{};
    std::uint8_t wire_card_state = kWireCardClosed;
    // The slot's source kind and index and its destination's kind and two index bytes when the
    // card opened; set on opening, read and cleared by the card's next frame.
    std::array<std::uint8_t, 5> wire_card_routing{};
    bool wire_card_fresh = false;
    // The modulation wire being dragged: its latest pointer position, the GUI id and visible
    // rectangle of the port it started from, the port's source kind (kNoPort: no drag) and index,
    // and the wire byte (1..32) chosen for the new wire.
    nimbo::ui::Vec2 wire_drag_pointer;
    Rect wire_drag_rect;
    std::uint64_t wire_drag_id = 0;
    std::uint8_t dragged_port = kNoPort;
    std::uint8_t wire_drag_index = 0;
    std::uint8_t wire_drag_color = 1;
    std::shared_ptr<WorkerInbox> worker_inbox;
    std::shared_ptr<WavPeek> wav_peek;
    std::size_t sound_rename_index = 0;
    // GUI ids of the widget being dragged and of the text field being edited; 0 none.
    std::uint64_t active_drag_id = 0;
    std::uint64_t active_text_id = 0;
    Rect preset_tree_anchor;
    Rect kit_tree_anchor;
    Rect about_anchor;
    // Where the MIDI-learn target waiting for a controller is drawn; its question opens there.
    Rect learn_anchor;
    std::array<std::size_t, 2> macro_tab_sounds{0, 1};
    std::uint64_t rename_panel = 0;
    // Advanced whenever the kit is replaced outside ordinary edits.
    std::uint64_t kit_generation = 0;
    std::uint64_t missing_hash = kFnvOffsetBasis;
    std::uint64_t held_hash = kFnvOffsetBasis;
    // Advanced whenever the held samples are reset or the current one is replaced.
    std::uint64_t held_generation = 0;
    std::optional<Rect> long_wav_rect;
    std::optional<Rect> unsupported_rect;
    std::optional<Rect> popup_area;
    std::uint32_t mod_list_scroll = 0;
    float drag_remainder = 0.0f;
    std::uint32_t wire_random_state = 0x12345678;
    std::array<bool, kSoundCount> trigger_down{};
    // The UI scale asked for (the start-up scale, then the user's choices) and the one the
    // window was last asked to take.
    std::uint16_t scale_percent_requested = kDefaultScalePercent;
    std::uint16_t scale_percent_applied = kDefaultScalePercent;
    std::array<std::uint8_t, kSoundCount> trigger_channel{};
    bool unsupported_just_opened = false;
    bool sound_rename_open = false;
    bool sound_rename_just_opened = false;
    bool scale_warning_open = false;
    bool scale_warning_just_opened = false;
    bool typed_select_all = false;
    bool popup_just_opened = false;
    bool menu_just_opened = false;
    bool preset_tree_scroll_pending = false;
    bool preset_tree_reveal = false;
    bool kit_tree_scroll_pending = false;
    bool kit_tree_reveal = false;
    bool wire_drop_pending = false;
    bool show_wires = false;
    bool about_open = false;
    bool about_just_opened = false;
    // A change waits to be committed to the history because an interaction still goes on.
    bool history_dirty = false;
    // Undo or redo just replaced the kit.
    bool history_restored = false;
    bool rename_just_opened = false;
    // A confirmed long-WAV load runs on a file worker: popups stay closed, drops are refused.
    bool wav_load_pending = false;
    bool missing_dialog_just_opened = false;
    bool store_dialog_just_opened = false;
    bool midi_learn = false;
    // When the comma and the period last stepped the preset, on the UI clock in seconds; the
    // header shows the step for a moment.
    std::optional<double> prev_key_at;
    std::optional<double> next_key_at;
    // The preset tree and the kit tree are on screen (the frame keeps these): their header
    // buttons then leave the closing to the tree.
    bool preset_tree_open = false;
    bool kit_tree_open = false;

    // The pages the frame draws between its own steps.
    EditorPages pages;

    // Draws one frame on the editor's kit copy; true when the kit changed outside the host
    // parameters and must be stored.
    bool frame(nimbo::ui::Ui& ui, Patch& kit, UiHost& host, EngineMonitor& monitor);

    // Opens the popup at the anchor, or closes it when the same one is open. Closes the about
    // box, the question, the pending sample and the bank editor, and ends a typed entry first.
    void toggle_popup(PopupId id, Rect anchor);
    void toggle_about();
    // Closes the question and drops the pending sample.
    void close_menu();
    // Opens the question at the anchor, or closes it when an equal one is open.
    void toggle_menu(MenuTarget target, Rect anchor);
    void close_popup();
    void close_about();

    // One step of undo (redo false) or redo; false, changing nothing, without a snapshot.
    bool undo_redo(Patch& kit, bool redo);
    // End-of-frame history bookkeeping: a change made in this frame becomes one undo step, and
    // one that spans frames (a drag, a typed entry, the wire card) only once it ends.
    void commit_kit_change(const Patch& kit, bool kit_changed);
    // Forgets the history of the kit that was on show: a kit from elsewhere replaced it.
    void reset_history();

    void reset_wav_lists();
    // Updates the missing and held lists when the kit's samples changed.
    void rebuild_wav_lists(const Patch& kit);
    // A memory-only sample the store dialog is to offer.
    void hold_sample(std::size_t sound, std::size_t osc, SampleRef sample, bool from_kit);
    void next_held_sample();
    // The long-file question for a sample; placed at `long_wav_rect` or the oscillator's row.
    void open_length_question(PendingSample sample, float seconds, nimbo::ui::Vec2 origin);

    // The previous (-1) or next (+1) kit of the library's kit list, after a forced build.
    void step_library_kit(Patch& kit, UiHost& host, int direction, bool& kit_changed);
    // The previous (-1) or next (+1) sound preset into a slot (0..5).
    void step_sound_preset(Patch& kit, UiHost& host, std::size_t slot, int direction, bool& kit_changed,
                           const PresetShelf& shelf = {});

    // The sound the sound-page popups act on.
    std::size_t popup_sound() const { return view == View::SoundPage ? selected_sound : 0; }
    bool wire_card_open() const { return wire_card_state != kWireCardClosed; }

    // The keys this frame consumes instead of leaving them to the host window.
    std::vector<nimbo::ui::Key> claimed_keys() const;
};

// The missing samples that are not among the skipped ones.
std::vector<MissingWav> keep_new_entries(const std::vector<MissingWav>& entries,
                                         const std::vector<SkippedWav>& skipped);

}  // namespace korvel
