/*
 * Keeps small editor values in the UI context's typed store and answers questions about the
 * current frame's input. Each kind of value is wrapped in a struct of its own, because a lookup
 * goes by id and type together; text, a time and a number can therefore share one id without
 * replacing each other. A missing entry reads as an empty optional or as false. The text builders
 * at the end keep no state.
 */
#include "ui/view/ui_context.h"

#include <cmath>
#include <cstdio>

#include "framework/editor-bridge/editor_window.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// Separate from WavHeld although both hold one bool, so neither entry can be read as the other.
struct FontFlag {
    bool installed = false;
};
struct WavHeld {
    bool held = false;
};
struct UiText {
    std::string text;
};
struct UiFloat {
    float value = 0.0f;
};

// Closed on all four sides: (50, 50) counts as inside a rectangle from (10, 10) to (50, 50).
bool inside_with_edges(ui::Rect r, ui::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

}  // namespace

bool fonts_installed(const ui::Ui& ui) { return ui.data<FontFlag>(kFontInstalledId).value_or(FontFlag{}).installed; }
void set_fonts_installed(ui::Ui& ui) { ui.insert_data(kFontInstalledId, FontFlag{true}); }

std::optional<Trail> preset_trail(const ui::Ui& ui) { return ui.data<Trail>(kPresetTrailId); }
void set_preset_trail(ui::Ui& ui, Trail trail) { ui.insert_data(kPresetTrailId, std::move(trail)); }

// Only the presence of the entry counts, the stored bool is not read. Clearing the flag therefore
// has to remove the entry.
bool wav_held(const ui::Ui& ui) { return ui.data<WavHeld>(kWavHeldId).has_value(); }
void set_wav_held(ui::Ui& ui, bool held) {
    if (held) ui.insert_data(kWavHeldId, WavHeld{true});
    else ui.remove_data<WavHeld>(kWavHeldId);
}

// Each step is folded into the id built from the steps before it, so an empty trail gives
// kTreeScrollId itself.
ui::Id tree_scroll_id(const Trail& trail) {
    ui::Id id = kTreeScrollId;
    for (std::uint64_t step : trail) id = ui::id_with(id, step);
    return id;
}

void set_tree_scroll(ui::Ui& ui, float offset, float limit, const Trail& trail) {
    // The popup's own offset is stored whichever trail is given: offset 50 with limit 30 stores
    // 30. There is no lower bound here.
    store_ui_float(ui, tree_scroll_id({}), std::isnan(limit) ? offset : std::min(offset, limit));
    if (!trail.empty()) store_ui_float(ui, tree_scroll_id(trail), 0.0f);
}

std::optional<float> tree_scroll(const ui::Ui& ui, const Trail& trail) { return read_ui_float(ui, tree_scroll_id(trail)); }

// The qualifier is needed: a plain set_refused_drop would name this very function and recurse.
void set_refused_drop(ui::Ui& ui, std::optional<std::string> path) { nimbo::set_refused_drop(ui, std::move(path)); }

// Replaces a record already under the id, which restarts its clock and clears done.
void HoldState::begin(ui::Ui& ui, ui::Id id, double now) { ui.insert_data(id, HoldState{now, false}); }
bool HoldState::exists(const ui::Ui& ui, ui::Id id) { return ui.data<HoldState>(id).has_value(); }
bool HoldState::is_done(const ui::Ui& ui, ui::Id id) { return ui.data<HoldState>(id).value_or(HoldState{}).done; }
// Stays true from the threshold on until mark_done is called, so a caller that acts on it has to
// mark the record to act only once.
bool HoldState::long_press(const ui::Ui& ui, ui::Id id, double now) {
    const std::optional<HoldState> h = ui.data<HoldState>(id);
    return h && !h->done && now - h->start >= kLongPressSeconds;
}
// Keeps the start time. Without a record nothing is stored, so a late mark cannot bring back a
// removed hold.
void HoldState::mark_done(ui::Ui& ui, ui::Id id) {
    if (const std::optional<HoldState> h = ui.data<HoldState>(id)) ui.insert_data(id, HoldState{h->start, true});
}
void HoldState::remove(ui::Ui& ui, ui::Id id) { ui.remove_data<HoldState>(id); }

