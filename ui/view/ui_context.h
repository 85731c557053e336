// The editor's values kept in the UI context between frames (under its own fixed ids or the
// caller's), the press-and-hold record, queries on the frame's input and fonts, one-line text
// layout and the texts of the drop and reassign dialogs. Editor thread; each call takes the
// context's memory lock only for its own access.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ui-core/ui.h"

namespace korvel {

inline const nimbo::ui::Id kFontInstalledId = nimbo::ui::id_of("korvel-font");
inline const nimbo::ui::Id kPresetTrailId = nimbo::ui::id_of("korvel-preset-trail");
inline const nimbo::ui::Id kWavHeldId = nimbo::ui::id_of("korvel-wav-held");
inline const nimbo::ui::Id kTreeScrollId = nimbo::ui::id_of("korvel-tree-scroll");
inline constexpr std::string_view kBoldFamily = "KodeMonoBold";

using Trail = std::vector<std::uint64_t>;

bool fonts_installed(const nimbo::ui::Ui& ui);
void set_fonts_installed(nimbo::ui::Ui& ui);
std::optional<Trail> preset_trail(const nimbo::ui::Ui& ui);
// An empty trail is kept as empty, not removed.
void set_preset_trail(nimbo::ui::Ui& ui, Trail trail);
// Whether a confirmed load of a long WAV file runs: hover effects and cursor requests pause.
bool wav_held(const nimbo::ui::Ui& ui);
// True stores the flag, false removes it.
void set_wav_held(nimbo::ui::Ui& ui, bool held);
// The id of the tree popup's scroll offset for a trail (the empty trail: the popup's own).
nimbo::ui::Id tree_scroll_id(const Trail& trail);
// Stores min(offset, limit) (the offset alone for a limit that is not a number) as the popup's
// scroll, and a scroll of 0 for a non-empty trail.
void set_tree_scroll(nimbo::ui::Ui& ui, float offset, float limit, const Trail& trail);
std::optional<float> tree_scroll(const nimbo::ui::Ui& ui, const Trail& trail);
// The path whose drags and drops the window refuses; none refuses nothing.
void set_refused_drop(nimbo::ui::Ui& ui, std::optional<std::string> path);

// A press held on a control: when it began on the UI clock, and whether its long press fired.
struct HoldState {
    double start = 0.0;
    bool done = false;

    static constexpr double kLongPressSeconds = 0.4;
    static void begin(nimbo::ui::Ui& ui, nimbo::ui::Id id, double now);
    static bool exists(const nimbo::ui::Ui& ui, nimbo::ui::Id id);
    static bool is_done(const nimbo::ui::Ui& ui, nimbo::ui::Id id);
    // A record that has not fired yet and is at least 0.4 s old.
    static bool long_press(const nimbo::ui::Ui& ui, nimbo::ui::Id id, double now);
    static void mark_done(nimbo::ui::Ui& ui, nimbo::ui::Id id);
    static void remove(nimbo::ui::Ui& ui, nimbo::ui::Id id);
};

// Values under the caller's id, found only with the type they were stored with.
struct UiTime {
    double seconds = 0.0;
};
void store_time(nimbo::ui::Ui& ui, nimbo::ui::Id id, double seconds);
std::optional<double> read_time(const nimbo::ui::Ui& ui, nimbo::ui::Id id);
void store_ui_text(nimbo::ui::Ui& ui, nimbo::ui::Id id, std::string text);
std::optional<std::string> load_ui_text(const nimbo::ui::Ui& ui, nimbo::ui::Id id);
void store_ui_float(nimbo::ui::Ui& ui, nimbo::ui::Id id, float value);
std::optional<float> read_ui_float(const nimbo::ui::Ui& ui, nimbo::ui::Id id);
// A texture kept for the editor; storing another releases the one it replaces.
struct UiTexture {
    nimbo::ui::TextureId id = 0;
};
void store_ui_value(nimbo::ui::Ui& ui, nimbo::ui::Id id, nimbo::ui::TextureId texture);
std::optional<nimbo::ui::TextureId> load_ui_value(const nimbo::ui::Ui& ui, nimbo::ui::Id id);

// (previous, next): the comma or the period pressed this frame, as a key or as typed text.
std::pair<bool, bool> preset_keys_pressed(const nimbo::ui::Ui& ui);
// A button pressed this frame with the pointer outside the rectangle (its edges are inside).
bool pointer_pressed_outside(const nimbo::ui::Ui& ui, nimbo::ui::Rect rect);
// A release of the button that completed a click this frame.
bool pointer_clicked(const nimbo::ui::Ui& ui, nimbo::ui::PointerButton button);
bool bold_font_ready(nimbo::ui::Ui& ui);
std::shared_ptr<const nimbo::ui::Galley> layout_text(nimbo::ui::Ui& ui, std::string text, nimbo::ui::FontId font,
                                                     nimbo::ui::Color color);
std::vector<std::shared_ptr<const nimbo::ui::DroppedFile>> dropped_file_handles(const nimbo::ui::Ui& ui);

// "{number} already used for {name}, reassign?"
std::string reassign_text(std::uint32_t number, std::string_view name);
// "Length: 12.0 s": one decimal.
std::string length_text(float seconds);
// "Load the file into OSC 1" for index 0.
std::string load_into_osc_text(std::size_t osc);
// "OSC 1" for index 0.
std::string osc_label(std::size_t osc);

}  // namespace korvel