void store_time(ui::Ui& ui, ui::Id id, double seconds) { ui.insert_data(id, UiTime{seconds}); }
std::optional<double> read_time(const ui::Ui& ui, ui::Id id) {
    if (const auto t = ui.data<UiTime>(id)) return t->seconds;
    return std::nullopt;
}
void store_ui_text(ui::Ui& ui, ui::Id id, std::string text) { ui.insert_data(id, UiText{std::move(text)}); }
std::optional<std::string> load_ui_text(const ui::Ui& ui, ui::Id id) {
    if (auto t = ui.data<UiText>(id)) return std::move(t->text);
    return std::nullopt;
}
void store_ui_float(ui::Ui& ui, ui::Id id, float value) { ui.insert_data(id, UiFloat{value}); }
std::optional<float> read_ui_float(const ui::Ui& ui, ui::Id id) {
    if (const auto f = ui.data<UiFloat>(id)) return f->value;
    return std::nullopt;
}
void store_ui_value(ui::Ui& ui, ui::Id id, ui::TextureId texture) {
    // Storing the same texture again must not free it, since the entry goes on using it.
    if (const auto old = ui.data<UiTexture>(id); old && old->id != texture) ui.free_texture(old->id);
    ui.insert_data(id, UiTexture{texture});
}
std::optional<ui::TextureId> load_ui_value(const ui::Ui& ui, ui::Id id) {
    if (const auto t = ui.data<UiTexture>(id)) return t->id;
    return std::nullopt;
}

// Flags gather over all events of the frame, so both can be true. A key press and the text it
// types still give one result, and text has to be exactly the one character.
std::pair<bool, bool> preset_keys_pressed(const ui::Ui& ui) {
    bool previous = false, next = false;
    for (const ui::Event& event : ui.input().events) {
        if (auto* k = std::get_if<ui::KeyEvent>(&event); k && k->pressed) {
            previous = previous || k->key == ui::Key::Comma;
            next = next || k->key == ui::Key::Period;
        } else if (auto* t = std::get_if<ui::TextEvent>(&event)) {
            previous = previous || t->text == ",";
            next = next || t->text == ".";
        }
    }
    return {previous, next};
}

bool pointer_pressed_outside(const ui::Ui& ui, ui::Rect rect) {
    bool pressed = false;
    for (const ui::Event& event : ui.input().events)
        if (auto* b = std::get_if<ui::PointerButtonEvent>(&event); b && b->pressed) pressed = true;
    // The position is the context's current one, not the one carried by the press event. Without a
    // pointer position the answer is false.
    const std::optional<ui::Vec2> p = ui.pointer_pos();
    // A position that is not a number fails every comparison, so it lies outside.
    return pressed && p && !inside_with_edges(rect, *p);
}

bool pointer_clicked(const ui::Ui& ui, ui::PointerButton button) { return ui.pointer_button_clicked(button); }

bool bold_font_ready(ui::Ui& ui) { return ui.fonts().has_family(kBoldFamily); }

std::shared_ptr<const ui::Galley> layout_text(ui::Ui& ui, std::string text, ui::FontId font, ui::Color color) {
    return ui.layout_text(std::move(text), std::move(font), color);
}

std::vector<std::shared_ptr<const ui::DroppedFile>> dropped_file_handles(const ui::Ui& ui) {
    return ui.input().dropped_files;
}

std::string reassign_text(std::uint32_t number, std::string_view name) {
    return std::to_string(number) + " already used for " + std::string(name) + ", reassign?";
}

std::string length_text(float seconds) {
    char buf[64];
    // Cut to the buffer's size if too long, though it cannot be: the largest float has 39 digits
    // before the point, which fits in 64 bytes with the words around it.
    std::snprintf(buf, sizeof buf, "Length: %.1f s", static_cast<double>(seconds));
    return buf;
}

std::string osc_label(std::size_t osc) { return "OSC " + std::to_string(osc + 1); }

std::string load_into_osc_text(std::size_t osc) { return "Load the file into " + osc_label(osc); }

}  // namespace korvel
